// The download engine against the sample server's lesson files: what each
// end of a request does to the lesson, its row, its button, the list, the
// notifications and the next waiting lesson; resuming a cut file; stopping
// by lesson key and by course; the network rules of the waiting start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "SampleServer.h"
#include "core/util/ShowManager.h"
#include "platform/base/Files.h"
#include "platform/ui/StatusOverlayView.h"
#include "core/model/Course.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/UnpackQueue.h"
#include "platform/base/Log.h"
#include "platform/net/HttpClient.h"
#include "study/download/CircularProgressView.h"
#include "study/download/LessonDownloads.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/HeldPool.h"
#include "tests/support/HomeOnSmallDisk.h"

namespace {

using downloadtest::CourseSpec;
using downloadtest::DownloadTest;

std::string contents(const std::string& path) { return base::files::readFile(path).value_or(""); }

// Every file below the folder, relative names.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& name : base::files::listDirectory(folder)) {
    std::string path = base::files::join(folder, name);
    if (base::files::isDirectory(path)) {
      for (const auto& inner : filesBelow(path)) out.push_back(name + "/" + inner);
    } else {
      out.push_back(name);
    }
  }
  return out;
}

struct EngineCase {
  const char* name;
  const CourseSpec* course;
  const char* folder;
  bool package;            // started with its package, else with its file
  const char* failRoute;   // a route made to fail ("" none)
  int failStatus;          // answer this status there (0: none)
  long dropAfter;          // or cut the body after so many bytes (-1: none)
  int status;              // lesson, row and button afterwards
  bool progressKept;       // row progress: the job's last report (else 0 or 1.0 as the status says)
  const char* file;        // the lesson file that must be in place ("" none)
};

class EngineStateTest : public DownloadTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineStateTest, AnEndOfARequestMovesTheLessonAndStartsTheNextWaitingOne) {
  const EngineCase& c = GetParam();
  addCourse(*c.course);
  addCourse(downloadtest::kDocument);
  const std::string key = std::to_string(c.course->id) + "_" + c.folder;
  if (c.failRoute[0]) {
    sample::Control control;
    control.status = c.failStatus;
    control.dropAfterBytes = c.dropAfter;
    server().setControl(c.failRoute, control);
  }
  auto job = queue(key, c.package ? 1 : 3);
  ASSERT_TRUE(job);
  auto next = queue("1003_sco02", 2);
  ASSERT_TRUE(next);
  auto button = bindButton(job);

  if (c.package)
    hub().downloadDataPackage(job);
  else
    hub().downloadResource(job);
  EXPECT_GE(posted["startDownload"], 1);
  ASSERT_TRUE(waitForRow(key, c.status)) << "row " << row(key).status;
  ASSERT_TRUE(waitForRow("1003_sco02", 4)) << "the waiting lesson did not follow";

  EXPECT_EQ(job->imsmanifest->status, c.status);
  EXPECT_EQ(button->status(), c.status);
  EXPECT_FALSE(hub().downloadWithKey(key)) << "the job stays listed";
  EXPECT_GE(posted["downloadFinished"], 2);  // this lesson's end, then the next one's
  const auto r = row(key);
  if (c.status == 4) {
    EXPECT_FLOAT_EQ(r.progress, 1.0f);
  } else if (c.progressKept) {
    EXPECT_FLOAT_EQ(r.progress, job->progressdl);
    EXPECT_FLOAT_EQ(button->progress(), job->progressdl);
  } else {
    EXPECT_FLOAT_EQ(r.progress, 0.0f);
    EXPECT_FLOAT_EQ(job->imsmanifest->progress, 0.0f);
  }
  const std::string lessonDir = "course/" + std::string(c.course->number) + "/" + c.folder;
  if (c.file[0]) {
    EXPECT_EQ(contents(userFile(lessonDir + "/" + c.file)), contents(serverFile(std::string(c.course->number) + "/" +
                                                                               c.folder + "/" + c.file)));
  }
  if (c.status == 6) {
    // Never an error page or a half file in place of the lesson's file, no
    // archive left for the next attempt, nothing unpacked.
    EXPECT_FALSE(base::files::exists(job->resourcepath));
    EXPECT_FALSE(base::files::exists(job->datapath));
    EXPECT_TRUE(filesBelow(userFile(lessonDir + "/data")).empty());
  }
  // Nothing ever lands outside the user's lesson folders.
  EXPECT_FALSE(base::files::exists(userFile("escaped.txt")));
  EXPECT_FALSE(base::files::exists(userFile("course/escaped.txt")));
  EXPECT_FALSE(base::files::exists(base::files::join(app().home(), "escaped.txt")));
}

