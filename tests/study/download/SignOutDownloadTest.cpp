// A download that a sign-out stops goes on once the member signs in again,
// through the login screen, as it does when a start restores the sign-in:
// whether the sign-out came while its package downloaded, its file
// downloaded or its package unpacked, and whether the member signed in
// again at once, after another member, or after a restart. An unpack under
// way at the sign-out ends only after the next sign-in has been taken
// (the member's own, or the other member's).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/UnpackQueue.h"
#include "platform/base/Files.h"
#include "shell/LoginViewController.h"
#include "study/download/LessonDownloads.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/HeldPool.h"

namespace {

enum class Stage { Package, File, Unpack };
enum class Between { Nothing, AnotherMember, Restart };

struct SignOutCase {
  const char* name;
  Stage stage;
  Between between;
};

class SignOutDownloadTest : public shelltest::ShellTest, public ::testing::WithParamInterface<SignOutCase> {
 protected:
  // From the login screen on show to the launcher. A held pool is let go
  // once the sign-in has been taken (the launcher is up): the sign-in came
  // while the unpack was under way.
  void signInAgain(const std::string& name, std::optional<testsupport::HeldPool>& pool) {
    submitLogin(name, shelltest::kPassword);
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
    pool.reset();
    settleLauncher();
  }
  int32_t status(const std::string& key) {
    DownloadCourseDao::Row r;
    r.status = -1;
    DownloadCourseDao::sharedInstance().row(key, r);
    return r.status;
  }
  std::string userFile(const std::string& relative) {
    return base::files::join(FileManager::sharedManager().QoDownloadPath(), relative);
  }
  bool requested(const std::string& path) {
    for (const auto& r : server().requests())
      if (r.path == "/tm/course/" + path) return true;
    return false;
  }
};

TEST_P(SignOutDownloadTest, TheLessonGoesOnWhenTheMemberSignsInAgain) {
  const SignOutCase& c = GetParam();
  signIn();
  const downloadtest::CourseSpec& spec = c.stage == Stage::File ? downloadtest::kVideo : downloadtest::kThreeScreen;
  const std::string key = std::to_string(spec.id) + "_sco01";
  const std::string lessonFolder = std::string("course/") + spec.number + "/sco01";
  downloadtest::addCourse(spec);

  // The sign-out comes while the package or the file is held on its way, or
  // while the package unpacks (the pool held).
  std::optional<testsupport::HeldAnswer> answer;
  std::optional<testsupport::HeldPool> pool;
  const std::string fetched = std::string(spec.number) + (c.stage == Stage::File ? "/sco01/1.mp4" : "/sco01/data.zip");
  if (c.stage == Stage::Unpack) {
    pool.emplace(app().ctx());
    ASSERT_TRUE(pool->holding());
  } else {
    answer.emplace(server(), "/course/" + fetched);
  }
  ImsmanifestXML lesson = downloadtest::lessonIn("sco01");
  ASSERT_TRUE(LessonDownloads::queue(downloadtest::courseOf(spec), lesson, nullptr));
  loop().runFor(LessonDownloads::kHandOverDelay);
  if (c.stage == Stage::Unpack)
    ASSERT_TRUE(waitFor([&] { return UnpackQueue::shared().busy(userFile(lessonFolder)); }));
  else
    ASSERT_TRUE(waitFor([&] { return requested(fetched); }));

  logout();
  answer.reset();
  switch (c.between) {
    case Between::Nothing:
      break;
    case Between::AnotherMember:
      signInAgain("lina", pool);
      logout();
      break;
    case Between::Restart:
      pool.reset();
      relaunch();
      loop().runFor(1.0);
      ASSERT_NE(rootAs<LoginViewController>(), nullptr);
      break;
  }
  signInAgain(shelltest::kName, pool);

  ASSERT_TRUE(waitFor([&] { return status(key) == 4; })) << "the lesson stayed at " << status(key);
  if (c.stage == Stage::File) {
    EXPECT_TRUE(base::files::isFile(userFile(lessonFolder + "/1.mp4")));
  } else {
    EXPECT_TRUE(base::files::isFile(userFile(lessonFolder + "/1.mp3")));
    EXPECT_TRUE(base::files::isFile(userFile(lessonFolder + "/data/data.xml")));
  }
}

const SignOutCase kCases[] = {
    {"PackageThenSameMember", Stage::Package, Between::Nothing},
    {"PackageThenAnotherMember", Stage::Package, Between::AnotherMember},
    {"PackageThenRestart", Stage::Package, Between::Restart},
    {"FileThenSameMember", Stage::File, Between::Nothing},
    {"FileThenAnotherMember", Stage::File, Between::AnotherMember},
    {"FileThenRestart", Stage::File, Between::Restart},
    {"UnpackThenSameMember", Stage::Unpack, Between::Nothing},
    {"UnpackThenAnotherMember", Stage::Unpack, Between::AnotherMember},
    {"UnpackThenRestart", Stage::Unpack, Between::Restart},
};
INSTANTIATE_TEST_SUITE_P(SignOuts, SignOutDownloadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SignOutCase>& info) { return info.param.name; });

}  // namespace
