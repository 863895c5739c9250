// A download cut off by the end of its process: the process is killed
// half-way through a lesson file, and a new process on the same home
// continues the partial file and ends with the server's bytes; what was
// received is on disk as it came, and the progress the lesson's row keeps
// never claims more than that.
//
// The downloading process is this test program run again with only the
// child test chosen; the child runs only when the parent's environment tells
// it where (it skips otherwise).

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "study/download/CircularProgressView.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr const char* kHomeVariable = "ORVANE_DOWNLOAD_CHILD_HOME";
constexpr const char* kUrlVariable = "ORVANE_DOWNLOAD_CHILD_URL";

// A lesson of 3 MB, and one under a megabyte.
const downloadtest::CourseSpec kBig{9001, "9001", 1, 0, {"sco01"}};
const downloadtest::CourseSpec kSmall{9002, "9002", 1, 0, {"sco01"}};

std::unique_ptr<base::AppContext> contextOn(const std::string& home, const std::string& url) {
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, url);
  return context;
}

std::string keyOf(const downloadtest::CourseSpec& course) { return std::string(course.number) + "_sco01"; }

std::string partialPath(const std::string& home, const downloadtest::CourseSpec& course) {
  return home + "/Documents/10001/temporary/" + course.number + "/sco01/1.mp4";
}

std::string noise(int64_t size) {
  std::string bytes(size, '\0');
  uint64_t x = 0x2545f4914f6cdd1dull;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return bytes;
}

// The child: signs in on the home it is given and downloads the lesson
// until it is killed; `shown` binds a row's button to the job, so progress
// reaches the lesson's row as it does on screen.
void downloadUntilKilled(const downloadtest::CourseSpec& course, bool shown) {
  const char* home = std::getenv(kHomeVariable);
  const char* url = std::getenv(kUrlVariable);
  if (!home || !url) GTEST_SKIP() << "run by DownloadProcessTest only";
  auto context = contextOn(home, url);
  downloadtest::signInDemoUser();
  downloadtest::addCourse(course);
  DownloadCourseDao::sharedInstance().insertFresh(keyOf(course), 3, 0.0f);
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  auto job = DataManager::sharedManager().downloadWithKey(keyOf(course));
  ASSERT_TRUE(job);
  auto button = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 44, 44});
  button->ID = job->ID;
  if (shown) job->cpv = button;
  DataManager::sharedManager().downloadResource(job);
  // Until the parent ends this process.
  context->mainLoop().runUntil([] { return false; }, 120.0);
  ADD_FAILURE() << "not killed";
}

TEST(DownloadProcessChild, DownloadsALessonUntilKilled) { downloadUntilKilled(kBig, false); }

TEST(DownloadProcessChild, DownloadsASmallLessonShownOnARowUntilKilled) { downloadUntilKilled(kSmall, true); }

// The server with the lesson's file coming at `rate` bytes a second, and a
// child process downloading it into `home` until it has `atLeast` bytes on
// disk; then the child is killed. Answers the partial file's size.
class KilledDownload {
 public:
  KilledDownload(const downloadtest::CourseSpec& course, const std::string& bytes, long rate)
      : course_(course), bytes_(bytes) {
    const std::string data = work_.path() + "/data";
    const std::string folder = data + "/course/" + course.number + "/sco01";
    EXPECT_TRUE(base::files::createDirectories(folder));
    EXPECT_TRUE(base::files::writeFileAtomically(folder + "/1.mp4", bytes));
    sample::Server::Options options;
    options.dataDir = data;
    server_ = std::make_unique<sample::Server>(options);
    EXPECT_TRUE(server_->start());
    sample::Control slow;
    slow.bytesPerSecond = rate;
    server_->setControl("/course/", slow);
    home_ = work_.path() + "/home";
    EXPECT_TRUE(base::files::createDirectories(home_));
  }
  ~KilledDownload() {
    context_.reset();
    server_->stop();
  }

