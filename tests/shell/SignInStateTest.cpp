// A member's state (the record, the folder, the database, what is
// remembered) changes whole or not at all: a refused sign-in leaves the one
// before as it was, nothing is uploaded while nobody is signed in, and the
// study left in a member's database goes under that member. A database
// that does not read never keeps its member out: it is set aside, a new
// one is made and the member is told once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "core/util/UtilManager.h"
#include "platform/base/Files.h"
#include "platform/ui/AlertView.h"
#include "shell/LoginViewController.h"
#include "shell/PasswordKeychain.h"
#include "tests/core/DbTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/HomeOnSmallDisk.h"
#include "tests/support/SmallFileSystem.h"

namespace shelltest {
namespace {

namespace files = base::files;
using json = nlohmann::json;

class SignInStateTest : public ShellTest {
 protected:
  // Taps "登录" and lets the sign-in end: its answer, the root it leaves
  // and the text that follows half a second later.
  void tapSignIn(const std::string& name, const std::string& password) {
    submitLogin(name, password);
    loop().runFor(0.1);
    waitForNetwork();
    ui().settle();
    loop().runFor(0.5);
  }
  void returnToForeground() {
    ui().background();
    ui().foreground();
  }
  std::string databasePath() {
    auto queue = SqliteManager::sharedManager().queue();
    return queue ? queue->path() : "";
  }
  // The study records the server received, deciphered.
  std::vector<json> records() {
    std::vector<json> out;
    for (const auto& r : server().requestsFor("study_sync")) {
      auto text = UtilManager::sharedManager().decryptWithText(r.param("data"));
      out.push_back(text ? json::parse(*text, nullptr, false) : json());
    }
    return out;
  }
  // 20 s studied of the first lesson of course 1001 (enrolment 5001), not
  // sent yet.
  void studyUnsent() {
    downloadtest::addCourse(downloadtest::kVideo);
    auto& study = StudyDao::sharedInstance();
    ASSERT_TRUE(study.updateScormStudyWithTimes(0, "1001_sco01", "5001"));
    ASSERT_TRUE(study.updateScormStudySessionTime(19, "1001_sco01", "5001"));
  }
  // Starts the client again on the home, the member restored to the
  // launcher.
  void restart() {
    relaunch();
    loop().runFor(1.0);
    ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << ui().describe();
    settleLauncher();
  }
  // The study records the server receives when the client comes back to
  // the front (and uploads).
  std::vector<json> uploaded() {
    server().clearRequests();
    returnToForeground();
    loop().runFor(2.0);
    waitForNetwork();
    return records();
  }
  // The alert on screen with that message, or nullptr.
  ui::AlertView* alertSaying(const std::string& message) {
    for (const auto& alert : ui::Application::shared().alerts())
      if (alert->message.value_or("") == message) return alert.get();
    return nullptr;
  }
};

class SignInOnSmallDiskTest : public testsupport::HomeOnSmallDisk<SignInStateTest> {};

// Zhangwei signs out with study not sent; lina's sign-in is refused in
// every way the device can fail to keep it. Each time the state is
// zhangwei's, signed out, in memory and on disk, and becoming active
// uploads nothing; zhangwei's study goes when he is signed in again, as his.
TEST_F(SignInOnSmallDiskTest, ARefusedSignInChangesNothingAndTheStudyLeftGoesLaterUnderItsMember) {
  signIn();
  downloadtest::addCourse(downloadtest::kVideo);
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, "1001_sco01", "5001");
  const std::string folder = FileManager::sharedManager().QoDownloadPath();
  const std::string database = databasePath();
  ASSERT_FALSE(database.empty());
  logout();
  EXPECT_FALSE(hub().isSignedIn());
  setServerPassword("10002", kPassword, "lina5678");

  const std::string keychains = files::join(app().home(), "Library/Keychains");
  const std::string preferences = files::parentPath(defaults().filePath());
  struct Case {
    const char* how;
    uint64_t left;        // bytes the filler leaves
    std::string frozen;   // a folder that takes no change
    const char* said;
  };
  for (const Case& c : {Case{"no room at all", 0, "", DataManager::kNoSpaceText},
                        Case{"room for the account, not its database", 24 << 10, "", DataManager::kNoSpaceText},
                        Case{"a credential store that takes no change", 8 << 20, keychains,
                             DataManager::kWriteFailedText},
                        Case{"user defaults that take no change", 8 << 20, preferences,
                             DataManager::kWriteFailedText}}) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(disk.fill(c.left));
    std::optional<testsupport::ReadOnlyFolder> frozen;
    if (!c.frozen.empty()) {
      frozen.emplace(c.frozen);
      ASSERT_TRUE(frozen->mounted()) << frozen->why();
    }
    tapSignIn("lina", "lina5678");
    EXPECT_NE(rootAs<LoginViewController>(), nullptr) << "the login screen stays";
    EXPECT_EQ(overlayText(), c.said);

