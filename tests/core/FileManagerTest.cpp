// The per-user folder tree under Documents.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "core/store/FileManager.h"
#include "core/store/UnpackQueue.h"
#include "platform/archive/Unzip.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/HeldPool.h"
#include "tests/support/Shell.h"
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

// The size once counted (a count made too soon after a change is made
// again, until the file system's times tell changes apart).
std::optional<double> countedSize(testsupport::TestApp& app, const std::string& path) {
  for (int tries = 0; tries < 1000; ++tries) {
    bool told = false;
    if (auto size = FileManager::sharedManager().countedCourseSize(path, [&] { told = true; })) return size;
    if (!app.loop().runUntil([&] { return told; }, testsupport::kRestLimit)) return std::nullopt;
  }
  return std::nullopt;
}

// A course's or lesson's size is counted on the background pool and kept
// until the client changes that course's folders (its stamp): answered at
// once with the pool held, whatever stands in the folder (the main loop
// never looks into it), and not once the client changed it: a delete, an
// unpack replacing the package's files. A change made outside the client
// moves no stamp: the pool looks at the folder again after the answer and,
// finding it changed, tells the caller, whose next look counts it again.
TEST_F(FileManagerTest, ASizeIsKeptUntilTheClientChangesTheCourseAndTheMainLoopNeverLooksIntoIt) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string lesson = files::join(fm().QoDownloadPath(), "course/C1/sco_1");
  ASSERT_TRUE(files::createDirectories(lesson + "/data/pages"));
  ASSERT_TRUE(files::writeFileAtomically(lesson + "/data/pages/1.html", std::string(1 << 20, 'p')));
  ASSERT_TRUE(files::createDirectories(files::join(fm().QoDownloadPath(), "course/C2/sco_1")));
  ASSERT_TRUE(files::writeFileAtomically(files::join(fm().QoDownloadPath(), "course/C2/sco_1/1.mp3"),
                                         std::string(1 << 20, 'v')));
  EXPECT_EQ(countedSize(*app_, "C1"), std::optional<double>(1.0));
  EXPECT_EQ(countedSize(*app_, "C1/sco_1"), std::optional<double>(1.0));
  EXPECT_EQ(countedSize(*app_, "C2"), std::optional<double>(1.0));
  EXPECT_EQ(fm().countedCourseSize("never"), std::optional<double>(0.0));

  bool told = false;
  {
    testsupport::HeldPool held(app_->ctx());
    ASSERT_TRUE(held.holding());
    // The lesson's voice put in place outside the client.
    ASSERT_TRUE(files::writeFileAtomically(lesson + "/1.mp3", std::string(1 << 20, 'v')));
    EXPECT_EQ(fm().countedCourseSize("C1", [&] { told = true; }), std::optional<double>(1.0))
        << "the main loop looked into the folder";
    EXPECT_FALSE(told);
  }
  ASSERT_TRUE(app_->loop().runUntil([&] { return told; }, testsupport::kRestLimit)) << "the change went unseen";
  EXPECT_EQ(countedSize(*app_, "C1"), std::optional<double>(2.0));
  EXPECT_EQ(countedSize(*app_, "C1/sco_1"), std::optional<double>(2.0));
  // Looked at again and found as counted: nobody is told.
  told = false;
  EXPECT_EQ(fm().countedCourseSize("C1", [&] { told = true; }), std::optional<double>(2.0));
  app_->ctx().pool().waitIdle();
  app_->loop().runFor(0.1);
  EXPECT_FALSE(told);

  {
    testsupport::HeldPool held(app_->ctx());
    ASSERT_TRUE(held.holding());
    // The client's own change: no count of that course answers any more,
    // another course's still does.
    EXPECT_TRUE(fm().deleteBelowUserFolder("course/C1/sco_1/1.mp3"));
    EXPECT_EQ(fm().countedCourseSize("C1"), std::nullopt);
    EXPECT_EQ(fm().countedCourseSize("C1/sco_1"), std::nullopt);
    EXPECT_EQ(fm().countedCourseSize("C2"), std::optional<double>(1.0));
  }
  EXPECT_EQ(countedSize(*app_, "C1"), std::optional<double>(1.0));

  // An unpack over the earlier copy replaces a page deep inside the
  // package's folder.
  const std::string zip = files::join(app_->home(), "newer.zip");
  int status = -1;
  testsupport::runCommand("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip +
                              "', 'w'); z.writestr('pages/1.html', 'p' * (3 << 20)); z.close()\"",
                          &status);
  ASSERT_EQ(status, 0);
  bool unpacked = false;
  UnpackQueue::shared().unpack(zip, lesson + "/data", [&](const archive::UnzipResult& r) {
    EXPECT_TRUE(r.ok()) << r.message;
    unpacked = true;
  });
  EXPECT_EQ(fm().countedCourseSize("C1"), std::nullopt) << "answered while the package unpacks";
  ASSERT_TRUE(app_->loop().runUntil([&] { return unpacked; }, testsupport::kRestLimit));
  EXPECT_EQ(countedSize(*app_, "C1"), std::optional<double>(3.0));
  EXPECT_EQ(countedSize(*app_, "C1/sco_1"), std::optional<double>(3.0));
  EXPECT_DOUBLE_EQ(fm().getFreeStorage(false, "C1"), 3.0);
}