const EngineCase kEngineCases[] = {
    {"VideoFileIn", &downloadtest::kVideo, "sco01", false, "", 0, -1, 4, false, "1.mp4"},
    {"TypeSixIsAVideo", &downloadtest::kTypeSix, "sco02", false, "", 0, -1, 4, false, "1.mp4"},
    {"DocumentIn", &downloadtest::kDocument, "sco01", false, "", 0, -1, 4, false, "1.pdf"},
    {"PackageThenVoice", &downloadtest::kThreeScreen, "sco01", true, "", 0, -1, 4, false, "1.mp3"},
    {"FileAnswers404", &downloadtest::kVideo, "sco05", false, "", 0, -1, 6, true, ""},
    {"FileAnswers500", &downloadtest::kVideo, "sco03", false, "/course/1001/sco03/", 500, -1, 6, true, ""},
    {"FileCut", &downloadtest::kVideo, "sco04", false, "/course/1001/sco04/", 0, 20000, 6, true, ""},
    {"PackageAnswers404", &downloadtest::kThreeScreen, "sco02", true, "/course/1002/sco02/data.zip", 404, -1, 6,
     false, ""},
    {"PackageCut", &downloadtest::kThreeScreen, "sco03", true, "/course/1002/sco03/data.zip", 0, 600, 6, false, ""},
    {"HostilePackage", &downloadtest::kThreeScreen, "sco04", true, "", 0, -1, 6, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Ends, EngineStateTest, ::testing::ValuesIn(kEngineCases),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return info.param.name; });

TEST_F(DownloadTest, AnUnpackedPackageLeavesItsFilesInTheDataFolderAndNoArchive) {
  addCourse(downloadtest::kThreeScreen);
  auto job = queue("1002_sco01", 1);
  ASSERT_TRUE(job);
  hub().downloadDataPackage(job);
  ASSERT_TRUE(waitForRow("1002_sco01", 4));
  auto names = filesBelow(userFile("course/1002/sco01/data"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"caption.srt", "course.xml", "data.xml", "goals.html", "intro.html", "slides.pdf"}));
  EXPECT_FALSE(base::files::exists(job->datapath));
  EXPECT_EQ(fileRequests("1002/sco01/data.zip"), 1u);
  EXPECT_EQ(fileRequests("1002/sco01/1.mp3"), 1u);
  EXPECT_EQ(base::UserDefaults::standard().integerForKey("download_10001"), 2);
}

TEST_F(DownloadTest, AFileCutPartWayIsContinuedFromItsPartialFileAndEndsByteIdentical) {
  addCourse(downloadtest::kVideo);
  sample::Control cut;
  cut.dropAfterBytes = 50000;
  server().setControl("/course/1001/sco02/", cut);
  auto job = queue("1001_sco02", 3);
  ASSERT_TRUE(job);
  job->imsmanifest->setFilename("1_H.mp4");
  ASSERT_TRUE(job->setImsmanifest(job->imsmanifest));
  hub().downloadResource(job);
  ASSERT_TRUE(waitForRow("1001_sco02", 6));
  const std::string partial = userFile("temporary/1001/sco02/1_H.mp4");
  EXPECT_EQ(base::files::fileSize(partial), 50000);
  EXPECT_FALSE(base::files::exists(job->resourcepath));

  server().clearControls();
  server().clearRequests();
  auto again = queue("1001_sco02", 3, job->progressdl);
  ASSERT_TRUE(again);
  again->imsmanifest->setFilename("1_H.mp4");
  ASSERT_TRUE(again->setImsmanifest(again->imsmanifest));
  hub().downloadResource(again);
  ASSERT_TRUE(waitForRow("1001_sco02", 4));
  auto requests = server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers["range"], "bytes=50000-");
  EXPECT_EQ(contents(again->resourcepath), contents(serverFile("1001/sco02/1_H.mp4")));
  EXPECT_FALSE(base::files::exists(partial));
}