  int64_t killAt(const std::string& childTest, int64_t atLeast, double thenWait) {
    testsupport::ChildProcess child({base::files::executablePath(), "--gtest_filter=DownloadProcessChild." + childTest},
                                    {std::string(kHomeVariable) + "=" + home_,
                                     std::string(kUrlVariable) + "=" + server_->baseUrl()});
    EXPECT_TRUE(child.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && partial() < atLeast)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::duration<double>(thenWait));
    child.kill();
    EXPECT_TRUE(child.killedBy(SIGKILL)) << "the child ended by itself: " << child.describe() << "\n"
                                         << child.output();
    return partial();
  }
  int64_t partial() const { return base::files::fileSize(partialPath(home_, course_)); }

  // The next run of the client on the same home.
  void restart() {
    server_->clearControls();
    server_->clearRequests();
    context_ = contextOn(home_, server_->baseUrl());
    downloadtest::signInDemoUser();
  }
  DownloadCourseDao::Row row() const {
    DownloadCourseDao::Row r;
    r.status = -1;
    DownloadCourseDao::sharedInstance().row(keyOf(course_), r);
    return r;
  }
  // Starts the lesson again and waits until it is in; answers the Range
  // header of its one request.
  std::string resume() {
    CommonDao::sharedInstance().selectScormAndDownloadCourse();
    auto job = DataManager::sharedManager().downloadWithKey(keyOf(course_));
    EXPECT_TRUE(job);
    if (!job || !DataManager::sharedManager().startDownloadJob(job)) return "<not started>";
    EXPECT_TRUE(context_->mainLoop().runUntil([&] { return row().status == 4; }, 30.0));
    EXPECT_TRUE(base::files::readFile(job->resourcepath) == bytes_) << "the file differs from the server's";
    auto requests = server_->requests();
    if (requests.size() != 1) return "<" + std::to_string(requests.size()) + " requests>";
    return requests[0].headers["range"];
  }

 private:
  downloadtest::CourseSpec course_;
  std::string bytes_;
  testsupport::TempDir work_;
  std::unique_ptr<sample::Server> server_;
  std::string home_;
  std::unique_ptr<base::AppContext> context_;
};

TEST(DownloadProcessTest, AFileCutByTheEndOfItsProcessIsContinuedByTheNextOne) {
  const int64_t size = 3 << 20;
  KilledDownload download(kBig, noise(size), 1 << 20);  // three seconds for the whole file
  // Half-way: at least a megabyte on disk, not the whole file.
  const int64_t partial = download.killAt("DownloadsALessonUntilKilled", 1 << 20, 0);
  ASSERT_GE(partial, 1 << 20);
  ASSERT_LT(partial, size);

  download.restart();
  EXPECT_EQ(download.row().status, 3) << "an interrupted download keeps its status";
  EXPECT_EQ(download.resume(), "bytes=" + std::to_string(partial) + "-");
}

TEST(DownloadProcessTest, ALessonUnderAMegabyteCutByAKillResumesAndItsProgressNeverExceedsWhatIsOnDisk) {
  const int64_t size = 800 * 1000;
  KilledDownload download(kSmall, noise(size), 100 * 1000);  // eight seconds for the whole file
  // What came in is on disk well before a megabyte; the kill comes a moment
  // after a progress was stored.
  const int64_t partial = download.killAt("DownloadsASmallLessonShownOnARowUntilKilled", 300 * 1000, 0.3);
  ASSERT_GT(partial, 0);
  ASSERT_LT(partial, size);

  download.restart();
  const auto row = download.row();
  EXPECT_EQ(row.status, 3);
  EXPECT_GT(row.progress, 0.0f);
  EXPECT_LE(static_cast<double>(row.progress) * size, static_cast<double>(partial) + 1.0)
      << "the stored progress claims more than the partial file holds";
  EXPECT_EQ(download.resume(), "bytes=" + std::to_string(partial) + "-") << "it started again from zero";
}

}  // namespace
