// An action belongs to the member who took it, as they took it. Each
// action below reaches the server, which acts and then cuts the connection
// without an answer; the client reads it back, and its first look is
// answered with an error page, so it looks again a second later. Before
// that, its member signs out, and nobody, another member or the same
// member signs in. Past every look due: no look was made, nobody was told,
// nothing of whoever is signed in now changed (rows, stored copies,
// records, the remembered account, the screen), nothing was written for
// the member who acted either, and the action stays unsettled under them:
// the same action of theirs, taken again, looks first instead of sending.
// (The elect is of course 1005: signed out at once, the login screen stays
// free for the next sign-in; lina signing in finds her enrolments and their
// stored list as they were.)

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "community/PhotoDetailViewController.h"
#include "community/PhotoListViewController.h"
#include "community/PhotoViewController.h"
#include "core/model/Course.h"
#include "core/model/Photo.h"
#include "core/model/Thread.h"
#include "core/net/ReadBack.h"
#include "core/store/FileManager.h"
#include "courses/EnrolmentActions.h"
#include "courses/NoteViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/TextView.h"
#include "tests/community/CommunityTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

// Who signs in once the member who acted has signed out.
enum class Then { Nobody, AnotherMember, TheSameMemberAgain };

class BoundActionTest;
constexpr const char* kNewPassword = "new59pass";

struct Case {
  const char* what;
  const char* acting;  // its route: the server acts on it, then cuts the connection
  const char* look;    // the route of its looks: the first one answered with an error page
  // What the member's records keep of it while it is unsettled; "" for
  // none: a note saved twice is still one note, and a password changed to
  // the same new one twice is still that password, so neither is held
  // back from a second send.
  const char* kind;
  std::function<void(BoundActionTest& t)> open;  // its screen, on show
  std::function<void(BoundActionTest& t)> act;
};

class BoundActionTest : public CommunityTest {
 public:
  // The course part, from the launcher on show.
  void openCoursePart() {
    if (launcherStack()->presentedViewController()) return;
    auto* launcher = rootStackTop<MainViewController>();
    ASSERT_NE(launcher, nullptr);
    launcher->popover->dismiss();
    ui().settle();
    ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
    settle();
  }
  // The launcher on show, its pop-up closed.
  void backToLauncher() {
    auto* stack = launcherStack();
    ASSERT_NE(stack, nullptr);
    if (stack->presentedViewController()) stack->dismissViewController(false);
    stack->popToRootViewController(false);
    auto* launcher = rootStackTop<MainViewController>();
    ASSERT_NE(launcher, nullptr);
    // The notices the launcher asks for as it shows come first: their
    // pop-up would cover the next screen pushed over it.
    ui().settle();
    waitForNetwork();
    launcher->popover->dismiss();
    ui().settle();
  }
  CourseDetailViewController* openCourse(const std::string& courseID, int32_t pushType) {
    openCoursePart();
    page = openPage(courseID, pushType);
    return page;
  }
  // The class album on show, loaded.
  void openAlbum() {
    album = std::make_shared<PhotoViewController>();
    album->setRelationID(kClass);
    pushScreen(album);
    waitForNetwork();
    ui().settle();
  }
  // The viewer on photo 8802 (李娜's, not praised by 张伟), its picture in.
  void openViewer() {
    openAlbum();
    auto& grid = *album->photoListViewController;
    ASSERT_TRUE(waitFor([&] { return grid.list && !grid.list->empty(); }));
    const auto at = std::find_if(grid.list->begin(), grid.list->end(), [](const auto& p) { return p->ID == 8802; });
    ASSERT_NE(at, grid.list->end());
    const auto item = static_cast<int64_t>(at - grid.list->begin());
    ASSERT_TRUE(ui().selectItem(grid.collectionView.get(), ui::IndexPath::forItem(item, 0))) << ui().lastError();
    ui().settle();
    viewer = grid.photoDetailViewController;
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->shown->ID, 8802);
    waitForNetwork();
    waitFor([&] { return !spinnerUp() && overlayText() != PhotoDetailViewController::kLoadingText; });
    ui().settle();
  }
  CourseDetailViewController* page = nullptr;
  std::shared_ptr<PhotoViewController> album;
  std::shared_ptr<PhotoDetailViewController> viewer;
  int told = 0;         // callbacks of the actions that take one
  bool offered = true;  // the screen offered the action

 protected:
  static const std::vector<Case>& cases();
  void run(Then then);
  void runWhileTheFirstIsOut();
  // Signed in as zhangwei (again, when the case before left it), the
  // case's screen open and its network settled, the server's controls
  // cleared.
  void openAsTheMember(const Case& c);
  // The member's unsettled actions of `kind` as their folder holds them.
  static json records(const std::string& folder, const std::string& kind) {
    const auto text = base::files::readFile(base::files::join(folder, "db/unsettled.json"));
    const json doc = text ? json::parse(*text, nullptr, false) : json::object();
    return doc.is_object() && doc.contains(kind) ? doc[kind] : json::object();
  }
  // Those of them not settled: a post once seen stays recorded as posted,
  // so that the same post again is told apart from it.
  static size_t unsettledIn(const json& records) {
    size_t n = 0;
    for (const auto& [key, record] : records.items())
      n += !(record.is_object() && record.contains("unconfirmed") && record["unconfirmed"] == false);
    return n;
  }
  static std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> out;
    readMemberFiles(folder, out);
    return out;
  }
  // The paths whose content differs between two readings.
  static std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after) {
    std::vector<std::string> paths;
    for (const auto& [path, content] : after)
      if (auto it = before.find(path); it == before.end() || it->second != content) paths.push_back(path);
    for (const auto& [path, content] : before)
      if (!after.count(path)) paths.push_back(path + " (gone)");
    return paths;
  }
  // The launcher's 注销, then `name` (none: nobody) signs in through the
  // login screen: done as soon as the launcher is up and its own answers
  // are in (the clock moved only by the screens' transitions and the
  // sign-in's own delay).
  void switchTo(const std::string& name, const std::string& password) {
    signOutFromLauncher();
    if (name.empty()) return;
    signInThroughLogin(name, password);
    waitForNetwork();
  }
  // Back to zhangwei on his launcher, its pop-up closed.
  void signInAgain() {
    if (rootAs<LoginViewController>() == nullptr) signOutFromLauncher();
    signInThroughLogin(shelltest::kName);
    ASSERT_FALSE(HasFatalFailure());
    settleLauncher();
    backToLauncher();
    waitForNetwork();
  }
};