TEST_F(DownloadTest, ALinkPlantedOnALessonsWayIsNeverWrittenThrough) {
  // A link at "course/<no>" or "temporary/<no>" leading outside the home:
  // the lesson fails without a request, and nothing where it leads is
  // written or removed.
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kThreeScreen);
  struct Case {
    const char* link;
    const char* key;
    bool package;
  };
  for (const Case& c : {Case{"course/1001", "1001_sco01", false}, Case{"temporary/1001", "1001_sco02", false},
                        Case{"course/1002", "1002_sco01", true}, Case{"temporary/1002", "1002_sco02", true}}) {
    SCOPED_TRACE(c.link);
    testsupport::TempDir outside;
    // What the link leads to holds files of the lesson's names.
    const std::string folder = std::string(c.key).substr(5);
    for (const char* name : {"data.zip", "1.mp4", "1.mp3"})
      ASSERT_TRUE(base::files::createDirectories(outside.path() + "/" + folder) &&
                  base::files::writeFileAtomically(outside.path() + "/" + folder + "/" + name, "someone else's"));
    const auto planted = filesBelow(outside.path());
    ASSERT_TRUE(base::files::removeAll(userFile(c.link)));  // made by an earlier case
    std::filesystem::create_directory_symlink(outside.path(), userFile(c.link));
    server().clearRequests();
    auto job = queue(c.key, c.package ? 1 : 3);
    ASSERT_TRUE(job);
    if (c.package)
      hub().downloadDataPackage(job);
    else
      hub().downloadResource(job);
    ASSERT_TRUE(waitForRow(c.key, 6));
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(filesBelow(outside.path()), planted);
    for (const auto& name : planted) EXPECT_EQ(contents(outside.path() + "/" + name), "someone else's") << name;
    ASSERT_TRUE(base::files::removeAll(userFile(c.link)));
  }
}

TEST_F(DownloadTest, StoppingALessonMatchesItsWholeKeyAndStoppingACourseEmptiesItsJobs) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kThreeScreen);
  slowFiles(4000);  // both queues hold a request while the test looks
  auto video = queue("1001_sco01", 3);
  auto package = queue("1002_sco01", 1);
  auto waiting = queue("1001_sco02", 2);
  ASSERT_TRUE(video && package && waiting);
  hub().downloadDataPackage(package);
  EXPECT_EQ(hub().getCurrentOperationCount(), 0) << "a package is not counted";
  EXPECT_EQ(hub().getAllOperationCount(), 1);
  hub().downloadResource(video);
  EXPECT_EQ(hub().getCurrentOperationCount(), 1);

  // Same identifierref, other course: the package goes on.
  hub().stopDownload(0, "1001_sco01");
  EXPECT_EQ(hub().getCurrentOperationCount(), 0);
  EXPECT_EQ(hub().getAllOperationCount(), 1);
  EXPECT_EQ(hub().downloadCourseList.size(), 3u) << "kind 0 leaves the list alone";
  hub().stopDownload(2, "1002");
  EXPECT_EQ(hub().getAllOperationCount(), 1);
  hub().stopDownload(1, "1001");
  EXPECT_EQ(hub().getAllOperationCount(), 1);
  ASSERT_EQ(hub().downloadCourseList.size(), 1u);
  EXPECT_EQ(hub().downloadCourseList[0]->ID, "1002_sco01");
  hub().stopDownload(1, "1002");
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_TRUE(hub().downloadCourseList.empty());

  // Cancelled requests report nothing: rows stay as they were.
  app().loop().runFor(1.0);
  EXPECT_EQ(row("1001_sco01").status, 3);
  EXPECT_EQ(row("1002_sco01").status, 1);
  EXPECT_EQ(posted["downloadFinished"], 0);
}

