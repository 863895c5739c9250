// A lesson and a disk too small for it: the client's whole home (database
// included) lies on a small file system of its own, the lesson comes from
// the sample server. A lesson that does not fit is refused before its first
// byte; one that fills the disk part-way ends failed and gives the space
// back; either reads as failed with the reason ("存储空间不足"), still so when
// the client starts anew, and is not taken up again then. A package whose
// unpack runs out of room fails the same way but is fetched again by the
// next tap.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>

#include "SampleServer.h"
#include "core/model/Course.h"
#include "core/util/ShowManager.h"
#include "platform/base/Files.h"
#include "platform/ui/StatusOverlayView.h"
#include "study/download/LessonDownloads.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace {

const downloadtest::CourseSpec kBig{9001, "9001", 1, 0, {"sco01"}};
constexpr const char* kKey = "9001_sco01";
const downloadtest::CourseSpec kPackaged{9002, "9002", 3, 0, {"sco01"}};

class DownloadDiskTest : public ::testing::Test {
 protected:
  // A lesson file of `bytes` on the server, the home on a disk of `disk` bytes.
  bool setUp(int64_t bytes, uint64_t disk) {
    disk_ = std::make_unique<testsupport::SmallFileSystem>(disk);
    if (!disk_->mounted()) return false;
    const std::string data = data_.path();
    EXPECT_TRUE(base::files::createDirectories(data + "/course/9001/sco01"));
    EXPECT_TRUE(base::files::writeFileAtomically(data + "/course/9001/sco01/1.mp4", std::string(bytes, 'v')));
    sample::Server::Options options;
    options.dataDir = data;
    server_ = std::make_unique<sample::Server>(options);
    EXPECT_TRUE(server_->start());
    home_ = disk_->path() + "/home";
    EXPECT_TRUE(base::files::createDirectories(home_));
    start();
    downloadtest::addCourse(kBig);
    return true;
  }
  void TearDown() override {
    context_.reset();
    if (server_) server_->stop();
  }
  // The client (again) on the same home, signed in.
  void start() {
    context_.reset();
    context_ = testsupport::bareContext(home_);
    context_->settings().set(base::Settings::kBaseUrl, server_->baseUrl());
    downloadtest::signInDemoUser();
  }
  DataManager& hub() { return DataManager::sharedManager(); }
  DownloadCourseDao::Row row(const std::string& key = kKey) {
    DownloadCourseDao::Row r;
    r.status = -1;
    DownloadCourseDao::sharedInstance().row(key, r);
    return r;
  }
  std::string partial() { return home_ + "/Documents/10001/temporary/9001/sco01/1.mp4"; }
  std::string overlay() {
    auto hud = ShowManager::sharedManager().hud;
    return hud ? hud->labelText : "";
  }
  // The lesson queued (as a screen does: a failure of it is over) and its
  // file started, shown by a row's button.
  std::shared_ptr<Download> download() {
    hub().forgetDownloadFailure(kKey);
    DownloadCourseDao::sharedInstance().insertFresh(kKey, 3, 0.0f);
    CommonDao::sharedInstance().selectScormAndDownloadCourse();
    auto job = hub().downloadWithKey(kKey);
    EXPECT_TRUE(job);
    if (!job) return nullptr;
    button_ = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 44, 44});
    button_->ID = kKey;
    job->cpv = button_;
    hub().downloadResource(job);
    return job;
  }
  // What a row of the download list shows of the lesson now.
  std::pair<int32_t, std::string> shown(const std::string& key = kKey) {
    const int64_t course = std::stoll(key.substr(0, key.find('_')));
    for (bool finished : {false, true})
      for (const auto& lesson : DownloadCourseDao::sharedInstance().selectDownloadLessons(course, finished)) {
        if (ImsmanifestXML::lessonKey(course, lesson->identifierref) != key) continue;
        LessonDownloads::showEngineState(*lesson, key);
        return {lesson->status, LessonDownloads::statusText(*lesson, key)};
      }
    return {-1, "not listed"};
  }
  // A three-screen lesson (course 9002) whose package of 1.5 MB of media
  // that does not compress comes in whole on a disk with a little more room
  // than that, but whose unpacked copy then does not fit beside it. Answers
  // the media.
  std::string packagedLesson() {
    const std::string source = data_.path() + "/package/sco01";
    EXPECT_TRUE(base::files::createDirectories(source));
    std::string media(3 << 19, '\0');
    std::mt19937 noise(7);
    for (char& c : media) c = static_cast<char>(noise());
    EXPECT_TRUE(base::files::writeFileAtomically(source + "/media.bin", media));
    EXPECT_TRUE(base::files::writeFileAtomically(source + "/index.html", "<html></html>"));
    const std::string lessonDir = data_.path() + "/course/9002/sco01";
    EXPECT_TRUE(base::files::createDirectories(lessonDir));
    const std::string zip = "cd '" + source + "' && zip -q -0 '" + lessonDir + "/data.zip' index.html media.bin";
    EXPECT_EQ(std::system(zip.c_str()), 0);
    EXPECT_TRUE(base::files::writeFileAtomically(lessonDir + "/1.mp3", std::string(4096, 'a')));
    downloadtest::addCourse(kPackaged);
    return media;
  }
  size_t requestsFor(const std::string& path) {
    size_t n = 0;
    for (const auto& r : server_->requests())
      if (r.path == "/tm/course/" + path) ++n;
    return n;
  }
  // The next start: the lesson still reads as failed, with its reason, and
  // nothing of it is taken up by itself.
  void expectNoResumeAfterRestart(const std::string& key = kKey) {
    start();
    EXPECT_EQ(row(key).status, 6);
    EXPECT_EQ(shown(key), std::make_pair(6, std::string("存储空间不足")));
    CommonDao::sharedInstance().selectScormAndDownloadCourse();
    EXPECT_TRUE(hub().downloadCourseList.empty()) << "the failed lesson would be resumed";
    hub().startDownloadFromWaiting();
    EXPECT_EQ(hub().getAllOperationCount(), 0);
  }

  testsupport::TempDir data_;
  std::unique_ptr<testsupport::SmallFileSystem> disk_;
  std::unique_ptr<sample::Server> server_;
  std::string home_;
  std::unique_ptr<base::AppContext> context_;
  std::shared_ptr<CircularProgressView> button_;
};

