// The per-user folder tree under Documents.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/HeldPool.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

namespace files = base::files;

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
  }
  void TearDown() override { app_.reset(); }

  FileManager& fm() { return FileManager::sharedManager(); }
  std::string documents() { return app_->ctx().documentsDirectory(); }
  base::UserDefaults& defaults() { return app_->ctx().userDefaults(); }

  std::unique_ptr<testsupport::TestApp> app_;
};

TEST_F(FileManagerTest, CreatesTheUserTreeAndFillsMissingQualities) {
  base::log::Capture capture;
  ASSERT_TRUE(fm().createAllDirectory("1234"));
  EXPECT_TRUE(capture.contains("filepath = " + documents()));

  const std::string root = files::join(documents(), "1234");
  EXPECT_EQ(fm().QoDownloadPath(), root);
  EXPECT_EQ(files::permissions(root), 0700) << "the user's folder is the owner's alone";
  for (const char* sub : {"db", "json", "json/subject", "course", "resource", "temporary", "upload", "file", "temp"}) {
    EXPECT_TRUE(files::isDirectory(files::join(root, sub))) << sub;
    EXPECT_EQ(files::permissions(files::join(root, sub)), 0700) << sub;
  }
  EXPECT_EQ(fm().databasePath(), files::join(root, "db/Orvane.sqlite"));
  EXPECT_EQ(defaults().getInteger("DownDefinition"), 1);
  EXPECT_EQ(defaults().getInteger("ChangeDefinition"), 1);

  // Written to disk at once: a fresh reader of the file sees them.
  base::UserDefaults reread(defaults().filePath());
  EXPECT_EQ(reread.getInteger("DownDefinition"), 1);
}

TEST_F(FileManagerTest, KeepsChosenQualitiesAndIsIdempotent) {
  defaults().setInteger("DownDefinition", 0);
  defaults().setInteger("ChangeDefinition", 2);
  ASSERT_TRUE(fm().createAllDirectory("42"));
  const std::string marker = files::join(fm().QoDownloadPath(), "json/login.json");
  ASSERT_TRUE(files::writeFileAtomically(marker, "{}"));

  // A tree made before (by an older client, open to everyone) is narrowed.
  ::chmod(fm().QoDownloadPath().c_str(), 0755);
  ::chmod(files::join(fm().QoDownloadPath(), "json").c_str(), 0755);
  ASSERT_TRUE(fm().createAllDirectory("42"));
  EXPECT_EQ(files::permissions(fm().QoDownloadPath()), 0700);
  EXPECT_EQ(files::permissions(files::join(fm().QoDownloadPath(), "json")), 0700);
  EXPECT_EQ(defaults().getInteger("DownDefinition"), 0);
  EXPECT_EQ(defaults().getInteger("ChangeDefinition"), 2);
  EXPECT_TRUE(files::exists(marker));  // nothing was recreated over it
  EXPECT_EQ(files::listDirectory(fm().QoDownloadPath()),
            (std::vector<std::string>{"course", "db", "file", "json", "resource", "temp", "temporary", "upload"}));
}

TEST_F(FileManagerTest, SecondUserGetsANewTreeAndTheFirstStays) {
  ASSERT_TRUE(fm().createAllDirectory("alice"));
  const std::string first = fm().QoDownloadPath();
  ASSERT_TRUE(files::writeFileAtomically(files::join(first, "json/login.json"), "alice"));

  ASSERT_TRUE(fm().createAllDirectory("bob"));
  EXPECT_EQ(fm().QoDownloadPath(), files::join(documents(), "bob"));
  EXPECT_EQ(files::readFile(files::join(first, "json/login.json")).value_or(""), "alice");
}

TEST_F(FileManagerTest, RefusesIdsThatCannotNameAFolder) {
  ASSERT_TRUE(fm().createAllDirectory("7"));
  for (const std::string& bad : std::vector<std::string>{"", " ", "\t", ".", "..", "a/b", "../x", std::string("a\0b", 3)}) {
    EXPECT_FALSE(fm().createAllDirectory(bad)) << bad;
    EXPECT_FALSE(fm().userFolderFor(bad).has_value());
  }
  EXPECT_EQ(fm().QoDownloadPath(), files::join(documents(), "7"));
  // Nothing was created at the Documents root besides the one user folder.
  EXPECT_EQ(files::listDirectory(documents()), std::vector<std::string>{"7"});
}

