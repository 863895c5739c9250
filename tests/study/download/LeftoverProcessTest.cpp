// A client killed while it unpacks a three-screen package and while it saves
// a notes copy: the next run on the same home finds nothing left behind (no
// staging folder, no file under a working name) and the notes copy whole.
//
// The working process is this test program run again with only the child
// test chosen; the child runs only when the parent's environment tells it
// where (it skips otherwise).

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/pdf/Document.h"
#include "study/docs/DrawingPenTool.h"
#include "study/docs/PPTDetailView.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr const char* kHomeVariable = "ORVANE_LEFTOVER_CHILD_HOME";
constexpr const char* kUrlVariable = "ORVANE_LEFTOVER_CHILD_URL";

std::string userFolder(const std::string& home) { return home + "/Documents/10001"; }
std::string lessonFolder(const std::string& home) { return userFolder(home) + "/course/9001/sco01"; }
std::string notesFolder(const std::string& home) { return userFolder(home) + "/resource/9001/sco01"; }

// Names below the user folder (a package's own files aside) that steps use
// while they work.
std::vector<std::string> workingNames(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "data" && it->is_directory()) {
      it.disable_recursion_pending();
      continue;
    }
    for (const char* mark : {".unzip-", ".part-", ".replaced-"})
      if (name.find(mark) != std::string::npos) found.push_back(std::filesystem::relative(it->path(), root).string());
  }
  return found;
}

bool holds(const std::string& folder, const char* mark) {
  for (const auto& name : base::files::listDirectory(folder))
    if (name.find(mark) != std::string::npos) return true;
  return false;
}

// Both steps half-way: a staging folder beside the lesson's "data", and a
// new notes copy under its working name beside one saved before.
bool halfWay(const std::string& home) {
  return holds(lessonFolder(home), ".unzip-") && holds(notesFolder(home), ".part-") &&
         base::files::isFile(notesFolder(home) + "/1.pdf");
}

TEST(LeftoverProcessChild, UnpacksAndSavesNotesUntilKilled) {
  const char* home = std::getenv(kHomeVariable);
  const char* url = std::getenv(kUrlVariable);
  if (!home || !url) GTEST_SKIP() << "run by LeftoverProcessTest only";
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, url);
  downloadtest::signInDemoUser();
  const std::string root = FileManager::sharedManager().QoDownloadPath();

  // The notes copy, saved again and again on a thread of its own, as the
  // viewer saves it on the background pool.
  PPTDetailView::SaveSnapshot notes;
  notes.source = pdftest::lessonPdf();
  notes.target = notesFolder(home) + "/1.pdf";
  notes.root = root;
  notes.pageNumber = 1;
  auto pen = std::make_shared<DrawingPenTool>();
  pen->lineColor = ui::Color::rgb(255, 0, 0);
  pen->lineWidth = 4;
  pen->lineAlpha = 1;
  pen->setInitialPoint({10, 10});
  pen->moveFromPoint({10, 10}, {40, 30});
  notes.strokes = {pen};
  std::thread saver([notes] {
    for (;;) PPTDetailView::writeAnnotatedCopy(notes);
  });
  saver.detach();

  // The lesson's package, fetched and unpacked again and again.
  std::function<void()> fetch = [&] {
    DataManager::sharedManager().downloadFile("9001/sco01", false, [&](bool) { fetch(); });
  };
  fetch();
  context->mainLoop().runUntil([] { return false; }, 120.0);
  ADD_FAILURE() << "not killed";
}

TEST(LeftoverProcessTest, AKillWhileUnpackingAndSavingNotesLeavesNothingAfterTheRestart) {
  testsupport::TempDir work;
  const std::string data = work.path() + "/data";
  ASSERT_TRUE(base::files::createDirectories(data + "/course/9001/sco01"));
  // A package of slides large enough that unpacking it takes a while.
  ASSERT_TRUE(downloadtest::writePackage(
      data + "/course/9001/sco01/data.zip",
      "z.writestr('data.xml', '<data/>'); [z.writestr('slides/%d.jpg' % i, os.urandom(3 << 20)) for i in range(8)]"));
  sample::Server::Options options;
  options.dataDir = data;
  sample::Server server(options);
  ASSERT_TRUE(server.start());
  const std::string home = work.path() + "/home";
  ASSERT_TRUE(base::files::createDirectories(home));

  // Killed while both steps are half-way.
  bool cut = false;
  for (int attempt = 0; attempt < 10 && !cut; ++attempt) {
    testsupport::ChildProcess child({base::files::executablePath(), "--gtest_filter=LeftoverProcessChild.*"},
                                    {std::string(kHomeVariable) + "=" + home,
                                     std::string(kUrlVariable) + "=" + server.baseUrl()});
    ASSERT_TRUE(child.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !child.ended()) {
      if (halfWay(home)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    child.kill();
    ASSERT_TRUE(child.killedBy(SIGKILL)) << "the child ended by itself: " << child.describe() << "\n"
                                         << child.output();
    cut = halfWay(home);
  }
  ASSERT_TRUE(cut) << "no kill landed while both steps were half-way";

  // The next run of the client on the same home.
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, server.baseUrl());
  downloadtest::signInDemoUser();
  EXPECT_EQ(workingNames(userFolder(home)), std::vector<std::string>{}) << "left behind";
  // The notes copy is whole: every page of the lesson reads.
  auto copy = pdf::Document::open(notesFolder(home) + "/1.pdf");
  ASSERT_TRUE(copy) << "no readable notes copy";
  EXPECT_EQ(copy->pageCount(), pdf::Document::open(pdftest::lessonPdf())->pageCount());
  // The course's size counts the lesson's files only.
  EXPECT_LT(FileManager::sharedManager().getFreeStorage(false, "9001"), 26.0);
  context.reset();
  server.stop();
}

}  // namespace