const std::vector<Case>& BoundActionTest::cases() {
  static const std::vector<Case> all = {
      {"an elect from the course page", "course!elective", "user_course!all", "enrolment",
       [](BoundActionTest& t) { ASSERT_NE(t.openCourse("1005", 4), nullptr); },
       [](BoundActionTest& t) {
         // Taken again, the course part's enrolment list has brought the
         // enrolment the server made: the page shows the course elected
         // and offers no second elect.
         if (t.ui().describe().find("退出学习") != std::string::npos) {
           t.offered = false;
           return;
         }
         ASSERT_TRUE(t.ui().tap("加入学习")) << t.ui().lastError();
       }},
      {"an unelect from the electives list", "course!unelective", "user_course!all", "enrolment", {},
       [](BoundActionTest&) {
         Course course;
         course.courseID = 1004;
         course.courseNO = "1004";
         EnrolmentActions::shared().unelect(EnrolmentActions::From::ElectivesList, course, "5005", nullptr);
       }},
      {"a chat message", "chat!submit", "chat", "chat", {},
       [](BoundActionTest& t) {
         DataManager::sharedManager().sendMessage("好", kClass, [&t](const auto&) { ++t.told; });
       }},
      {"a topic", "discuss!post", "discuss!thread", "post", {},
       [](BoundActionTest& t) {
         auto topic = std::make_shared<Thread>();
         topic->relationID = "61";
         topic->userID = shelltest::kUserID;
         topic->ID = "0";
         topic->topic = "选课之后";
         topic->content = "内容";
         DataManager::sharedManager().doPostDiscuss(topic, [&t](bool) { ++t.told; });
       }},
      {"a photo upload", "photo!upload", "photo", "upload", [](BoundActionTest& t) { t.openAlbum(); },
       [](BoundActionTest& t) { t.album->upload({ui::PhotoLibrary::samplePicture(64, 48, 7)}, 1); }},
      {"a praise", "photo!zan", "photo", "photo", [](BoundActionTest& t) { t.openViewer(); },
       [](BoundActionTest& t) {
         // Taken again, the viewer has looked it up as it showed the photo:
         // praised, its button no longer takes a tap.
         if (t.viewer->zan->isEnabled()) ASSERT_TRUE(t.ui().tap("@zan")) << t.ui().lastError();
       }},
      {"a rating", "comment!send", "comment!list", "rating",
       [](BoundActionTest& t) {
         ASSERT_NE(t.openCourse("1001", 2), nullptr);
         t.page->doEvaluation(2, std::string("慢了些"));
         t.loop().runFor(CourseDetailViewController::kSheetDuration);
       },
       [](BoundActionTest& t) { ASSERT_TRUE(t.ui().tap("提交")) << t.ui().lastError(); }},
      {"a note save", "course_note!save", "course_note", "",
       [](BoundActionTest& t) {
         ASSERT_NE(t.openCourse("1001", 2), nullptr);
         ASSERT_TRUE(t.ui().tap(ui::Bundle::main().localizedString("Note"))) << t.ui().lastError();
         t.ui().settle();
         auto& note = *t.page->noteViewController;
         note.textView->setText("");
         ASSERT_TRUE(t.ui().type(note.textView.get(), "第二章要点")) << t.ui().lastError();
       },
       [](BoundActionTest& t) { ASSERT_TRUE(t.ui().tap("保存")) << t.ui().lastError(); }},
      // Its look is a sign-in check with the new password (login.do): the
      // sign-ins that follow are made before the count is taken.
      {"a password change", "change_password", "login", "",
       [](BoundActionTest& t) {
         ASSERT_NE(t.openSettingsFromLauncher(), nullptr);
         ASSERT_TRUE(t.ui().tap("修改密码")) << t.ui().lastError();
         t.ui().settle();
         t.fill("@oldPassword", shelltest::kPassword);
         t.fill("@newPassword", kNewPassword);
         t.fill("@reNewPassword", kNewPassword);
       },
       [](BoundActionTest& t) { ASSERT_TRUE(t.ui().tap("确认修改")) << t.ui().lastError(); }},
  };
  return all;
}

