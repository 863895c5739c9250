// A lesson's package as it is unpacked, served from a folder of the test's
// own. An archive that names one path as a file and as a folder is refused
// like an unsafe one: said once, and a download tap says why instead of
// fetching it again; a tap that opens the lesson says why too. A client
// killed while it moves a newer package into place over the lesson's
// earlier copy: the next run on the same home opens the whole earlier copy
// or the whole newer one, or finds the package missing and fetches and
// unpacks it again; never a mix of the two.
//
// The unpack runs off the main loop: a step posted there runs while the
// package is being staged, and a delete of the lesson, of its course or of
// its user's folder asked for meanwhile frees the names at once but the
// unpack's folder, and takes what the unpack made once it has ended: never
// half a folder, never a mix, and an unpack asked for after it comes after
// it.
//
// The unpacking process is this test program run again with only the
// child test chosen; the child runs only when the parent's environment
// tells it where (it skips otherwise). The parent watches the lesson's
// folder (inotify) and kills the child once part of the newer package's
// files have taken their names.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "SampleServer.h"
#include "core/model/Course.h"
#include "core/store/FileManager.h"
#include "core/store/UnpackQueue.h"
#include "core/util/ShowManager.h"
#include "platform/archive/Unzip.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/ui/StatusOverlayView.h"
#include "study/download/LessonDownloads.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr const char* kHomeVariable = "ORVANE_UNPACK_CHILD_HOME";
constexpr const char* kUrlVariable = "ORVANE_UNPACK_CHILD_URL";
constexpr const char* kDeleteVariable = "ORVANE_UNPACK_CHILD_DELETE";
constexpr int kPages = 1200;

std::string lessonFolder(const std::string& home) { return home + "/Documents/10001/course/9001/sco01"; }

// A package of the lesson: its data file and `pages` pages, each saying
// which version it is.
bool makePackage(const std::string& zip, const std::string& version, int pages = kPages) {
  return downloadtest::writePackage(zip, "z.writestr('data.xml', '<data version=\\\"" + version +
                                             "\\\"/>'); [z.writestr('pages/%04d.html' % i, '" + version +
                                             " %d' % i) for i in range(" + std::to_string(pages) + ")]");
}

// Which versions the files below a folder come from: version -> files.
std::map<std::string, int> versionsIn(const std::string& folder) {
  std::map<std::string, int> found;
  for (const auto& name : base::files::listDirectory(folder + "/pages")) {
    const std::string text = base::files::readFile(folder + "/pages/" + name).value_or("?");
    ++found[text.substr(0, text.find(' '))];
  }
  if (auto data = base::files::readFile(folder + "/data.xml")) {
    const size_t at = data->find('"');
    ++found[data->substr(at + 1, data->find('"', at + 1) - at - 1)];
  }
  return found;
}

// The package fetched as the course page fetches it before it opens a
// three-screen lesson whose data file is missing.
bool fetchPackage(base::AppContext& context) {
  bool done = false, ok = false;
  DataManager::sharedManager().downloadFile("9001/sco01", false, [&](bool unpacked) {
    ok = unpacked;
    done = true;
  });
  return context.mainLoop().runUntil([&] { return done; }, 60.0) && ok;
}