// A tree that cannot be made whole says so (the sign-in that needs it is
// refused), with errno telling why; every folder is still tried.
TEST_F(FileManagerTest, ATreeThatCannotBeMadeWholeSaysSoAndWhy) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string root = files::join(documents(), "5");
  ASSERT_TRUE(files::removeAll(files::join(root, "course")));
  ASSERT_TRUE(files::removeAll(files::join(root, "temp")));
  {
    testsupport::ReadOnlyFolder frozen(root);
    if (!frozen.mounted()) GTEST_SKIP() << frozen.why();
    errno = 0;
    EXPECT_FALSE(fm().createAllDirectory("5"));
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(fm().QoDownloadPath(), root);
  }
  EXPECT_TRUE(fm().createAllDirectory("5"));
  EXPECT_TRUE(files::isDirectory(files::join(root, "course")));
  EXPECT_TRUE(files::isDirectory(files::join(root, "temp")));
}

TEST_F(FileManagerTest, NoUserFolderMeansNoPathsAndNoFolders) {
  EXPECT_EQ(fm().QoDownloadPath(), "");
  EXPECT_EQ(fm().databasePath(), "");
  fm().createDirectory("course");
  EXPECT_TRUE(files::listDirectory(documents()).empty());
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "C1"), 0.0);
}

TEST_F(FileManagerTest, CreateDirectoryRefusesUnsafeRelativePaths) {
  ASSERT_TRUE(fm().createAllDirectory("9"));
  fm().createDirectory("course/C1/sco_1");
  EXPECT_TRUE(files::isDirectory(files::join(fm().QoDownloadPath(), "course/C1/sco_1")));
  fm().createDirectory("../escaped");
  fm().createDirectory("/tmp/abs");
  EXPECT_FALSE(files::exists(files::join(documents(), "escaped")));
}

// The course's size is its files' bytes: its folders' own sizes and a link
// (to however large a file) add nothing.
TEST_F(FileManagerTest, CourseSizeSumsTheFilesBelowTheCourseFolder) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "never"), 0.0);

  const std::string course = files::join(fm().QoDownloadPath(), "course/C9");
  ASSERT_TRUE(files::createDirectories(files::join(course, "sco_1/data/deep/er")));
  ASSERT_TRUE(files::writeFileAtomically(files::join(course, "sco_1/1.mp4"), std::string(1048576, 'v')));
  ASSERT_TRUE(files::writeFileAtomically(files::join(course, "sco_1/data/a.xml"), std::string(524288, 'x')));
  const std::string outside = files::join(documents(), "big.bin");
  ASSERT_TRUE(files::writeFileAtomically(outside, std::string(1048576, 'b')));
  ASSERT_EQ(::symlink(outside.c_str(), files::join(course, "sco_1/data/link.bin").c_str()), 0);

  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "C9"), 1.5);
  EXPECT_EQ(fm().fileSizeAtPath(files::join(course, "sco_1/1.mp4")), 1048576u);
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, ".."), 0.0);  // not a course number
  EXPECT_GT(fm().getFreeStorage(true, ""), 0.0);
  EXPECT_EQ(fm().fileSizeAtPath(files::join(course, "missing")), 0u);

  // Folders alone hold nothing downloaded.
  ASSERT_TRUE(files::createDirectories(files::join(fm().QoDownloadPath(), "course/C10/sco_1/data")));
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "C10"), 0.0);
}

TEST_F(FileManagerTest, DeletingAFolderRemovesItWhole) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string lesson = files::join(fm().QoDownloadPath(), "course/C1/sco_1");
  ASSERT_TRUE(files::createDirectories(files::join(lesson, "data/deep/er")));
  ASSERT_TRUE(files::writeFileAtomically(files::join(lesson, "data/deep/er/x.bin"), "x"));
  ASSERT_TRUE(files::writeFileAtomically(files::join(lesson, "1.mp4"), "v"));

  fm().deleteFolderPath(lesson);
  EXPECT_FALSE(fm().fileExists(lesson));
  fm().deleteFolderPath(lesson);  // nothing there: no effect
  EXPECT_TRUE(fm().fileExists(fm().QoDownloadPath()));
}