TEST_F(DownloadDiskTest, ALessonLargerThanTheFreeSpaceIsRefusedBeforeItsFirstByteAndNotResumedNextStart) {
  if (!setUp(6 << 20, 8 << 20)) GTEST_SKIP() << disk_->why();
  // An earlier attempt, while there was room, was cut after its first bytes.
  sample::Control cut;
  cut.dropAfterBytes = 100000;
  server_->setControl("/course/", cut);
  auto first = download();
  ASSERT_TRUE(first);
  ASSERT_TRUE(context_->mainLoop().runUntil([&] { return row().status == 6; }, 20.0)) << row().status;
  ASSERT_EQ(base::files::fileSize(partial()), 100000);
  const float progress = row().progress;
  EXPECT_LE(progress * (6 << 20), 100000.5f) << "progress beyond what the partial file holds";
  server_->clearControls();
  ASSERT_TRUE(disk_->resize(4 << 20));

  // The rest does not fit now: refused before a byte of it is written.
  const int64_t free = base::files::freeSpace(disk_->path());
  auto job = download();
  ASSERT_TRUE(job);
  ASSERT_TRUE(context_->mainLoop().runUntil([&] { return job->imsmanifest->status == 6; }, 20.0));
  EXPECT_EQ(row().status, 6);
  EXPECT_EQ(button_->status(), 6);
  EXPECT_EQ(overlay(), "存储空间不足");
  EXPECT_EQ(shown(), std::make_pair(6, std::string("存储空间不足")));
  // What came before stays for a later attempt, and so does its progress.
  EXPECT_EQ(base::files::fileSize(partial()), 100000);
  EXPECT_FLOAT_EQ(row().progress, progress);
  EXPECT_FALSE(base::files::exists(job->resourcepath));
  EXPECT_GE(base::files::freeSpace(disk_->path()), free - (64 << 10)) << "only the rows' own writes";
  expectNoResumeAfterRestart();
}

