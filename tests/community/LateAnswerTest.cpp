// An answer belongs to the sign-in that asked. Each request a screen sends
// for a member has its answer held while the member signs out and another
// signs in (or the same member signs in again: A, B, A is a new sign-in),
// then released: nothing of the member signed in now changes (rows, stored
// copies, files, signed-in state), nobody is told, and nothing of the
// member who asked is written any more.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "community/ChatViewController.h"
#include "community/InputViewController.h"
#include "community/PhotoViewController.h"
#include "core/model/Course.h"
#include "core/model/Login.h"
#include "core/model/Thread.h"
#include "core/net/DeviceRequest.h"
#include "core/net/Enrolments.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "core/store/FileManager.h"
#include "core/net/ReadBack.h"
#include "courses/EnrolmentActions.h"
#include "platform/base/Files.h"
#include "platform/base/Origin.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/PhotoLibrary.h"
#include "shell/PasswordKeychain.h"
#include "tests/community/CommunityTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/Shell.h"

namespace communitytest {
namespace {

class LateAnswerTest : public CommunityTest {
 public:
  // The class album on show, loaded.
  void openAlbum() {
    album = std::make_shared<PhotoViewController>();
    album->setRelationID(kClass);
    pushScreen(album);
  }
  std::shared_ptr<PhotoViewController> album;
  // The class chat on show, a message typed into its input.
  void openChatAndType(const std::string& text) {
    chat = push<ChatViewController>(ChatViewController::kSceneIdentifier, [](ChatViewController& c) {
      c.setRelationID(kClass);
      c.setTitle("班级交流");
    });
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(ui().type(chat->inputViewController->textView.get(), text)) << ui().lastError();
  }
  void tapSend() { ASSERT_TRUE(ui().tap(chat->inputViewController->sendButton.get())) << ui().lastError(); }
  std::shared_ptr<ChatViewController> chat;
  // The pass of the table: what an action sent in an earlier pass stays
  // unsettled for its member (the same content would look first), so each
  // pass sends content of its own.
  int pass = 0;
  std::string own(const std::string& text) const { return text + std::to_string(pass); }