void BoundActionTest::openAsTheMember(const Case& c) {
  if (hub().login.load()->ID != shelltest::kUserID || !hub().isSignedIn()) signInAgain();
  ASSERT_FALSE(HasFatalFailure());
  backToLauncher();
  server().clearControls();
  if (c.open) c.open(*this);
  ASSERT_FALSE(HasFatalFailure());
  waitForNetwork();
}

void BoundActionTest::run(Then then) {
  signInToLauncher();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const bool password = std::string(c.acting) == "change_password";
    openAsTheMember(c);
    ASSERT_FALSE(HasFatalFailure());
    const std::string folder = FileManager::sharedManager().QoDownloadPath();
    const json recordsBefore = records(folder, c.kind);

    server().setControl(c.acting, {.actThenCut = true});
    server().setControl(c.look, {.status = 500});
    const size_t acted = requests(c.acting), looked = requests(c.look);
    told = 0;
    c.act(*this);
    ASSERT_FALSE(HasFatalFailure());
    // The first look follows the lost answer a moment later; its error page
    // comes back, and the next look is due a second after it.
    for (int step = 0; step < 40 && requests(c.look) == looked; ++step) {
      waitForNetwork();
      loop().runFor(0.05);
    }
    ASSERT_EQ(requests(c.acting), acted + 1);
    ASSERT_EQ(requests(c.look), looked + 1) << "the first look";
    waitForNetwork();
    const double firstLook = loop().now();
    server().clearControls();

    switch (then) {
      case Then::Nobody:
        switchTo("", "");
        break;
      case Then::AnotherMember:
        switchTo("lina", shelltest::kPassword);
        break;
      case Then::TheSameMemberAgain:
        // The server took the change: zhangwei's password is the new one.
        switchTo(shelltest::kName, password ? kNewPassword : shelltest::kPassword);
        break;
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_LT(loop().now() - firstLook, readback::kLookAgain[0]) << "signed in again before the next look was due";
    const MemberState now = memberState();
    const auto actorsFiles = filesBelow(folder);
    const size_t looks = requests(c.look);
    const uint64_t shown = shownMark();
    const std::string screen = ui().describe();

    loop().runFor(readback::kLookAgain[0] + readback::kLookAgain[1] + 0.5);
    waitForNetwork();

    EXPECT_EQ(requests(c.look), looks) << "no later look went out";
    EXPECT_EQ(told, 0) << "nobody is told";
    EXPECT_EQ(shownMark(), shown) << "nothing shows: " << testing::PrintToString(shownSince(shown));
    EXPECT_EQ(ui().describe(), screen) << "the screen stays as it was";
    const MemberState after = memberState();
    EXPECT_EQ(after.member, now.member);
    EXPECT_EQ(after.signedIn, now.signedIn);
    EXPECT_EQ(after.rememberedName, now.rememberedName);
    EXPECT_EQ(after.rememberedPassword, now.rememberedPassword) << "the remembered password";
    EXPECT_EQ(after.database, now.database);
    EXPECT_EQ(after.folder, now.folder);
    EXPECT_TRUE(after.rows == now.rows) << "no row of the member signed in now changes";
    EXPECT_EQ(changed(now.files, after.files), std::vector<std::string>{})
        << "no stored copy, file or record of theirs changes";
    EXPECT_EQ(changed(actorsFiles, filesBelow(folder)), std::vector<std::string>{})
        << "nothing is written for the member who acted either";
    if (*c.kind)
      EXPECT_EQ(unsettledIn(records(folder, c.kind)), unsettledIn(recordsBefore) + 1)
          << "unsettled under the member who acted: " << records(folder, c.kind);

    if (password) setServerPassword(shelltest::kUserID, kNewPassword, shelltest::kPassword);
    if (then == Then::Nobody) {
      // Nothing covers the login screen: 登录 takes the next tap.
      EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << overlayText();
      signInAgain();
      ASSERT_FALSE(HasFatalFailure());
    }
    if (then == Then::TheSameMemberAgain && *c.kind) {
      // The same action again looks first: it went, so it is not sent a
      // second time, and the look settles it.
      backToLauncher();
      const size_t looksBefore = requests(c.look);
      if (c.open) c.open(*this);
      ASSERT_FALSE(HasFatalFailure());
      // What the screen looks up as it shows the action's object (the
      // viewer's photo) comes back before the member acts again.
      waitForNetwork();
      offered = true;
      c.act(*this);
      ASSERT_FALSE(HasFatalFailure());
      letReadBackLook();
      EXPECT_EQ(requests(c.acting), acted + 1) << "not sent again";
      EXPECT_GT(requests(c.look), looksBefore) << "looked first";
      // (An elect the screen no longer offers stays recorded until the
      // course's next unelect: a second elect would look first.)
      if (offered)
        EXPECT_EQ(unsettledIn(records(folder, c.kind)), unsettledIn(recordsBefore))
            << "settled by the look: " << records(folder, c.kind);
      loop().runFor(2.0);
    }
    server().clearRequests();
  }
}