TEST_F(DownloadDiskTest, ALessonThatFillsTheDiskEndsFailedGivesTheSpaceBackAndIsNotResumedNextStart) {
  if (!setUp(3 << 20, 8 << 20)) GTEST_SKIP() << disk_->why();
  sample::Control slow;
  slow.bytesPerSecond = 1 << 20;
  server_->setControl("/course/", slow);
  auto job = download();
  ASSERT_TRUE(job);
  ASSERT_TRUE(context_->mainLoop().runUntil([&] { return base::files::fileSize(partial()) >= (512 << 10); }, 20.0));
  // Something else takes the rest of the disk while the lesson comes in.
  ASSERT_TRUE(disk_->fill());
  ASSERT_TRUE(context_->mainLoop().runUntil([&] { return job->imsmanifest->status == 6; }, 20.0));
  EXPECT_EQ(overlay(), "存储空间不足");
  EXPECT_EQ(shown(), std::make_pair(6, std::string("存储空间不足")));
  // The partial file went, so the failure could be written: status 6, and
  // no progress that the disk no longer holds.
  EXPECT_FALSE(base::files::exists(partial()));
  EXPECT_EQ(row().status, 6);
  EXPECT_FLOAT_EQ(row().progress, 0.0f);
  EXPECT_FLOAT_EQ(button_->progress(), 0.0f);
  EXPECT_GE(base::files::freeSpace(disk_->path()), 512 << 10) << "the disk stays full";
  expectNoResumeAfterRestart();
}

TEST_F(DownloadDiskTest, ATapOnADiskTooFullForTheLessonsRowSaysSoAndStartsNothing) {
  if (!setUp(1 << 10, 3 << 20)) GTEST_SKIP() << disk_->why();
  const Course course = downloadtest::courseOf(kBig);
  ImsmanifestXML lesson = downloadtest::lessonIn("sco01");
  ASSERT_TRUE(disk_->fill());
  EXPECT_FALSE(LessonDownloads::queue(course, lesson, nullptr)) << "queued without its row";
  EXPECT_EQ(overlay(), "存储空间不足");
  EXPECT_EQ(lesson.status, 0);
  EXPECT_FALSE(hub().isDownloading(kKey)) << "reads as downloading";
  context_->mainLoop().runFor(LessonDownloads::kHandOverDelay * 2);
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_EQ(requestsFor("9001/sco01/1.mp4"), 0u);
  EXPECT_EQ(row().status, -1);

  // Room again: the same tap queues it.
  disk_->unfill();
  ASSERT_TRUE(LessonDownloads::queue(course, lesson, nullptr)) << overlay();
  EXPECT_EQ(row().status, lesson.status);
}