// A lesson whose folder a server named with what looks like a working
// name's mark: nothing of it is taken for a leftover of an earlier run, at
// the next start as in this one; its files count in its size.
TEST_F(FileManagerTest, ALessonNamedLikeAWorkingNameIsNeverSwept) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string root = fm().QoDownloadPath();
  const std::string folder = "sco02.part-0123456789ab-x";
  for (const std::string& file : {"course/C1/" + folder + "/1.pdf", "resource/C1/" + folder + "/1.pdf"}) {
    ASSERT_TRUE(files::createDirectories(files::parentPath(files::join(root, file))));
    ASSERT_TRUE(files::writeFileAtomically(files::join(root, file), std::string(1 << 20, 'n')));
  }
  // The next start on the same home.
  app_->restart();
  ASSERT_TRUE(fm().createAllDirectory("5"));
  app_->ctx().pool().waitIdle();
  EXPECT_TRUE(files::isFile(files::join(root, "course/C1/" + folder + "/1.pdf")));
  EXPECT_TRUE(files::isFile(files::join(root, "resource/C1/" + folder + "/1.pdf"))) << "the notes were swept";
  EXPECT_EQ(countedSize(*app_, "C1/" + folder), std::optional<double>(1.0));
}

// Removal holders planted where no removal of the client puts one (the
// home's top, whose note names "Documents", the folder of every member; a
// member's own folder) or whose note names what no removal reaches (not a
// lesson's package): the next start removes each holder with what it
// holds, and nothing of a member's.
TEST_F(FileManagerTest, AHolderPlantedWhereNoRemovalPutsOneTakesNothingOfAMembers) {
  ASSERT_TRUE(fm().createAllDirectory("5"));
  const std::string root = fm().QoDownloadPath();
  const std::vector<std::string> kept = {"course/1002/sco01/data/data.xml", "course/1002/sco01/1.mp3",
                                         "resource/1002/sco01/1.pdf", "json/login.json"};
  for (const std::string& file : kept) {
    ASSERT_TRUE(files::createDirectories(files::parentPath(files::join(root, file))));
    ASSERT_TRUE(files::writeFileAtomically(files::join(root, file), "the member's"));
  }
  // Another run's mark: this run's with its first digit changed.
  std::string gone = files::stagingMark("removed");
  const size_t digit = std::string(".removed-").size();
  gone[digit] = gone[digit] == '0' ? '1' : '0';
  const std::vector<std::pair<std::string, std::string>> planted = {
      {files::join(app_->home(), ".Documents" + gone + "Ab12Cd"), "whole\nDocuments\n.\n5/course/1002/sco01/data\n"},
      {files::join(root, ".json" + gone + "Ab12Cd"), "whole\njson\n.\n"},
      {files::join(root, "course/.1002" + gone + "Ab12Cd"), "keep\n1002\nsco01\n"},
      {files::join(root, "course/1002/.sco01" + gone + "Ab12Cd"), "whole\nsco01\n.\n"},
  };
  for (const auto& [holder, note] : planted) {
    ASSERT_TRUE(files::createDirectories(holder + "/0"));
    ASSERT_TRUE(files::writeFileAtomically(holder + "/note", note));
    ASSERT_TRUE(files::writeFileAtomically(holder + "/0/x", "what it holds"));
  }

  app_->restart();
  ASSERT_TRUE(fm().createAllDirectory("5"));
  app_->ctx().pool().waitIdle();
  for (const std::string& file : kept)
    EXPECT_EQ(files::readFile(files::join(root, file)), std::optional<std::string>("the member's")) << file;
  for (const auto& [holder, note] : planted) EXPECT_FALSE(files::exists(holder)) << holder;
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