 protected:
  // The launcher's logout, then `name` signs in through the login screen
  // and the launcher's answers come in (the held ones left out).
  void signInAgain(const std::string& name) {
    signOutFromLauncher();
    signInThroughLogin(name);
    ASSERT_FALSE(HasFatalFailure());
    restButHeld();
    ui().settle();
    rootStackTop<MainViewController>()->popover->dismiss();
    ui().settle();
    restButHeld();
  }
  // The requests sent for the case are sent under an origin of their own,
  // so that the rest of the client's work can be waited for while they are
  // held.
  static inline const char kHeld = 0;
  void restButHeld() {
    for (int turn = 0; turn < 2; ++turn) {
      ASSERT_TRUE(loop().runUntil(
          [] { return !base::originWorkUnderWay([](base::Origin o) { return o != &kHeld; }, base::OriginWork::Elsewhere); },
          20.0));
      loop().drain();
    }
  }
};

struct Case {
  const char* what;
  std::function<void(LateAnswerTest& t)> prepare;  // before anything is held
  std::vector<std::string> held;  // routes whose first request is held
  std::vector<std::string> cut;   // routes that lose their answer
  std::function<void(LateAnswerTest& t, int& told)> send;
};

TEST_F(LateAnswerTest, AnAnswerAfterTheSignInPassedChangesNothingOfTheMemberSignedInNow) {
  const std::vector<Case> cases = {
      {"the settings screen's silent sign-in", {}, {"login"}, {},
       [](LateAnswerTest&, int& told) {
         DataManager::sharedManager().doLogin(base::UserDefaults::standard().getString("username").value_or(""),
                                              PasswordKeychain::password().value_or(""), false,
                                              [&told](bool) { ++told; });
       }},
      {"the enrolments the home page reloads", {}, {"user_course!all"}, {}, [](LateAnswerTest&, int&) { enrolments::reloadAll(); }},
      {"a list of the answer loader (the home page's)", {}, {"recommend"}, {},
       [](LateAnswerTest&, int& told) {
         DataManager::sharedManager().parseJsonData(device::address("recommend", {{"user_id", device::userID()}}),
                                                    "recommend.json", false, jsontype::kRecommend,
                                                    [&told](const std::optional<JsonList>&) { ++told; });
       }},
      {"a stored answer of the answer loader", {}, {"comment!list"}, {},
       [](LateAnswerTest&, int& told) {
         DataManager::sharedManager().downloadJSONData(device::address("comment!list", {{"course_id", "1001"}}),
                                                       "comment_1001.json", false, [&told](bool) { ++told; });
       }},
      {"an elect from the course page", {}, {"course!elective"}, {},
       [](LateAnswerTest& t, int&) {
         Course course;
         course.courseID = 1006 + t.pass;
         EnrolmentActions::shared().elect(course, "", nullptr);
       }},
      {"an unelect whose answer was lost, looked up in the enrolments", {}, {"user_course!all"}, {"course!unelective"},
       [](LateAnswerTest&, int&) {
         Course course;
         course.courseID = 1004;
         course.courseNO = "1004";
         EnrolmentActions::shared().unelect(EnrolmentActions::From::ElectivesList, course, "5005", nullptr);
       }},
      {"a chat message", {}, {"chat!submit"}, {},
       [](LateAnswerTest& t, int& told) {
         DataManager::sharedManager().sendMessage(t.own("迟到的消息"), kClass, [&told](const auto&) { ++told; });
       }},
      {"a chat message sent from the chat's input", [](LateAnswerTest& t) { t.openChatAndType(t.own("输入框的消息")); },
       {"chat!submit"}, {}, [](LateAnswerTest& t, int&) { t.tapSend(); }},
      {"a chat message whose answer was lost, read back from the chat", {}, {"chat"}, {"chat!submit"},
       [](LateAnswerTest& t, int& told) {
         DataManager::sharedManager().sendMessage(t.own("丢了应答的消息"), kClass, [&told](const auto&) { ++told; });
       }},
      {"a topic whose answer was lost, read back from the board", {}, {"discuss!thread"}, {"discuss!post"},
       [](LateAnswerTest& t, int& told) {
         auto topic = std::make_shared<Thread>();
         topic->relationID = "61";
         topic->userID = device::userID();
         topic->ID = "0";
         topic->topic = t.own("迟到的主题");
         topic->content = "内容";
         DataManager::sharedManager().doPostDiscuss(topic, [&told](bool) { ++told; });
       }},
      {"a photo upload whose answer was lost, read back from the album",
       [](LateAnswerTest& t) { t.openAlbum(); }, {"photo"}, {"photo!upload"},
       [](LateAnswerTest& t, int&) { t.album->upload({ui::PhotoLibrary::samplePicture(64, 48, 1 + t.pass)}, 1); }},
      {"a form post of the request layer (a note save)", {}, {"course_note!save"}, {},
       [](LateAnswerTest&, int& told) {
         PostModel post;
         post.urlStr = device::address("course_note!save");
         post.params = {{"user_id", device::userID()}, {"course_id", "1001"}, {"note", "迟到的笔记"}};
         HttpManager::sharedManager().doPostJson(
             post, [&told](const std::string&) { ++told; }, [&told](const net::HttpError*) { ++told; });
       }},
      {"a read-back of the request layer (a note)", {}, {"course_note"}, {},
       [](LateAnswerTest&, int& told) {
         readback::read(device::address("course_note", {{"user_id", device::userID()}, {"course_id", "1001"}}),
                           [&told](const std::optional<std::string>&) { ++told; });
       }},
      {"a course's manifest fetched into the member's folder", {}, {"/course/1001/"}, {},
       [](LateAnswerTest&, int& told) { DataManager::sharedManager().downloadFile("1001", true, [&told](bool) { ++told; }); }},
  };
  const std::vector<std::vector<std::string>> afters = {{"lina"}, {"lina", shelltest::kName}};
  signInToLauncher();
  for (const auto& then : afters) {
    pass = static_cast<int>(&then - afters.data());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (then.size() > 1 ? ", then lina and zhangwei again" : ", then lina"));
      if (hub().login.load()->ID != shelltest::kUserID) signInAgain(shelltest::kName);
      server().clearControls();
      if (c.prepare) {
        c.prepare(*this);
        waitForNetwork();
      }
      for (const auto& route : c.cut) server().setControl(route, {.cut = true});
      std::vector<std::unique_ptr<testsupport::HeldAnswer>> held;
      std::map<std::string, size_t> before;
      for (const auto& route : c.held) {
        before[route] = server().requestsFor(route).size();
        held.push_back(std::make_unique<testsupport::HeldAnswer>(server(), route));
      }
      int told = 0;
      {
        base::OriginScope aside(&kHeld);
        c.send(*this, told);
      }
      // Held once it is in; what comes after it (the next member's own
      // requests) is answered as usual.
      for (const auto& route : c.held) {
        auto in = [&] {
          if (route[0] != '/') return server().requestsFor(route).size() > before[route];
          for (const auto& r : server().requests())
            if (r.path.find(route) != std::string::npos) return true;
          return false;
        };
        // A read-back follows its action's failure a moment later.
        for (int step = 0; step < 100 && !in(); ++step) {
          loop().runUntil(in, 0.2);
          loop().runFor(0.1);
        }
        ASSERT_TRUE(in()) << route;
        server().setControl(route, {});
      }
      for (const auto& route : c.cut) server().setControl(route, {});
      for (const auto& name : then) signInAgain(name);
      const MemberState now = memberState();
      ASSERT_EQ(now.member, then.back() == "lina" ? "10002" : shelltest::kUserID);
      const uint64_t shown = shownMark();

      for (auto& h : held) h->release();
      waitForNetwork();
      loop().runFor(2.0);
      waitForNetwork();
      ui().settle();

      EXPECT_EQ(told, 0) << "nobody is told";
      EXPECT_EQ(shownMark(), shown) << "nothing shows: " << ui::Application::shared().shownTexts().back().line;
      EXPECT_NE(rootStackTop<MainViewController>(), nullptr) << "the member stays on their launcher";
      const MemberState after = memberState();
      EXPECT_EQ(after.member, now.member);
      EXPECT_TRUE(after.signedIn);
      EXPECT_EQ(after.database, now.database);
      EXPECT_EQ(after.folder, now.folder);
      EXPECT_EQ(after.rows, now.rows) << "no row of the member signed in now changes";
      EXPECT_EQ(after.files, now.files) << "no stored copy or file of theirs changes";
      server().clearRequests();
    }
  }
}

}  // namespace
}  // namespace communitytest
