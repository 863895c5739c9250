// A client killed while it unpacks a three-screen package and saves a
// notes copy, or while any of the small-file writers writes: the next run
// on the same home finds nothing left behind (no staging folder, no file
// under a working name, anywhere in the home) and the notes copy whole.
//
// The working process is this test program run again with only the child
// test chosen; the child runs only when the parent's environment tells it
// where (it skips otherwise). The parent waits on what the system tells of
// the child's folders (inotify), never on a stretch of time.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "SampleServer.h"
#include "core/net/PostModel.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/pdf/Document.h"
#include "platform/security/CredentialStore.h"
#include "platform/ui/Image.h"
#include "study/docs/DrawingPenTool.h"
#include "study/docs/PPTDetailView.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr const char* kHomeVariable = "ORVANE_LEFTOVER_CHILD_HOME";
constexpr const char* kUrlVariable = "ORVANE_LEFTOVER_CHILD_URL";
constexpr const char* kWriterVariable = "ORVANE_LEFTOVER_CHILD_WRITER";

std::string userFolder(const std::string& home) { return home + "/Documents/10001"; }
std::string lessonFolder(const std::string& home) { return userFolder(home) + "/course/9001/sco01"; }
std::string notesFolder(const std::string& home) { return userFolder(home) + "/resource/9001/sco01"; }

// Names anywhere in the home (a package's own files aside) that steps use
// while they work: every kind of working name.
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
    for (const char* mark : {".unzip-", ".part-", ".replaced-", ".removed-"})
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

// Waits until the watched folders tell of something made in them (true,
// the events read) or nothing came for 30 s (false).
bool nextEvents(int watch) {
  pollfd ready{watch, POLLIN, 0};
  if (::poll(&ready, 1, 30 * 1000) <= 0) return false;
  char events[64 * 1024];
  return ::read(watch, events, sizeof events) > 0;
}

// A sample server whose lesson 9001/sco01 is a package of slides large
// enough that unpacking it takes a while, and an empty home.
struct SlideLesson {
  void start() {
    const std::string data = work.path() + "/data";
    ASSERT_TRUE(base::files::createDirectories(data + "/course/9001/sco01"));
    ASSERT_TRUE(downloadtest::writePackage(
        data + "/course/9001/sco01/data.zip",
        "z.writestr('data.xml', '<data/>'); [z.writestr('slides/%d.jpg' % i, os.urandom(3 << 20)) for i in range(8)]"));
    sample::Server::Options options;
    options.dataDir = data;
    server = std::make_unique<sample::Server>(options);
    ASSERT_TRUE(server->start());
    home = work.path() + "/home";
    ASSERT_TRUE(base::files::createDirectories(home));
  }
  ~SlideLesson() {
    if (server) server->stop();
  }

  testsupport::TempDir work;
  std::unique_ptr<sample::Server> server;
  std::string home;
};

// A client of the home and server its parent names, signed in as the demo
// user; nullptr (the child test skipped) when run on its own.
std::unique_ptr<base::AppContext> childClient() {
  const char* home = std::getenv(kHomeVariable);
  const char* url = std::getenv(kUrlVariable);
  if (!home || !url) return nullptr;
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, url);
  // The installed cipher key and digest word, which a sign-in needs.
  const base::Settings installed = base::Settings::load();
  for (const char* key : {base::Settings::kCipherKey, base::Settings::kDigestWord})
    context->settings().set(key, installed.get(key));
  downloadtest::signInDemoUser();
  return context;
}

// This test program run again with only the named child test, on the home
// and server given.
std::unique_ptr<testsupport::ChildProcess> startChild(const std::string& test, const std::string& home,
                                                      const std::string& url,
                                                      std::vector<std::string> environment = {}) {
  environment.push_back(std::string(kHomeVariable) + "=" + home);
  environment.push_back(std::string(kUrlVariable) + "=" + url);
  return std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{base::files::executablePath(), "--gtest_filter=LeftoverProcessChild." + test},
      environment);
}

TEST(LeftoverProcessChild, UnpacksAndSavesNotesUntilKilled) {
  auto context = childClient();
  if (!context) GTEST_SKIP() << "run by LeftoverProcessTest only";
  const std::string home = context->home();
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
  SlideLesson lesson;
  ASSERT_NO_FATAL_FAILURE(lesson.start());
  sample::Server& server = *lesson.server;
  const std::string& home = lesson.home;

  // Killed while both steps are half-way: the folders where they work are
  // watched, and each time something is made there the test looks again.
  ASSERT_TRUE(base::files::createDirectories(lessonFolder(home)));
  ASSERT_TRUE(base::files::createDirectories(notesFolder(home)));
  bool cut = false;
  for (int attempt = 0; attempt < 10 && !cut; ++attempt) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& folder : {lessonFolder(home), notesFolder(home)})
      ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    auto started = startChild("UnpacksAndSavesNotesUntilKilled", home, server.baseUrl());
    testsupport::ChildProcess& child = *started;
    ASSERT_TRUE(child.started());
    while (!halfWay(home) && nextEvents(watch)) {
    }
    child.kill();
    ::close(watch);
    ASSERT_TRUE(child.killedBy(SIGKILL)) << "the child ended by itself: " << child.describe() << "\n"
                                         << child.output();
    cut = halfWay(home);
  }
  ASSERT_TRUE(cut) << "no kill landed while both steps were half-way";

  // The next run of the client on the same home.
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, server.baseUrl());
  downloadtest::signInDemoUser();
  context->pool().waitIdle();  // what the sweep found goes there
  EXPECT_EQ(workingNames(home), std::vector<std::string>{}) << "left behind";
  // The notes copy is whole: every page of the lesson reads.
  auto copy = pdf::Document::open(notesFolder(home) + "/1.pdf");
  ASSERT_TRUE(copy) << "no readable notes copy";
  EXPECT_EQ(copy->pageCount(), pdf::Document::open(pdftest::lessonPdf())->pageCount());
  // The course's size counts the lesson's files only.
  EXPECT_LT(FileManager::sharedManager().getFreeStorage(false, "9001"), 26.0);
}