    // Still zhangwei's state, signed out.
    ASSERT_TRUE(hub().login);
    EXPECT_EQ(hub().login->ID, kUserID);
    EXPECT_EQ(FileManager::sharedManager().QoDownloadPath(), folder);
    EXPECT_EQ(databasePath(), database);
    EXPECT_FALSE(hub().isSignedIn());
    EXPECT_EQ(defaults().getString("userID"), std::optional<std::string>(kUserID));
    EXPECT_EQ(defaults().getString("username"), std::optional<std::string>(kName));
    EXPECT_FALSE(defaults().has("user_10002"));
    EXPECT_FALSE(defaults().boolForKey("NotLogin"));
    const json stored = json::parse(files::readFile(defaults().filePath()).value_or(""), nullptr, false);
    EXPECT_EQ(stored.value("userID", ""), kUserID);
    EXPECT_FALSE(stored.contains("user_10002"));
    EXPECT_EQ(PasswordKeychain::password(), std::optional<std::string>(kPassword));

    // Nobody is signed in: nobody's study goes.
    server().clearRequests();
    returnToForeground();
    loop().runFor(2.0);
    waitForNetwork();
    EXPECT_TRUE(server().requestsFor("study_sync").empty());

    frozen.reset();
    disk.unfill();
    loop().runFor(ShowManager::kTextDuration);
  }

  tapSignIn(kName, kPassword);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
  settleLauncher();
  EXPECT_EQ(databasePath(), database);
  server().clearRequests();
  returnToForeground();
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("study_sync").size() == 1; }));
  const json record = records().at(0);
  EXPECT_EQ(record["study_sync"].value("user_id", ""), kUserID);
  EXPECT_EQ(record["study_sync"]["course"][0].value("user_course_id", ""), "5001");
}

// Zhangwei's database is overwritten while he is signed out, and his next
// sign-in is refused after the file was set aside (the defaults take no
// change): the sign-in after that, which is kept, tells him once.
TEST_F(SignInOnSmallDiskTest, ADatabaseSetAsideByARefusedSignInIsToldAtTheSignInKept) {
  signIn();
  const std::string path = databasePath();
  logout();
  ASSERT_TRUE(files::writeFileAtomically(path, "这不是一个数据库\n"));
  {
    testsupport::ReadOnlyFolder frozen(files::parentPath(defaults().filePath()));
    ASSERT_TRUE(frozen.mounted()) << frozen.why();
    tapSignIn(kName, kPassword);
    EXPECT_NE(rootAs<LoginViewController>(), nullptr) << "refused";
    EXPECT_EQ(overlayText(), DataManager::kWriteFailedText);
    EXPECT_EQ(alertSaying(DataManager::kDatabaseResetText), nullptr);
  }
  loop().runFor(ShowManager::kTextDuration);
  tapSignIn(kName, kPassword);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
  settleLauncher();
  EXPECT_NE(alertSaying(DataManager::kDatabaseResetText), nullptr) << ui().describe();
}

// A member's database overwritten with text or cut in half while signed
// out, or before the next start: the member signs in (or is restored) all
// the same, the file is set aside beside the new one, and the launcher
// says once that the local records were reset.
// Zhangwei comes back to the front and the check of his sign-in goes out;
// before its answer he signs out and lina signs in. The late answer, what
// ever it says, neither restores zhangwei over lina's state nor signs her
// out.
TEST_F(SignInStateTest, AStatusCheckAnsweredAfterTheSignInChangedDecidesNothing) {
  signIn();
  const std::string zhangweis = databasePath();
  for (const char* answer : {"1", "0"}) {
    SCOPED_TRACE(std::string("the check answers ") + answer);
    std::promise<void> release;
    server().setControl("user_status", {.heldUntil = release.get_future().share()});
    server().handle("user_status", [answer](const sample::RecordedRequest&) { return sample::textResponse(answer); });
    returnToForeground();  // the check is due in 2 s
    loop().runFor(2.1);
    ASSERT_TRUE(waitFor([&] { return !server().requestsFor("user_status").empty(); }));
    logout();
    submitLogin("lina", kPassword);
    loop().runFor(0.1);  // the login screen sends a moment after the tap
    ASSERT_TRUE(waitFor([&] { return hub().isSignedIn() && rootStackTop<MainViewController>() != nullptr; })) << ui().describe();
    const std::string linas = databasePath();
    ASSERT_NE(linas, zhangweis);

    release.set_value();
    waitForNetwork();
    loop().runFor(1.0);
    EXPECT_TRUE(hub().isSignedIn());
    ASSERT_TRUE(hub().login);
    EXPECT_EQ(hub().login->ID, "10002");
    EXPECT_EQ(databasePath(), linas);
    EXPECT_EQ(FileManager::sharedManager().QoDownloadPath(), files::parentPath(files::parentPath(linas)));
    EXPECT_NE(rootStackTop<MainViewController>(), nullptr) << "lina stays signed in";
    EXPECT_NE(overlayText(), "该账号无权限, 请更换账号! ");

    // Back to zhangwei for the next case.
    server().clearControls();
    server().clearRequests();
    logout();
    tapSignIn(kName, kPassword);
    ASSERT_NE(rootStackTop<MainViewController>(), nullptr);
  }
}