TEST_F(DownloadTest, LogoutCancelsBothQueuesAndNothingReportsAfterwards) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kThreeScreen);
  slowFiles(4000);
  auto video = queue("1001_sco01", 3);
  auto package = queue("1002_sco01", 1);
  ASSERT_TRUE(video && package);
  auto button = bindButton(video);
  hub().downloadDataPackage(package);
  hub().downloadResource(video);
  ASSERT_EQ(hub().getAllOperationCount(), 2);
  ASSERT_TRUE(app().loop().runUntil([&] { return video->progressdl > 0; }, 10.0));
  const float progress = video->progressdl;
  posted.clear();

  hub().doLogOut();
  EXPECT_EQ(hub().getAllOperationCount(), 0) << "both queues are empty";
  EXPECT_TRUE(hub().downloadCourseList.empty());
  // Nothing of either request comes back: no progress, no end, no failure.
  // Both transfers stop; what they had sent the main loop runs and is dropped.
  ASSERT_TRUE(app().loop().runUntil([] { return net::HttpClient::shared().activeTransfers() == 0; }, 20.0));
  app().loop().runFor(1.0);
  EXPECT_EQ(posted["downloadFinished"], 0);
  EXPECT_EQ(posted["startDownload"], 0);
  EXPECT_EQ(row("1001_sco01").status, 3);
  EXPECT_EQ(row("1002_sco01").status, 1);
  EXPECT_FLOAT_EQ(video->progressdl, progress);
  EXPECT_EQ(button->status(), 3);
}

// Lessons cut short while they downloaded (rows still 3 and 1, nothing
// behind them, as a sign-out or the end of a run leaves them) read as
// waiting and are taken up in their turn, before and beside queued ones.
TEST_F(DownloadTest, LessonsCutShortReadAsWaitingAndTheWaitingStartTakesThemUp) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kThreeScreen);
  ASSERT_TRUE(queue("1001_sco01", 3, 0.4f));
  ASSERT_TRUE(queue("1001_sco02", 2));
  ASSERT_TRUE(queue("1002_sco01", 1));
  for (const char* key : {"1001_sco01", "1002_sco01"}) {
    auto lesson = std::make_shared<ImsmanifestXML>();
    lesson->status = row(key).status;
    LessonDownloads::showEngineState(*lesson, key);
    EXPECT_EQ(lesson->status, 2) << key << " reads as downloading with nothing behind it";
    EXPECT_EQ(LessonDownloads::statusText(*lesson, key), "等待中") << key;
  }
  hub().startDownloadFromWaiting();
  EXPECT_TRUE(hub().isDownloading("1001_sco01")) << "the first listed goes first";
  for (const char* key : {"1001_sco01", "1001_sco02", "1002_sco01"}) EXPECT_TRUE(waitForRow(key, 4)) << key;
  EXPECT_TRUE(base::files::isFile(userFile("course/1002/sco01/data/data.xml")));
}

TEST_F(DownloadTest, TheWaitingStartNeedsIdleQueuesAndANetworkDownloadsMayUse) {
  addCourse(downloadtest::kDocument);
  auto first = queue("1003_sco01", 2);
  auto second = queue("1003_sco02", 2);
  ASSERT_TRUE(first && second);

  offline();
  hub().startDownloadFromWaiting();
  cellular();
  hub().startDownloadFromWaiting();
  EXPECT_EQ(hub().getAllOperationCount(), 0) << "cellular without consent starts nothing";
  EXPECT_EQ(posted["startDownload"], 0);

  consent(true);
  slowFiles(1000);
  hub().startDownloadFromWaiting();
  EXPECT_EQ(hub().getCurrentOperationCount(), 1) << "a waiting PDF lesson starts as a file";
  hub().startDownloadFromWaiting();
  EXPECT_EQ(hub().getCurrentOperationCount(), 1) << "one at a time";
  server().clearControls();
  ASSERT_TRUE(waitForRow("1003_sco02", 4)) << "the second follows the first";
  EXPECT_EQ(row("1003_sco01").status, 4);
}