TEST(PackageUnpackTest, AnArchiveNamingAPathAsFileAndFolderIsRefusedOnceAndATapSaysWhyInsteadOfFetchingIt) {
  testsupport::TempDir work;
  const std::string data = work.path() + "/data";
  ASSERT_TRUE(base::files::createDirectories(data + "/course/9001/sco01"));
  ASSERT_TRUE(downloadtest::writePackage(data + "/course/9001/sco01/data.zip",
                                         "z.writestr('data.xml', '<data/>'); z.writestr('pages', 'a file'); "
                                         "z.writestr('pages/1.html', 'in a folder')"));
  sample::Server::Options options;
  options.dataDir = data;
  sample::Server server(options);
  ASSERT_TRUE(server.start());
  auto context = testsupport::bareContext(work.path() + "/home");
  context->settings().set(base::Settings::kBaseUrl, server.baseUrl());
  downloadtest::signInDemoUser();
  const downloadtest::CourseSpec spec{9001, "9001", 3, 0, {"sco01"}};
  downloadtest::addCourse(spec);
  const Course course = downloadtest::courseOf(spec);
  ImsmanifestXML lesson = downloadtest::lessonIn("sco01");
  const std::string key = "9001_sco01";
  auto& hub = DataManager::sharedManager();
  auto fetches = [&] {
    size_t n = 0;
    for (const auto& r : server.requests())
      if (r.path == "/tm/course/9001/sco01/data.zip") ++n;
    return n;
  };
  auto overlay = [] {
    auto hud = ShowManager::sharedManager().hud;
    return hud ? hud->labelText : std::string();
  };

  ASSERT_TRUE(LessonDownloads::queue(course, lesson, nullptr));
  context->mainLoop().runFor(LessonDownloads::kHandOverDelay);
  ASSERT_TRUE(context->mainLoop().runUntil([&] { return hub.downloadFailure(key) != nullptr; }, 20.0));
  EXPECT_EQ(fetches(), 1u);
  EXPECT_TRUE(hub.downloadFailure(key)->refused);
  EXPECT_EQ(overlay(), "课程包无法保存");
  DownloadCourseDao::Row row;
  ASSERT_TRUE(DownloadCourseDao::sharedInstance().row(key, row));
  EXPECT_EQ(row.status, 6);
  EXPECT_EQ(row.reason, "课程包无法保存");

  // The next tap, and download all, say why and fetch nothing.
  ShowManager::sharedManager().dismiss();
  lesson.status = 6;
  EXPECT_FALSE(LessonDownloads::queue(course, lesson, nullptr));
  EXPECT_EQ(overlay(), "课程包无法保存");
  EXPECT_FALSE(LessonDownloads::mayQueue(course, lesson, false));
  context->mainLoop().runFor(LessonDownloads::kHandOverDelay);
  EXPECT_EQ(hub.getAllOperationCount(), 0);
  EXPECT_EQ(fetches(), 1u);

  // A tap that opens the lesson asks for its package itself: refused
  // before, it is not fetched again, and the tap says why.
  ShowManager::sharedManager().dismiss();
  EXPECT_FALSE(fetchPackage(*context));
  EXPECT_EQ(overlay(), "课程包无法保存");
  EXPECT_EQ(fetches(), 1u);
  EXPECT_TRUE(DataManager::lessonLacksPackage(3, "9001", "sco01"));
  context.reset();
  server.stop();
}

// Files the unpack has staged so far in the lesson folder.
size_t stagedFiles(const std::string& lesson) {
  size_t n = 0;
  for (const auto& name : base::files::listDirectory(lesson))
    if (name.rfind(base::files::stagingMark("unzip"), 0) == 0)
      n += base::files::listDirectory(lesson + "/" + name).size();
  return n;
}

struct DeleteCase {
  const char* name;
  const char* user;  // whose folder the lesson lies in
  std::function<void(FileManager&, const std::string& documents)> remove;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteWhileUnpackingTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteWhileUnpackingTest, TheMainLoopTurnsWhileItStagesAndTheDeleteGoesWholeBeforeTheNextUnpack) {
  const DeleteCase& c = GetParam();
  testsupport::TempDir work;
  auto context = testsupport::bareContext(work.path() + "/home");
  downloadtest::signInDemoUser();
  const std::string documents = context->documentsDirectory();
  const std::string lesson = documents + "/" + c.user + "/course/9001/sco01";
  const std::string older = work.path() + "/older.zip", newer = work.path() + "/newer.zip";
  constexpr int kFewPages = 100;
  ASSERT_TRUE(makePackage(older, "older", kFewPages));
  ASSERT_TRUE(makePackage(newer, "newer", kFewPages));
  // The lesson's earlier copy, and a newer package fetched into its folder.
  ASSERT_TRUE(archive::unzipFile(older, lesson + "/data").ok());
  const std::string zip = lesson + "/data.zip";
  ASSERT_TRUE(base::files::writeFileAtomically(zip, base::files::readFile(newer).value_or("")));

  auto& unpacks = UnpackQueue::shared();
  bool stepRan = false, staged = false, resultBeforeStep = false, zipKept = false, mixSeen = false;
  bool first = false, second = false, lessonAtFirst = true;
  archive::UnzipResult secondResult;
  // Posted ahead of the unpack's result: it runs once the unpack has staged
  // files, deletes, and asks for the newer package again.
  dispatch::main([&] {
    stepRan = true;
    resultBeforeStep = first;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kRestLimit);
    while (!(staged = stagedFiles(lesson) > 0) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c.remove(FileManager::sharedManager(), documents);
    zipKept = base::files::isFile(zip);
    mixSeen = versionsIn(lesson + "/data").size() > 1;
    unpacks.unpack(newer, lesson + "/data", [&](const archive::UnzipResult& r) {
      secondResult = r;
      second = true;
    });
  });
  unpacks.unpack(zip, lesson + "/data", [&](const archive::UnzipResult&) {
    lessonAtFirst = base::files::exists(lesson);
    first = true;
  });
  ASSERT_TRUE(context->mainLoop().runUntil([&] { return first && second; }, 60.0));

  EXPECT_TRUE(stepRan && !resultBeforeStep) << "the main loop waited for the unpack";
  EXPECT_TRUE(staged) << "nothing was staged while the main loop turned";
  EXPECT_FALSE(zipKept) << "the package stayed at its name";
  EXPECT_FALSE(mixSeen);
  EXPECT_FALSE(lessonAtFirst) << "the delete had not run, or left part of the lesson, when the unpack ended";
  ASSERT_TRUE(secondResult.ok()) << secondResult.message;
  EXPECT_EQ(base::files::listDirectory(lesson), std::vector<std::string>{"data"});
  EXPECT_EQ(versionsIn(lesson + "/data"), (std::map<std::string, int>{{"newer", kFewPages + 1}}));
  context.reset();
}