TEST_F(SignInStateTest, AMemberWhoseDatabaseDoesNotReadComesInIsToldOnceAndTheFileIsKept) {
  signIn();
  const std::string path = databasePath();
  ASSERT_FALSE(path.empty());
  const std::string whole = files::readFile(path).value_or("");
  ASSERT_GT(whole.size(), 8192u);
  const std::string text = "这不是一个数据库\n";
  struct Case {
    const char* what;
    std::string content;
    bool atNextStart;  // else signed out and in again
    const char* setAside;
  };
  for (const Case& c : {Case{"a file of text", text, false, "Orvane.unreadable.sqlite"},
                        Case{"a file cut in half", whole.substr(0, whole.size() / 2), false,
                             "Orvane.unreadable-2.sqlite"},
                        Case{"a file of text, at the next start", text, true, "Orvane.unreadable-3.sqlite"},
                        Case{"a file cut to nothing", "", false, "Orvane.unreadable-4.sqlite"},
                        Case{"a file cut to nothing, at the next start", "", true, "Orvane.unreadable-5.sqlite"}}) {
    SCOPED_TRACE(c.what);
    if (!c.atNextStart) logout();
    ASSERT_TRUE(files::writeFileAtomically(path, c.content));
    if (c.atNextStart) {
      relaunch();
      loop().runFor(1.0);
    } else {
      tapSignIn(kName, kPassword);
    }
    ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
    settleLauncher();
    EXPECT_EQ(databasePath(), path);
    EXPECT_EQ(files::readFile(files::join(files::parentPath(path), c.setAside)), std::optional<std::string>(c.content))
        << "set aside whole";
    EXPECT_EQ(dbtest::sqliteCli(path, "select count(*) from sqlite_master where name = 'scorm_study';"), "1\n");
    auto* told = alertSaying(DataManager::kDatabaseResetText);
    ASSERT_NE(told, nullptr) << ui().describe();
    ASSERT_TRUE(ui().answerAlert("确定")) << ui().lastError();

    // Once: the next sign-in finds a database that reads.
    logout();
    tapSignIn(kName, kPassword);
    ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
    settleLauncher();
    EXPECT_EQ(alertSaying(DataManager::kDatabaseResetText), nullptr);
  }
}

// The member's database made to refuse writes between runs, 20 s of study
// unsent in it: the next start lets the member in and says so. Where the
// file can be set aside (a file of another user's in the member's own
// folder) it is, a new one takes the study, and the 20 s reach the server
// at once; where it cannot (immutable, a read-only folder) it is read as it
// stands, nothing is sent that could not be kept, and once it takes writes
// again the 20 s go.
TEST_F(SignInStateTest, ADatabaseThatTakesNoWriteLetsItsMemberInAndLosesNoStudy) {
  signIn();
  studyUnsent();
  const std::string path = databasePath();
  const std::string folder = files::parentPath(path);
  auto seconds = [](const std::vector<json>& sent) {
    int64_t total = 0;
    for (const json& record : sent)
      for (const json& course : record["study_sync"]["course"])
        for (const json& lesson : course["scorm_data"]) total += lesson.value("session_time", int64_t{0});
    return total;
  };
  {
    SCOPED_TRACE("immutable");
    testsupport::ImmutableFile frozen(path);
    if (!frozen.isSet()) GTEST_SKIP() << frozen.why();
    restart();
    EXPECT_NE(alertSaying(DataManager::kStudyNotWrittenText), nullptr) << ui().describe();
    EXPECT_EQ(databasePath(), path);
    EXPECT_TRUE(uploaded().empty()) << "a record that cannot be kept is not sent";
    EXPECT_EQ(files::listDirectory(folder), std::vector<std::string>{"Orvane.sqlite"});
  }
  {
    SCOPED_TRACE("a read-only folder");
    testsupport::ReadOnlyFolder frozen(folder);
    if (!frozen.mounted()) GTEST_SKIP() << frozen.why();
    restart();
    EXPECT_NE(alertSaying(DataManager::kStudyNotWrittenText), nullptr) << ui().describe();
    EXPECT_TRUE(uploaded().empty());
  }
  {
    SCOPED_TRACE("a file of another user's");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    testsupport::WithoutRootOverride asAUser;
    if (!asAUser.dropped()) GTEST_SKIP() << asAUser.why();
    restart();
    EXPECT_NE(alertSaying(std::string(DataManager::kDatabaseUnwritableRebuilt) + DataManager::kStudyKeptText),
              nullptr)
        << ui().describe();
    EXPECT_TRUE(files::exists(files::join(folder, "Orvane.unreadable.sqlite")));
    EXPECT_EQ(seconds(uploaded()), 20) << "the study went with the new file";
  }
}