TEST_F(DownloadTest, ALessonIsRestartedByWhatItStillLacks) {
  addCourse(downloadtest::kThreeScreen);
  // The package is unpacked already: only the voice is fetched.
  ASSERT_TRUE(base::files::createDirectories(userFile("course/1002/sco02/data")));
  ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/1002/sco02/data/data.xml"), "<data/>"));
  auto job = queue("1002_sco02", 2);
  ASSERT_TRUE(job);
  EXPECT_FALSE(DataManager::lessonLacksPackage(*job));
  hub().startDownloadFromWaiting();
  ASSERT_TRUE(waitForRow("1002_sco02", 4));
  EXPECT_EQ(fileRequests("1002/sco02/data.zip"), 0u);
  EXPECT_EQ(fileRequests("1002/sco02/1.mp3"), 1u);

  // An empty data folder is a package still to fetch.
  ASSERT_TRUE(base::files::createDirectories(userFile("course/1002/sco03/data")));
  auto other = queue("1002_sco03", 2);
  ASSERT_TRUE(other);
  EXPECT_TRUE(DataManager::lessonLacksPackage(*other));
  hub().startDownloadFromWaiting();
  ASSERT_TRUE(waitForRow("1002_sco03", 4));
  EXPECT_EQ(fileRequests("1002/sco03/data.zip"), 1u);
}

TEST_F(DownloadTest, AFileStartWithoutANetworkOnlySaysSo) {
  addCourse(downloadtest::kVideo);
  auto job = queue("1001_sco01", 2);
  ASSERT_TRUE(job);
  offline();
  hub().downloadResource(job);
  EXPECT_EQ(posted["startDownload"], 0);
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_EQ(row("1001_sco01").status, 2);
  ASSERT_TRUE(ShowManager::sharedManager().hud);
  EXPECT_EQ(ShowManager::sharedManager().hud->labelText, "网络连接失败! ");
}

TEST_F(DownloadTest, PausingEverythingLeavesNoLessonDownloadingWithoutARequest) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kDocument);
  slowFiles(20000);
  auto running = queue("1001_sco01", 3);
  auto waiting = queue("1003_sco01", 2);
  ASSERT_TRUE(running && waiting);
  auto button = bindButton(running);
  hub().downloadResource(running);
  ASSERT_TRUE(app().loop().runUntil([&] { return running->progressdl > 0; }, 10.0));
  hub().pauseAllDownloads();
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_TRUE(hub().downloadCourseList.empty());
  EXPECT_EQ(row("1001_sco01").status, 6);
  EXPECT_FLOAT_EQ(row("1001_sco01").progress, running->progressdl);
  EXPECT_EQ(button->status(), 6);
  EXPECT_EQ(row("1003_sco01").status, 2) << "a lesson that only waited keeps waiting";
}

// The unpack runs on the background pool, held here so that everything
// pauses while the package is known to be still unpacking.
TEST_F(DownloadTest, APackageUnpackingWhenEverythingPausesEndsUnpackedButPausedAndNothingFollowsIt) {
  addCourse(downloadtest::kThreeScreen);
  auto job = queue("1002_sco01", 1);
  ASSERT_TRUE(job);
  auto button = bindButton(job);
  const std::string lesson = userFile("course/1002/sco01");
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(fetchPackageUntilUnpacking(job));
    hub().pauseAllDownloads();
    EXPECT_EQ(row("1002_sco01").status, 6) << "the lesson reads as downloading with nothing behind it";
    EXPECT_EQ(button->status(), 6);
  }
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(base::files::isFile(lesson + "/data/data.xml"));
  EXPECT_FALSE(base::files::exists(job->datapath));
  EXPECT_EQ(row("1002_sco01").status, 6);
  EXPECT_EQ(fileRequests("1002/sco01/1.mp3"), 0u) << "the paused lesson went on with its voice";
  EXPECT_FALSE(hub().downloadFailure("1002_sco01"));
}