const DeleteCase kDeleteCases[] = {
    {"TheLesson", "10001", [](FileManager& files, const std::string&) {
       files.deleteBelowUserFolder("course/9001/sco01");
     }},
    {"TheCourseKeepingItsFolder", "10001", [](FileManager& files, const std::string&) {
       files.deleteBelowUserFolder("course/9001", true);
     }},
    // The cache clearing: a course folder, and another user's whole folder.
    {"TheCourseFolder", "10001", [](FileManager& files, const std::string& documents) {
       files.deleteFolderPath(documents + "/10001/course/9001");
     }},
    {"AnotherUsersFolder", "20002", [](FileManager& files, const std::string& documents) {
       files.deleteFolderPath(documents + "/20002");
     }},
};

INSTANTIATE_TEST_SUITE_P(Deletes, DeleteWhileUnpackingTest, ::testing::ValuesIn(kDeleteCases),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

// The lesson's folder of a delete case below the documents folder.
std::string caseLesson(const DeleteCase& c, const std::string& documents) {
  return documents + "/" + c.user + "/course/9001/sco01";
}

// Unpacks the package its parent put into the lesson's folder and, once
// the unpack is staging, deletes as the case says; then ends as the client
// quits (its pool finishing the unpack, its main loop never hearing of it)
// or waits to be killed.
TEST(UnpackProcessChild, DeletesTheLessonWhileItUnpacksThenEnds) {
  const char* home = std::getenv(kHomeVariable);
  const char* chosen = std::getenv(kDeleteVariable);
  if (!home || !chosen) GTEST_SKIP() << "run by DeleteWhileUnpackingTest only";
  const std::string given = chosen;
  const DeleteCase* c = nullptr;
  for (const DeleteCase& one : kDeleteCases)
    if (given.rfind(std::string(one.name) + ":", 0) == 0) c = &one;
  ASSERT_TRUE(c) << given;
  auto context = testsupport::bareContext(home);
  downloadtest::signInDemoUser();
  const std::string documents = context->documentsDirectory();
  const std::string lesson = caseLesson(*c, documents);
  UnpackQueue::shared().unpack(lesson + "/data.zip", lesson + "/data", [](const archive::UnzipResult&) {});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kRestLimit);
  while (stagedFiles(lesson) == 0 && versionsIn(lesson + "/data").count("newer") == 0 &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  c->remove(FileManager::sharedManager(), documents);
  std::printf("deleted\n");
  std::fflush(stdout);
  if (given.substr(given.find(':') + 1) == "kill")
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The client quitting, or killed, right after a delete asked while a
// package unpacks, before its main loop hears that the unpack has ended:
// the next start finishes the delete, taking what the unpack made, and
// nothing of the lesson, nor of the delete, is left.
TEST_P(DeleteWhileUnpackingTest, TheClientEndingBeforeTheUnpackHasEndedLeavesTheDeleteToTheNextStart) {
  const DeleteCase& c = GetParam();
  for (const std::string end : {"quit", "kill"}) {
    SCOPED_TRACE(end);
    testsupport::TempDir work;
    const std::string home = work.path() + "/home";
    const std::string documents = home + "/Documents";
    const std::string lesson = caseLesson(c, documents);
    const std::string older = work.path() + "/older.zip", newer = work.path() + "/newer.zip";
    ASSERT_TRUE(makePackage(older, "older", 100));
    ASSERT_TRUE(makePackage(newer, "newer", 100));
    ASSERT_TRUE(archive::unzipFile(older, lesson + "/data").ok());
    ASSERT_TRUE(base::files::writeFileAtomically(lesson + "/data.zip", base::files::readFile(newer).value_or("")));

    testsupport::ChildProcess child(
        {base::files::executablePath(), "--gtest_filter=UnpackProcessChild.DeletesTheLessonWhileItUnpacksThenEnds"},
        {std::string(kHomeVariable) + "=" + home, std::string(kDeleteVariable) + "=" + c.name + ":" + end});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForOutput("deleted")) << child.describe() << "\n" << child.output();
    if (end == "kill") {
      child.kill();
      ASSERT_TRUE(child.killedBy(SIGKILL)) << child.describe();
    } else {
      ASSERT_EQ(child.wait(), 0) << child.output();
    }

    auto context = testsupport::bareContext(home);
    downloadtest::signInDemoUser();
    context->pool().waitIdle();  // what the sweep found goes there
    EXPECT_FALSE(base::files::exists(lesson)) << "the deleted lesson is back";
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(home, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (base::files::isWorkingName(it->path().filename().string())) left.push_back(it->path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    if (std::string(c.user) != "10001") EXPECT_FALSE(base::files::exists(documents + "/" + c.user));
    context.reset();
  }
}

TEST(UnpackProcessChild, FetchesTheLessonsPackageUntilKilled) {
  const char* home = std::getenv(kHomeVariable);
  const char* url = std::getenv(kUrlVariable);
  if (!home || !url) GTEST_SKIP() << "run by UnpackProcessTest only";
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, url);
  downloadtest::signInDemoUser();
  fetchPackage(*context);
  context->mainLoop().runUntil([] { return false; }, 120.0);
  ADD_FAILURE() << "not killed";
}

TEST(PackageUnpackTest, AKillWhileANewerPackageMovesInLeavesTheWholeOldOrNewOneOrAFetchNeverAMix) {
  testsupport::TempDir work;
  const std::string data = work.path() + "/data";
  const std::string served = data + "/course/9001/sco01/data.zip";
  const std::string older = work.path() + "/older.zip";
  ASSERT_TRUE(base::files::createDirectories(data + "/course/9001/sco01"));
  ASSERT_TRUE(makePackage(older, "older"));
  ASSERT_TRUE(makePackage(served, "newer"));
  sample::Server::Options options;
  options.dataDir = data;
  sample::Server server(options);
  ASSERT_TRUE(server.start());
  const std::string home = work.path() + "/home";
  const std::string lesson = lessonFolder(home);

  bool cut = false;
  for (int attempt = 0; attempt < 10 && !cut; ++attempt) {
    // The lesson's earlier copy, whole, and nothing else.
    ASSERT_TRUE(base::files::removeAll(lesson));
    ASSERT_TRUE(archive::unzipFile(older, lesson + "/data").ok());
    // Renames into its pages folder, wherever it stands meanwhile.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (lesson + "/data/pages").c_str(), IN_MOVED_TO), 0);
    testsupport::ChildProcess child({base::files::executablePath(), "--gtest_filter=UnpackProcessChild.*"},
                                    {std::string(kHomeVariable) + "=" + home,
                                     std::string(kUrlVariable) + "=" + server.baseUrl()});
    ASSERT_TRUE(child.started());
    // Killed once a third of the pages have moved in.
    int moved = 0;
    alignas(inotify_event) char events[64 * 1024];
    pollfd ready{watch, POLLIN, 0};
    while (moved < kPages / 3 && ::poll(&ready, 1, 30000) > 0) {
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & IN_MOVED_TO) ++moved;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    child.kill();
    ::close(watch);
    ASSERT_TRUE(child.killedBy(SIGKILL)) << "the child ended by itself: " << child.describe() << "\n"
                                         << child.output();
    ASSERT_GE(moved, kPages / 3) << "the newer package never moved in";
    // The cut landed part-way when some folder of the lesson holds files of both.
    for (const auto& name : base::files::listDirectory(lesson))
      if (versionsIn(lesson + "/" + name).size() == 2) cut = true;
  }
  ASSERT_TRUE(cut) << "no kill landed while the files moved in";

  // The next run on the same home, then the next open of the lesson.
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, server.baseUrl());
  downloadtest::signInDemoUser();
  context->pool().waitIdle();  // what the sweep found goes there
  EXPECT_EQ(base::files::listDirectory(lesson), base::files::isDirectory(lesson + "/data")
                                                    ? std::vector<std::string>{"data"}
                                                    : std::vector<std::string>{})
      << "left behind";
  const auto found = versionsIn(lesson + "/data");
  if (base::files::isFile(lesson + "/data/data.xml")) {
    // Opened as it stands: one version, whole.
    ASSERT_EQ(found.size(), 1u) << "a mix of both packages opens";
    EXPECT_EQ(found.begin()->second, kPages + 1);
  } else {
    // Read as not unpacked: fetched and unpacked again, whole.
    EXPECT_TRUE(DataManager::lessonLacksPackage(3, "9001", "sco01"));
    ASSERT_TRUE(fetchPackage(*context));
    EXPECT_EQ(versionsIn(lesson + "/data"), (std::map<std::string, int>{{"newer", kPages + 1}}));
  }
  context.reset();
  server.stop();
}

}  // namespace