// Each action held at the server before it acts while its member signs out
// and in again and takes the same action: no look can tell yet whether the
// first was done (the server has not come to it), so the second is not
// sent, and the page shows nothing of it as settled.
void BoundActionTest::runWhileTheFirstIsOut() {
  signInToLauncher();
  for (const Case& c : cases()) {
    if (!*c.kind) continue;  // sent twice, still one
    SCOPED_TRACE(c.what);
    openAsTheMember(c);
    ASSERT_FALSE(HasFatalFailure());
    const std::string folder = FileManager::sharedManager().QoDownloadPath();
    const size_t acted = requests(c.acting);
    const size_t unsettledBefore = unsettledIn(records(folder, c.kind));
    {
      testsupport::HeldAnswer held(server(), c.acting);
      {
        // Its request, held at the server, is not one the waits below wait
        // for.
        base::OriginScope notWaitedFor(nullptr);
        c.act(*this);
      }
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_TRUE(waitFor([&] { return requests(c.acting) == acted + 1; }));
      signInAgain();
      ASSERT_FALSE(HasFatalFailure());
      if (c.open) c.open(*this);
      ASSERT_FALSE(HasFatalFailure());
      waitForNetwork();
      ui().settle();
      c.act(*this);
      ASSERT_FALSE(HasFatalFailure());
      letReadBackLook();
      EXPECT_EQ(requests(c.acting), acted + 1) << "not sent while the first is out";
      EXPECT_EQ(unsettledIn(records(folder, c.kind)), unsettledBefore + 1)
          << "still unsettled: " << records(folder, c.kind);
    }
    server().clearControls();
    waitForNetwork();
    loop().runFor(2.0);
    server().clearRequests();
  }
}

TEST_F(BoundActionTest, NobodySignsInWhileTheLooksAreDue) { run(Then::Nobody); }
TEST_F(BoundActionTest, AnotherMemberSignsInWhileTheLooksAreDue) { run(Then::AnotherMember); }
TEST_F(BoundActionTest, TheSameMemberSignsInAgainWhileTheLooksAreDue) { run(Then::TheSameMemberAgain); }
TEST_F(BoundActionTest, TheSameActionIsNotSentAgainWhileTheFirstIsOut) { runWhileTheFirstIsOut(); }

}  // namespace
}  // namespace communitytest
