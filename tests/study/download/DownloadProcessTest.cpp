// A download cut off by the end of its process: the process is killed
// half-way through a lesson file, and a new process on the same home
// continues the partial file and ends with the server's bytes.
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
#include "tests/support/ChildProcess.h"

namespace {

constexpr const char* kHomeVariable = "ORVANE_DOWNLOAD_CHILD_HOME";
constexpr const char* kUrlVariable = "ORVANE_DOWNLOAD_CHILD_URL";
constexpr int64_t kFileSize = 3 << 20;

const downloadtest::CourseSpec kBig{9001, "9001", 1, 0, {"sco01"}};

std::unique_ptr<base::AppContext> contextOn(const std::string& home, const std::string& url) {
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, url);
  return context;
}

std::string partialPath(const std::string& home) {
  return home + "/Documents/10001/temporary/9001/sco01/1.mp4";
}

TEST(DownloadProcessChild, DownloadsALessonUntilKilled) {
  const char* home = std::getenv(kHomeVariable);
  const char* url = std::getenv(kUrlVariable);
  if (!home || !url) GTEST_SKIP() << "run by DownloadProcessTest only";
  auto context = contextOn(home, url);
  downloadtest::signInDemoUser();
  downloadtest::addCourse(kBig);
  DownloadCourseDao::sharedInstance().insertFresh("9001_sco01", 3, 0.0f);
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  auto job = DataManager::sharedManager().downloadWithKey("9001_sco01");
  ASSERT_TRUE(job);
  DataManager::sharedManager().downloadResource(job);
  // Until the parent ends this process.
  context->mainLoop().runUntil([] { return false; }, 120.0);
  ADD_FAILURE() << "not killed";
}

TEST(DownloadProcessTest, AFileCutByTheEndOfItsProcessIsContinuedByTheNextOne) {
  testsupport::TempDir work;
  const std::string data = work.path() + "/data";
  ASSERT_TRUE(base::files::createDirectories(data + "/course/9001/sco01"));
  std::string bytes(kFileSize, '\0');
  uint64_t x = 0x2545f4914f6cdd1dull;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  ASSERT_TRUE(base::files::writeFileAtomically(data + "/course/9001/sco01/1.mp4", bytes));
  sample::Server::Options options;
  options.dataDir = data;
  sample::Server server(options);
  ASSERT_TRUE(server.start());
  sample::Control slow;
  slow.bytesPerSecond = 1 << 20;  // three seconds for the whole file
  server.setControl("/course/", slow);
  const std::string home = work.path() + "/home";
  ASSERT_TRUE(base::files::createDirectories(home));

  testsupport::ChildProcess child({base::files::executablePath(), "--gtest_filter=DownloadProcessChild.*"},
                                  {std::string(kHomeVariable) + "=" + home,
                                   std::string(kUrlVariable) + "=" + server.baseUrl()});
  ASSERT_TRUE(child.started());

  // Half-way: at least a megabyte on disk, not the whole file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int64_t partial = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    partial = base::files::fileSize(partialPath(home));
    if (partial >= (1 << 20)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  child.kill();
  ASSERT_TRUE(child.killedBy(SIGKILL)) << "the child ended by itself: " << child.describe() << "\n"
                                       << child.output();
  partial = base::files::fileSize(partialPath(home));
  ASSERT_GE(partial, 1 << 20);
  ASSERT_LT(partial, kFileSize);

  // The next run of the client on the same home.
  server.clearControls();
  server.clearRequests();
  auto context = contextOn(home, server.baseUrl());
  downloadtest::signInDemoUser();
  DownloadCourseDao::Row row;
  ASSERT_TRUE(DownloadCourseDao::sharedInstance().row("9001_sco01", row));
  EXPECT_EQ(row.status, 3) << "an interrupted download keeps its status";
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  auto job = DataManager::sharedManager().downloadWithKey("9001_sco01");
  ASSERT_TRUE(job);
  ASSERT_TRUE(DataManager::sharedManager().startDownloadJob(job));
  ASSERT_TRUE(context->mainLoop().runUntil(
      [&] { return DownloadCourseDao::sharedInstance().row("9001_sco01", row) && row.status == 4; }, 30.0));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers["range"], "bytes=" + std::to_string(partial) + "-");
  EXPECT_TRUE(base::files::readFile(job->resourcepath) == bytes) << "the file differs from the server's";
  context.reset();
  server.stop();
}

}  // namespace