// A lesson paused while its package unpacks has left the list, but the
// engine is still busy with it: a tap that takes it up again, or starts
// another lesson, waits for the unpack rather than setting a second
// download going beside it (the package fetched again while the first copy
// unpacks, then the media file asked for twice).
TEST_F(DownloadTest, ALessonTakenUpAgainWhileItsPausedPackageUnpacksWaitsForTheUnpackAndGoesOnOnce) {
  addCourse(downloadtest::kThreeScreen);
  auto job = queue("1002_sco01", 1);
  ASSERT_TRUE(job);
  const std::string lesson = userFile("course/1002/sco01");
  const Course course = downloadtest::courseOf(downloadtest::kThreeScreen);
  ImsmanifestXML first = downloadtest::lessonIn("sco01"), second = downloadtest::lessonIn("sco02");
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(fetchPackageUntilUnpacking(job));
    first.status = 3;
    LessonDownloads::pause(first, "1002_sco01");
    ASSERT_EQ(row("1002_sco01").status, 6);
    ASSERT_TRUE(LessonDownloads::queue(course, first, nullptr));
    ASSERT_TRUE(LessonDownloads::queue(course, second, nullptr));
    EXPECT_EQ(row("1002_sco01").status, 2) << "taken up beside its own unpack";
    EXPECT_EQ(row("1002_sco02").status, 2) << "started beside another lesson's unpack";
    EXPECT_FALSE(hub().isDownloading("1002_sco02"));
  }
  ASSERT_TRUE(waitForRow("1002_sco02", 4)) << row("1002_sco01").status << " " << row("1002_sco02").status;
  EXPECT_EQ(row("1002_sco01").status, 4);
  EXPECT_EQ(fileRequests("1002/sco01/data.zip"), 1u);
  EXPECT_EQ(fileRequests("1002/sco01/1.mp3"), 1u);
  EXPECT_EQ(fileRequests("1002/sco02/data.zip"), 1u);
  EXPECT_TRUE(base::files::isFile(lesson + "/data/data.xml"));
}

// A lesson deleted while its package unpacks (as the download list deletes
// it) and started again at once, handed over to the engine: its new
// archive lands at the archive's name before the first unpack has even
// begun. That unpack took its own archive under a working name: it finds
// it gone with the delete, its clean-up touches nothing of the new one's,
// and the lesson ends downloaded once its own unpack has ended, each
// package fetched once.
TEST_F(DownloadTest, ALessonDeletedWhileItUnpacksAndStartedAgainAtOnceEndsDownloadedByItsOwnUnpack) {
  addCourse(downloadtest::kThreeScreen);
  const std::string key = "1002_sco01";
  auto job = queue(key, 1);
  ASSERT_TRUE(job);
  const std::string lesson = userFile("course/1002/sco01");
  std::shared_ptr<Download> again;
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(fetchPackageUntilUnpacking(job));
    hub().stopDownload(0, key);
    hub().removeDownloadWithKey(key);
    ASSERT_TRUE(DownloadCourseDao::sharedInstance().deleteLesson(key));
    EXPECT_TRUE(FileManager::sharedManager().deleteBelowUserFolder("course/1002/sco01"));
    EXPECT_TRUE(FileManager::sharedManager().deleteBelowUserFolder("temporary/1002/sco01"));
    again = queue(key, 1);
    ASSERT_TRUE(again);
    ASSERT_TRUE(hub().startDownloadJob(again));
    // Its package is in, its unpack waiting behind the first one.
    ASSERT_TRUE(app().loop().runUntil([&] { return posted["initDwonloadStatus"] >= 2; }, 20.0));
    EXPECT_EQ(fileRequests("1002/sco01/data.zip"), 2u);
  }
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(row(key).status, 4) << row(key).reason;
  EXPECT_FALSE(hub().downloadFailure(key));
  EXPECT_TRUE(base::files::isFile(lesson + "/data/data.xml"));
  EXPECT_TRUE(base::files::isFile(lesson + "/1.mp3"));
  EXPECT_EQ(fileRequests("1002/sco01/data.zip"), 2u);
  EXPECT_EQ(fileRequests("1002/sco01/1.mp3"), 1u);
  app().ctx().pool().waitIdle();
  EXPECT_EQ(base::files::listDirectory(lesson), (std::vector<std::string>{"1.mp3", "data"}));
}