// A delete frees the names at once; the files themselves go on the
// background pool, so the main loop never waits for a large tree (and what
// waits there to go counts in no size).
TEST_F(FileManagerTest, ADeleteFreesTheNamesAtOnceAndRemovesTheFilesOnTheBackgroundPool) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string course = files::join(fm().QoDownloadPath(), "course/C1");
  ASSERT_TRUE(files::createDirectories(course + "/sco_1/data/deep"));
  ASSERT_TRUE(files::writeFileAtomically(course + "/sco_1/data/deep/x.html", std::string(1 << 20, 'x')));
  {
    testsupport::HeldPool held(app_->ctx());
    ASSERT_TRUE(held.holding());
    EXPECT_TRUE(fm().deleteBelowUserFolder("course/C1/sco_1"));
    EXPECT_FALSE(files::exists(course + "/sco_1"));
    const auto beside = files::listDirectory(course);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_TRUE(files::isFile(course + "/" + beside[0] + "/0/data/deep/x.html")) << "deleted on the main loop";
    EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "C1"), 0.0);
  }
  app_->ctx().pool().waitIdle();
  EXPECT_EQ(files::listDirectory(course), std::vector<std::string>{});
}

// A course's or lesson's size is counted on the background pool and kept
// until the folder changes, whatever changes it: answered at once with the
// pool held, counted again after a file comes or an unpack replaces the
// package's files.
TEST_F(FileManagerTest, ASizeIsCountedOffTheMainLoopAndKeptUntilTheFolderChanges) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string lesson = files::join(fm().QoDownloadPath(), "course/C1/sco_1");
  ASSERT_TRUE(files::createDirectories(lesson + "/data/pages"));
  ASSERT_TRUE(files::writeFileAtomically(lesson + "/data/pages/1.html", std::string(1 << 20, 'p')));
  // The size once counted (a count made too soon after a change is made
  // again, until the file system's times tell changes apart).
  auto counted = [&](const std::string& path) -> std::optional<double> {
    for (int tries = 0; tries < 1000; ++tries) {
      bool told = false;
      if (auto size = fm().countedCourseSize(path, [&] { told = true; })) return size;
      if (!app_->loop().runUntil([&] { return told; }, testsupport::kRestLimit)) return std::nullopt;
    }
    return std::nullopt;
  };
  EXPECT_EQ(counted("C1"), std::optional<double>(1.0));
  EXPECT_EQ(counted("C1/sco_1"), std::optional<double>(1.0));
  EXPECT_EQ(fm().countedCourseSize("never"), std::optional<double>(0.0));
  {
    testsupport::HeldPool held(app_->ctx());
    ASSERT_TRUE(held.holding());
    EXPECT_EQ(fm().countedCourseSize("C1"), std::optional<double>(1.0)) << "counted again";
    // The lesson's voice comes.
    ASSERT_TRUE(files::writeFileAtomically(lesson + "/1.mp3", std::string(1 << 20, 'v')));
    EXPECT_EQ(fm().countedCourseSize("C1"), std::nullopt) << "a changed folder answered from its old count";
    EXPECT_EQ(fm().countedCourseSize("C1/sco_1"), std::nullopt);
  }
  EXPECT_EQ(counted("C1"), std::optional<double>(2.0));
  // An unpack over the earlier copy: the package's folder leaves its name,
  // a page is replaced deep inside it, and it comes back.
  const std::string away = lesson + "/" + files::stagingMark("unzip") + "Ab12Cd";
  ASSERT_EQ(::rename((lesson + "/data").c_str(), away.c_str()), 0);
  ASSERT_TRUE(files::writeFileAtomically(away + "/pages/1.html", std::string(3 << 20, 'p')));
  ASSERT_EQ(::rename(away.c_str(), (lesson + "/data").c_str()), 0);
  EXPECT_EQ(counted("C1"), std::optional<double>(4.0));
  EXPECT_EQ(counted("C1/sco_1"), std::optional<double>(4.0));
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "C1"), 4.0);
}