// The small-file writers: each writes its file again and again, where the
// client keeps it.
struct SmallFileWriter {
  const char* kind;
  // The file, relative to the home.
  const char* file;
};
const SmallFileWriter kWriters[] = {
    {"answer cache", "Documents/10001/json/big.json"},
    {"sign-in record", "Documents/10001/json/login.json"},
    {"user defaults", "Library/Preferences/orvane.defaults.json"},
    {"credential store", "Library/Keychains/credentials.json"},
    {"post picture", "Documents/10001/upload/post/image.jpg"},
};

TEST(LeftoverProcessChild, WritesASmallFileUntilKilled) {
  auto context = childClient();
  if (!context) GTEST_SKIP() << "run by LeftoverProcessTest only";
  const std::string kind = std::getenv(kWriterVariable) ? std::getenv(kWriterVariable) : "";
  const std::string big(1 << 20, 'w');
  auto& hub = DataManager::sharedManager();
  std::function<void()> again;
  if (kind == "answer cache") {
    again = [&] { hub.downloadJSONData(context->settings().baseUrl() + "/device/big.do", "big.json", false, [&](bool) { again(); }); };
  } else if (kind == "sign-in record") {
    again = [&] { hub.doLogin("zhangwei", "demo1234", false, [&](bool) { again(); }); };
  } else if (kind == "user defaults") {
    for (int i = 0;; ++i) {
      context->userDefaults().setString("note", big + std::to_string(i));
      context->userDefaults().synchronize();
    }
  } else if (kind == "credential store") {
    for (int i = 0;; ++i) security::CredentialStore::shared().set("academy", "zhangwei", big + std::to_string(i));
  } else if (kind == "post picture") {
    std::vector<uint8_t> noise(800 * 800 * 3);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    auto picture = ui::Image::withPixels(800, 800, noise);
    for (;;) {
      auto post = PostModel::initWithType(0);
      post->uploadFolder = FileManager::sharedManager().QoDownloadPath() + "/upload/post";
      post->setImageArray({picture});
    }
  } else {
    FAIL() << "no writer " << kind;
  }
  again();
  context->mainLoop().runUntil([] { return false; }, 120.0);
  ADD_FAILURE() << "not killed";
}

// Waits for a file to be made in the folder whose name begins with `prefix`
// and answers its name ("" when none came within the time-out).
std::string nextMadeIn(int watch, const std::string& prefix) {
  char events[16 * 1024];
  for (;;) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 30 * 1000) <= 0) return "";
    const ssize_t n = ::read(watch, events, sizeof events);
    if (n <= 0) return "";
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      const std::string name = event->len ? event->name : "";
      if (name.rfind(prefix, 0) == 0) return name;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST(LeftoverProcessTest, AKillWhileASmallFileIsWrittenLeavesNothingAfterTheRestart) {
  sample::Server server;
  server.handle("big", [](const sample::RecordedRequest&) {
    return sample::jsonResponse("{\"status\":1,\"list\":[\"" + std::string(1 << 20, 'a') + "\"]}");
  });
  ASSERT_TRUE(server.start());
  for (const SmallFileWriter& writer : kWriters) {
    SCOPED_TRACE(writer.kind);
    testsupport::TempDir home;
    const std::string file = home.path() + "/" + writer.file;
    const std::string folder = base::files::parentPath(file);
    ASSERT_TRUE(base::files::createDirectories(folder));
    // The writer's file under any other name: what it writes before the
    // file takes its place.
    const std::string working = "." + base::files::lastComponent(file) + ".";
    auto workingThere = [&] {
      for (const auto& name : base::files::listDirectory(folder))
        if (name.rfind(working, 0) == 0) return true;
      return false;
    };

    bool cut = false;
    for (int attempt = 0; attempt < 20 && !cut; ++attempt) {
      const int watch = ::inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
      auto child = startChild("WritesASmallFileUntilKilled", home.path(), server.baseUrl(),
                              {std::string(kWriterVariable) + "=" + writer.kind});
      ASSERT_TRUE(child->started());
      const std::string made = nextMadeIn(watch, working);
      child->kill();
      ::close(watch);
      ASSERT_FALSE(made.empty()) << "nothing written: " << child->output();
      ASSERT_TRUE(child->killedBy(SIGKILL)) << child->describe() << "\n" << child->output();
      cut = workingThere();
    }
    ASSERT_TRUE(cut) << "no kill landed while the file was being written";

    // The next run of the client on the same home.
    auto context = testsupport::bareContext(home.path());
    context->settings().set(base::Settings::kBaseUrl, server.baseUrl());
    downloadtest::signInDemoUser();
    context->pool().waitIdle();  // what the sweep found goes there
    EXPECT_FALSE(workingThere()) << "left behind: " << testing::PrintToString(base::files::listDirectory(folder));
    EXPECT_EQ(workingNames(home.path()), std::vector<std::string>{});
  }
  server.stop();
}

}  // namespace