// A lesson cancelled while its package unpacks, and the package then
// refused: the lesson gets no failure (it has no row), the archive goes,
// the refusal is kept so that the package is not fetched again in the run,
// and the next waiting lesson starts rather than the engine standing still.
TEST_F(DownloadTest, ARefusedPackageOfALessonCancelledWhileItUnpackedIsKeptAsRefusedAndTheNextLessonStarts) {
  addCourse(downloadtest::kThreeScreen);  // its fourth lesson's package is hostile
  auto job = queue("1002_sco04", 1);
  ASSERT_TRUE(job);
  queue("1002_sco02", 2);
  const std::string lesson = userFile("course/1002/sco04");
  ImsmanifestXML cancelled = downloadtest::lessonIn("sco04");
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(fetchPackageUntilUnpacking(job));
    cancelled.status = 1;
    LessonDownloads::cancel(cancelled, "1002_sco04");
    EXPECT_EQ(row("1002_sco02").status, 2) << "started beside the unpack";
  }
  ASSERT_TRUE(waitForRow("1002_sco02", 4)) << "the waiting lesson did not follow";
  EXPECT_EQ(row("1002_sco04").status, -1);
  EXPECT_FALSE(hub().downloadFailure("1002_sco04"));
  EXPECT_FALSE(base::files::exists(job->datapath));
  ASSERT_TRUE(hub().packageRefusal("1002/sco04"));
  EXPECT_EQ(*hub().packageRefusal("1002/sco04"), DataManager::kPackageRefusedText);
  ImsmanifestXML again = downloadtest::lessonIn("sco04");
  EXPECT_FALSE(LessonDownloads::queue(downloadtest::courseOf(downloadtest::kThreeScreen), again, nullptr));
  EXPECT_EQ(fileRequests("1002/sco04/data.zip"), 1u);
}

// Signed out while a package unpacks, and another member signed in who
// downloads the same lesson: the unpack was the first member's, in the
// first member's folder, so the second one's lesson fetches its own
// package rather than reading as downloaded without one.
TEST_F(DownloadTest, AnotherMembersLessonOfTheKeyUnpackingAtSignOutFetchesItsOwnPackage) {
  const std::string firstFolder = userFolder();
  ASSERT_TRUE(signOutWhileUnpacking(downloadtest::kThreeScreen, "1002_sco01"));
  ASSERT_TRUE(waitForRow("1002_sco01", 4));
  EXPECT_TRUE(base::files::isFile(firstFolder + "/course/1002/sco01/data/data.xml"));
  EXPECT_TRUE(base::files::isFile(userFile("course/1002/sco01/data/data.xml"))) << "downloaded without its package";
  EXPECT_EQ(fileRequests("1002/sco01/data.zip"), 2u);
}

// The same with the first member's unpack failing: the failure was the
// first member's alone. The second member's lesson fetches its own package
// rather than ending with the first one's reason, and the first member's
// archive goes.
class DownloadOnSmallDiskTest : public testsupport::HomeOnSmallDisk<DownloadTest> {};

TEST_F(DownloadOnSmallDiskTest, AnotherMembersLessonOfTheKeyFetchesItsOwnPackageWhenTheUnpackAtSignOutFails) {
  // The disk full for the unpack, and room again before the second
  // member's package comes.
  const std::string key = "1002_sco01";
  std::optional<testsupport::HeldAnswer> secondPackage;
  auto first = signOutWhileUnpacking(downloadtest::kThreeScreen, key, [&] {
    secondPackage.emplace(server(), "/course/1002/sco01/data.zip");
    ASSERT_TRUE(disk.fill());
  });
  ASSERT_TRUE(first);
  const std::string firstLesson = base::files::parentPath(first->datapath);
  ASSERT_TRUE(app().loop().runUntil([&] { return !UnpackQueue::shared().busy(firstLesson); }, 20.0));
  disk.unfill();
  secondPackage->release();
  ASSERT_TRUE(app().loop().runUntil([&] { return row(key).status == 4 || hub().downloadFailure(key); }, 20.0));
  EXPECT_FALSE(hub().downloadFailure(key)) << "ended with the first member's failure";
  EXPECT_EQ(row(key).status, 4);
  EXPECT_TRUE(base::files::isFile(userFile("course/1002/sco01/data/data.xml")));
  EXPECT_EQ(fileRequests("1002/sco01/data.zip"), 2u);
  EXPECT_FALSE(base::files::exists(first->datapath)) << "the first member's archive was left";
  EXPECT_FALSE(base::files::exists(firstLesson + "/data/data.xml"));
}