TEST_F(FileManagerTest, TheSafeDeleteRemovesOnlyBelowTheUserFolder) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string root = fm().QoDownloadPath();
  const std::string lesson = files::join(root, "course/C1/sco_1");
  ASSERT_TRUE(files::createDirectories(files::join(lesson, "data")));
  ASSERT_TRUE(files::writeFileAtomically(files::join(lesson, "data/x.xml"), "x"));
  // A file beside the user's folder, reachable with "..".
  const std::string outside = files::join(files::parentPath(root), "keep.txt");
  ASSERT_TRUE(files::writeFileAtomically(outside, "keep"));

  for (const char* refused : {"../keep.txt", "course/../../keep.txt", "/etc", "", "course//C1", "course/C1/.."})
    EXPECT_FALSE(fm().deleteBelowUserFolder(refused)) << refused;
  EXPECT_TRUE(files::exists(outside));
  EXPECT_TRUE(files::exists(lesson));

  EXPECT_TRUE(fm().deleteBelowUserFolder("course/C1/sco_1", true));
  EXPECT_TRUE(files::isDirectory(lesson));
  EXPECT_TRUE(files::listDirectory(lesson).empty());
  EXPECT_TRUE(fm().deleteBelowUserFolder("course/C1/sco_1"));
  EXPECT_FALSE(files::exists(lesson));
  EXPECT_TRUE(fm().deleteBelowUserFolder("course/C1/never"));
  EXPECT_TRUE(files::exists(outside));
}

TEST_F(FileManagerTest, ALinkPlantedInTheUserFolderIsNeverFollowed) {
  // Links at "course/<no>", "temporary/<no>" and "resource/<no>" leading to
  // a folder outside the home: deleting the lesson (the download list, the
  // chapter list, unelecting) and making its folders (downloads, notes
  // copies) never reach what they lead to.
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string root = fm().QoDownloadPath();
  testsupport::TempDir outside;
  ASSERT_TRUE(files::createDirectories(files::join(outside.path(), "sco01/data")));
  ASSERT_TRUE(files::writeFileAtomically(files::join(outside.path(), "sco01/1.mp4"), "someone else's"));
  const std::vector<std::string> before = {"1.mp4", "data"};
  for (const char* top : {"course", "temporary", "resource"}) {
    SCOPED_TRACE(top);
    const std::string course = std::string(top) + "/9001";
    std::filesystem::create_directory_symlink(outside.path(), files::join(root, course));
    EXPECT_FALSE(fm().deleteBelowUserFolder(course + "/sco01"));
    EXPECT_FALSE(fm().deleteBelowUserFolder(course + "/sco01", true));
    fm().deleteFolderPath(files::join(root, course + "/sco01/1.mp4"));
    EXPECT_FALSE(fm().createDirectory(course + "/sco02/data"));
    EXPECT_EQ(files::listDirectory(files::join(outside.path(), "sco01")), before);
    EXPECT_EQ(files::listDirectory(outside.path()), std::vector<std::string>{"sco01"});
    // The link is the user's own entry: the course's folder goes with it.
    EXPECT_TRUE(fm().deleteBelowUserFolder(course, true));
    EXPECT_FALSE(files::exists(files::join(root, course)));
    EXPECT_EQ(files::listDirectory(files::join(outside.path(), "sco01")), before);
  }
}

TEST_F(FileManagerTest, TheStorageFiguresCanBeSetForTests) {
  const auto real = fm().homeStorage();
  EXPECT_GT(real.total, 0);
  EXPECT_GT(real.free, 0);
  EXPECT_LE(real.free, real.total);
  fm().setStorageOverride(FileManager::Storage{64LL << 30, 3LL << 29});
  EXPECT_EQ(fm().homeStorage().total, 64LL << 30);
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(true, ""), 1.5);
  fm().setStorageOverride(std::nullopt);
  EXPECT_EQ(fm().homeStorage().total, real.total);
}

TEST_F(FileManagerTest, ALessonFolderIsMeasuredBelowItsCourse) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string lesson = files::join(fm().QoDownloadPath(), "course/C1/sco_1");
  ASSERT_TRUE(files::createDirectories(lesson));
  ASSERT_TRUE(files::writeFileAtomically(files::join(lesson, "1.mp4"), std::string(1 << 20, 'v')));
  EXPECT_NEAR(fm().getFreeStorage(false, "C1/sco_1"), 1.0, 0.01);
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "C1/../C1"), 0.0);
}

}  // namespace