TEST_F(DownloadDiskTest, APackageWhoseUnpackRunsOutOfRoomEndsFailedAndATapFetchesItAgainOnceThereIsRoom) {
  if (!setUp(1 << 10, 3 << 20)) GTEST_SKIP() << disk_->why();
  const std::string key = "9002_sco01";
  const std::string media = packagedLesson();
  const Course course = downloadtest::courseOf(kPackaged);
  ImsmanifestXML lesson = downloadtest::lessonIn("sco01");

  // A tap: the package comes in, its unpack fails on the full disk, which
  // reads as a download's full disk does.
  ASSERT_TRUE(LessonDownloads::queue(course, lesson, nullptr));
  context_->mainLoop().runFor(LessonDownloads::kHandOverDelay);
  ASSERT_TRUE(context_->mainLoop().runUntil([&] { return hub().downloadFailure(key) != nullptr; }, 20.0));
  EXPECT_EQ(requestsFor("9002/sco01/data.zip"), 1u);
  EXPECT_EQ(overlay(), "存储空间不足");
  EXPECT_EQ(row(key).status, 6);
  EXPECT_EQ(shown(key), std::make_pair(6, std::string("存储空间不足"))) << "never 下载中";
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_FALSE(base::files::exists(home_ + "/Documents/10001/course/9002/sco01/data/media.bin"));
  EXPECT_FALSE(base::files::exists(home_ + "/Documents/10001/course/9002/sco01/data.zip")) << "the room is given back";
  // So it reads after a restart too.
  expectNoResumeAfterRestart(key);

  // Room again: the next tap fetches the package again (the disk, not the
  // package, was at fault), and the lesson ends downloaded.
  ASSERT_TRUE(disk_->resize(16 << 20));
  lesson.status = 6;
  ASSERT_TRUE(LessonDownloads::queue(course, lesson, nullptr)) << overlay();
  context_->mainLoop().runFor(LessonDownloads::kHandOverDelay);
  ASSERT_TRUE(context_->mainLoop().runUntil([&] { return row(key).status == 4; }, 20.0)) << row(key).status;
  EXPECT_EQ(requestsFor("9002/sco01/data.zip"), 2u);
  EXPECT_EQ(base::files::readFile(home_ + "/Documents/10001/course/9002/sco01/data/media.bin"), media);
  EXPECT_TRUE(base::files::exists(home_ + "/Documents/10001/course/9002/sco01/1.mp3"));
  EXPECT_EQ(shown(key).first, 4);
}

}  // namespace

namespace {

TEST_F(DownloadDiskTest, TheCoursePagesOwnPackageFetchOnADiskTooFullSaysSoAndLeavesNothingUnpacked) {
  // Opening a three-screen lesson that is not downloaded fetches its
  // package (DataManager::downloadFile) behind the page's spinner. On a
  // disk too full for the package, or for its unpacked copy, the page's
  // spinner goes and the reason follows, as a download row tells it; the
  // lesson's folder holds nothing half made.
  if (!setUp(1 << 10, 6 << 20)) GTEST_SKIP() << disk_->why();
  packagedLesson();
  struct Case {
    const char* what;
    uint64_t room;  // bytes left free
  };
  for (const Case& c : {Case{"no room for the package", 64 << 10}, Case{"no room to unpack it", 1700 << 10}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(disk_->fill(c.room));
    std::optional<bool> opened;
    hub().downloadFile("9002/sco01", false, [&](bool ok) {
      ShowManager::sharedManager().dismiss();  // the page's spinner
      opened = ok;
    });
    ASSERT_TRUE(context_->mainLoop().runUntil([&] { return opened.has_value(); }, 20.0));
    EXPECT_FALSE(*opened);
    EXPECT_EQ(overlay(), DataManager::kNoSpaceText);
    const std::string lesson = home_ + "/Documents/10001/course/9002/sco01";
    EXPECT_EQ(base::files::listDirectory(lesson), std::vector<std::string>{}) << "left in the lesson's folder";
    disk_->unfill();
    ShowManager::sharedManager().dismiss();
  }
  // Room again: the next opening fetches and unpacks it.
  std::optional<bool> opened;
  hub().downloadFile("9002/sco01", false, [&](bool ok) { opened = ok; });
  ASSERT_TRUE(context_->mainLoop().runUntil([&] { return opened.has_value(); }, 20.0));
  EXPECT_TRUE(*opened);
  EXPECT_EQ(requestsFor("9002/sco01/data.zip"), 3u);
}

}  // namespace