TEST_F(DownloadTest, AnotherMembersLessonOfTheKeyWhosePackageWasRefusedAtSignOutIsRefusedByItsOwnFetch) {
  const std::string key = "1002_sco04";  // its package is hostile
  auto first = signOutWhileUnpacking(downloadtest::kThreeScreen, key);
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitForRow(key, 6));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(fileRequests("1002/sco04/data.zip"), 2u) << "ended with the first member's refusal";
  const auto* failure = hub().downloadFailure(key);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->refused);
  EXPECT_EQ(failure->reason, DataManager::kPackageRefusedText);
  EXPECT_FALSE(base::files::exists(first->datapath)) << "the first member's archive was left";
  EXPECT_FALSE(base::files::exists(userFile("course/1002/sco04/data.zip")));
  ASSERT_TRUE(hub().packageRefusal("1002/sco04"));
}

TEST_F(DownloadTest, ALessonWhoseNamesCannotBePathsGetsNoRowAShortMessageAndOneLogLine) {
  Course course;
  course.courseID = 1001;
  course.courseNO = "1001";
  course.coursewareType = 1;
  const std::string tooLong(256, 'n');
  struct Case {
    const char* what;
    std::string folder;
    std::string file;  // "" the usual "1.mp4"
  };
  const Case cases[] = {
      {"folder ..", "..", ""},
      {"empty folder", "", ""},
      {"folder with a backslash", "sco\\01", ""},
      {"folder over 255 bytes", tooLong, ""},
      {"file ..", "sco01", ".."},
      {"file with a backslash", "sco01", "v\\1.mp4"},
      {"file over 255 bytes", "sco01", tooLong + ".mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImsmanifestXML lesson;
    lesson.identifierref = "bad";
    lesson.resource = c.folder + "/index.html";
    if (!c.file.empty()) lesson.setFilename(c.file);
    ShowManager::sharedManager().dismiss();
    app().loop().runFor(1.0);
    base::log::Capture log;
    EXPECT_FALSE(LessonDownloads::queue(course, lesson, nullptr));
    EXPECT_EQ(row("1001_bad").status, -1) << "a row was written";
    EXPECT_EQ(lesson.status, 0);
    EXPECT_TRUE(hub().downloadCourseList.empty());
    ASSERT_TRUE(ShowManager::sharedManager().hud);
    EXPECT_EQ(ShowManager::sharedManager().hud->labelText, LessonDownloads::kLessonRefusedText);
    // Later list loads say nothing more of it.
    LessonDownloads::loadDownloadCourse();
    LessonDownloads::loadDownloadCourse();
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("download refused") != std::string::npos; }),
              1);
  }

  // A row an earlier run left for such a lesson: refused once, then it
  // reads as paused and is not loaded again.
  const CourseSpec left{77, "77", 1, 0, {"sco01", ".."}};
  addCourse(left);
  base::log::Capture log;
  DownloadCourseDao::sharedInstance().insertFresh("77_..", 3, 0.0f);
  for (int load = 0; load < 3; ++load) LessonDownloads::loadDownloadCourse();
  EXPECT_EQ(row("77_..").status, 6);
  EXPECT_TRUE(hub().downloadCourseList.empty());
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("download refused") != std::string::npos; }),
            1);
}

TEST_F(DownloadTest, ACourseRowsDeleteNeverReachesAnotherCourseWhoseIdStartsTheSame) {
  auto& rows = DownloadCourseDao::sharedInstance();
  for (const char* key : {"12_a", "12_b", "120_a", "1234_a", "1_2"}) rows.insertFresh(key, 4, 1.0f);
  EXPECT_EQ(rows.countOfCourse(12, DownloadCourseDao::kAny), 2);
  EXPECT_EQ(rows.countOfCourse(1, DownloadCourseDao::kAny), 1);
  ASSERT_TRUE(rows.deleteCourse(12));
  EXPECT_EQ(cli("select course_sco_id from download_course order by course_sco_id"), "120_a\n1234_a\n1_2\n");
}

}  // namespace