// A damaged database that cannot be set aside (immutable, in a read-only
// folder), 20 s of study unsent in it: the member comes in all the same,
// told that study is not kept, and nothing is sent that could not be kept.
// Once the file can move, the next start sets it aside with its study and
// the 20 s reach the server, once.
TEST_F(SignInStateTest, ADamagedDatabaseThatCannotBeSetAsideLetsItsMemberIn) {
  signIn();
  studyUnsent();
  const std::string path = databasePath();
  const std::string folder = files::parentPath(path);
  const int64_t page =
      std::stoll(dbtest::sqliteCli(path, "select rootpage from sqlite_master where name = 'course_id_index';"));
  ASSERT_TRUE(dbtest::zeroPage(path, page));
  {
    SCOPED_TRACE("immutable");
    testsupport::ImmutableFile frozen(path);
    if (!frozen.isSet()) GTEST_SKIP() << frozen.why();
    restart();
    EXPECT_NE(alertSaying(DataManager::kStudyNotKeptText), nullptr) << ui().describe();
    EXPECT_EQ(databasePath(), path);
    // Said with it: a read that meets the damaged page says nothing more.
    EXPECT_FALSE(
        SqliteManager::sharedManager().executeQueryWithSql(SqlStatement("select * from course where id = 1;")));
    loop().runFor(0.5);
    EXPECT_EQ(overlayText(), "");
    EXPECT_TRUE(uploaded().empty());
    EXPECT_EQ(files::listDirectory(folder), std::vector<std::string>{"Orvane.sqlite"});
  }
  {
    SCOPED_TRACE("a read-only folder");
    testsupport::ReadOnlyFolder frozen(folder);
    if (!frozen.mounted()) GTEST_SKIP() << frozen.why();
    restart();
    EXPECT_NE(alertSaying(DataManager::kStudyNotKeptText), nullptr) << ui().describe();
    EXPECT_TRUE(uploaded().empty());
  }
  restart();
  EXPECT_NE(alertSaying(std::string(DataManager::kDatabaseDamagedRebuilt) + DataManager::kStudyKeptText), nullptr)
      << ui().describe();
  const std::vector<json> sent = uploaded();
  ASSERT_EQ(sent.size(), 1u);
  const json lesson = sent[0]["study_sync"]["course"].at(0)["scorm_data"].at(0);
  EXPECT_EQ(lesson.value("session_time", int64_t{0}), 20);
}

// The catalogue's index damaged in a database holding a record whose
// answer was lost and study not sent: the member comes in, is told that
// the file was made anew with the study kept, and the record goes again
// unchanged (so the server does not count it twice).
TEST_F(SignInStateTest, ADamagedIndexCostsNoStudyAndTheRecordOutGoesAgainUnchanged) {
  signIn();
  studyUnsent();
  const std::string path = databasePath();
  server().setControl("study_sync", {.actThenCut = true});
  const std::vector<json> lost = uploaded();
  ASSERT_EQ(lost.size(), 1u);
  server().clearControls();
  const std::string sent = server().requestsFor("study_sync").at(0).param("data");
  logout();

  const int64_t page =
      std::stoll(dbtest::sqliteCli(path, "select rootpage from sqlite_master where name = 'course_id_index';"));
  ASSERT_TRUE(dbtest::zeroPage(path, page));
  ASSERT_NE(dbtest::sqliteCli(path, "pragma quick_check;"), "ok\n");
  tapSignIn(kName, kPassword);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
  settleLauncher();
  EXPECT_NE(alertSaying(std::string(DataManager::kDatabaseDamagedRebuilt) + DataManager::kStudyKeptText), nullptr)
      << ui().describe();
  server().clearRequests();
  returnToForeground();
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("study_sync").empty(); }));
  waitForNetwork();
  ASSERT_EQ(server().requestsFor("study_sync").size(), 1u) << "its study went with it, once";
  EXPECT_EQ(server().requestsFor("study_sync").at(0).param("data"), sent) << "the same record, unchanged";
  EXPECT_EQ(dbtest::sqliteCli(path, "select ifnull(sum(session_time), 0) from scorm_study;"
                                   "select answered from study_sync;"),
            "0\n1\n")
      << "answered, its study taken off";
}

}  // namespace
}  // namespace shelltest
