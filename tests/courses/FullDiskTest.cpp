// The user's home on a small file system of its own, filled at a step a
// member takes. A sign-in the disk cannot keep is refused and says why,
// whether the disk has no room at all, room for the account but not for
// its database, or a password that cannot be remembered; once there is
// room the next tap signs in, in the same run, with every table: an elect
// makes its enrolment, a course page lists its lessons, and the next start
// restores the sign-in. A course page whose manifest cannot be kept says so.

#include <gtest/gtest.h>

#include <optional>

#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "shell/LoginViewController.h"
#include "shell/PasswordKeychain.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HomeOnSmallDisk.h"

namespace {

class FullDiskTest : public testsupport::HomeOnSmallDisk<coursetest::CoursesTest> {
 protected:
  // Taps "登录" and lets the sign-in end: its answer, the root it leaves and
  // the text that follows half a second later.
  void tapSignIn() {
    submitLogin(shelltest::kName, shelltest::kPassword);
    loop().runFor(0.1);
    waitForNetwork();
    ui().settle();
    loop().runFor(0.5);
  }
};

TEST_F(FullDiskTest, ASignInTheDiskCannotKeepIsRefusedAndTheNextOneWithRoomSignsIn) {
  launchToLogin();
  const std::string keychains = base::files::join(app().home(), "Library/Keychains");
  ASSERT_TRUE(base::files::isDirectory(keychains));
  struct Case {
    const char* how;
    uint64_t left;  // bytes the filler leaves
    bool frozenKeychain;
    const char* said;
  };
  // With no room the account's own files fail; with a few pages left they
  // are written, but the database's tables are not; with room, a password
  // that cannot be remembered.
  for (const Case& c : {Case{"no room at all", 0, false, DataManager::kNoSpaceText},
                        Case{"room for the account, not its database", 24 << 10, false, DataManager::kNoSpaceText},
                        Case{"a keychain that takes no change", 8 << 20, true, DataManager::kWriteFailedText}}) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(disk.fill(c.left));
    std::optional<testsupport::ReadOnlyFolder> frozen;
    if (c.frozenKeychain) {
      frozen.emplace(keychains);
      ASSERT_TRUE(frozen->mounted()) << frozen->why();
    }
    tapSignIn();
    EXPECT_NE(rootAs<LoginViewController>(), nullptr) << "the login screen stays";
    EXPECT_EQ(overlayText(), c.said);
    EXPECT_FALSE(defaults().boolForKey("NotLogin"));
    EXPECT_FALSE(PasswordKeychain::password()) << "no password remembered of a refused sign-in";
    frozen.reset();
    disk.unfill();
    loop().runFor(ShowManager::kTextDuration);
  }

  // Room again: the same run signs in, with its tables.
  tapSignIn();
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
  settleLauncher();
  EXPECT_TRUE(defaults().boolForKey("NotLogin"));
  EXPECT_EQ(PasswordKeychain::password().value_or(""), shelltest::kPassword);
  rootStackTop<MainViewController>()->popover->dismiss();
  ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
  settle();
  auto* page = openPage("1005", 4);
  ASSERT_TRUE(page);
  ASSERT_TRUE(lessonsIn(*page));
  EXPECT_FALSE(rows({"select * from scorm where course_id = 1005"}).empty()) << "the lessons are stored";
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(answered("course!elective", "选课成功"));
  EXPECT_EQ(rows({"select * from user_course where course_id = 1005"}).size(), 1u);

  // The next start restores the sign-in.
  relaunch();
  loop().runFor(1.0);
  EXPECT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
}

// The hub's sign-in (as the settings screen's silent one calls it) answers
// NO when it cannot keep the record, the defaults and "json/login.json".
TEST_F(FullDiskTest, TheHubsSignInAnswersNoWhenItCannotKeepWhatItStores) {
  launchToLogin();
  ASSERT_TRUE(disk.fill());
  EXPECT_EQ(doLogin(shelltest::kName, shelltest::kPassword, true), std::optional<bool>(false));
  loop().runFor(0.5);
  EXPECT_EQ(overlayText(), DataManager::kNoSpaceText);
  disk.unfill();
  loop().runFor(ShowManager::kTextDuration);
  EXPECT_EQ(doLogin(shelltest::kName, shelltest::kPassword, true), std::optional<bool>(true));
  EXPECT_TRUE(base::files::exists(base::files::join(FileManager::sharedManager().QoDownloadPath(), "json/login.json")));
}

// A course page on a full disk shows the course record that came, and says
// that its manifest cannot be kept instead of listing no lessons without a
// word; with room, the page lists them.
TEST_F(FullDiskTest, ACoursePageWhoseManifestCannotBeKeptSaysSoAndListsItsLessonsWithRoom) {
  openCoursePart();
  ASSERT_TRUE(disk.fill());
  auto* page = openPage("1005", 4);
  ASSERT_TRUE(page);
  EXPECT_TRUE(waitFor([&] { return overlayText() == DataManager::kNoSpaceText; })) << overlayText();
  ASSERT_EQ(page->dataArray.size(), 1u) << "the course record that came shows, though not stored";
  EXPECT_NE(ui().describe().find(page->dataArray[0]->courseName), std::string::npos) << ui().describe();
  EXPECT_TRUE(page->scormArray.empty());
  disk.unfill();
  loop().runFor(ShowManager::kTextDuration);
  tabStack()->popViewController(true);
  settle();
  page = openPage("1005", 4);
  ASSERT_TRUE(page);
  EXPECT_TRUE(lessonsIn(*page));
}

}  // namespace
