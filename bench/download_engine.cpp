// The download engine against the standard tools, side by side in one run
// (bench/SideBySide.h: pairs in turn, min/median/max ratios, each goal):
//
//   a lesson file through the engine (the job from the lesson's row, the
//     request in the file queue, the partial file, the progress on the row's
//     button and in the "download_course" row, the finished row) against
//     `curl -s -o FILE URL` of the same file, flushed to disk afterwards
//     (fsync) as the engine flushes its file before moving it into place;
//     the engine's peak memory
//   a lesson package of a few hundred files unpacked by archive::unzipFile,
//     the call the engine unpacks a fetched package with, into the lesson's
//     empty data folder, against `unzip -o -q` of the same archive into an
//     empty folder, then a flush of what it wrote (fdatasync of each file,
//     fsync of each folder), as the unpacker flushes what it unpacked (the
//     unpacking alone: the engine's fetching of the package is not in it)
//   the main loop's longest stall while the engine unpacks a fetched
//     package of 5,000 small files (from the package's arrival to the
//     engine's "downloadFinished"): how late, at worst, a step due on the
//     main loop every millisecond runs, each run's worst, min/median/max
//     over the runs; goal under 50 ms on the median (the unpack runs off
//     the main loop, so the screen goes on while it unpacks)
//   the main loop's longest stall while a downloaded lesson of 15,000
//     small files is deleted (as the chapter list deletes it: its row, its
//     files, the course's size asked for again), from the delete until its
//     files are gone from the disk, measured the same way; goal under 50 ms
//     on the median (the files leave their names at once and are deleted
//     on the background pool)
//
// Both downloads are checked against the served file's SHA-256 (not timed).
//
// The file (ORVANE_BENCH_MB megabytes of random bytes, 256 by default) and
// the package are generated into a temporary folder; the sample server
// serves them from a child process, so this process holds only the client.
// Everything is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "bench/FileHash.h"
#include "bench/SideBySide.h"
#include "bench/StallProbe.h"
#include "bench/SmallFilesPackage.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/ScormDao.h"
#include "core/store/SqliteManager.h"
#include "platform/archive/Unzip.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/net/Reachability.h"
#include "study/download/CircularProgressView.h"

namespace {

constexpr const char* kKey = "9001_sco01";

std::string gWork;
std::string gUrl;
std::string gPackage;
int64_t gSize = 0;
std::string gSha256;  // the served file's
std::unique_ptr<base::AppContext> gContext;

// xorshift bytes: incompressible, like media.
void fill(std::vector<uint64_t>& block, uint64_t& x) {
  for (auto& v : block) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = x;
  }
}

bool writeRandomFile(const std::string& path, int64_t size, uint64_t seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  for (int64_t done = 0; done < size;) {
    fill(block, seed);
    size_t n = static_cast<size_t>(std::min<int64_t>(size - done, block.size() * sizeof(uint64_t)));
    if (std::fwrite(block.data(), 1, n, f) != n) {
      std::fclose(f);
      return false;
    }
    done += static_cast<int64_t>(n);
  }
  return std::fclose(f) == 0;
}

// A package like a three-screen lesson's: 300 slides and pages of a few KB
// to a few hundred KB in 12 folders, with its XML files.
bool makePackage(const std::string& folder, const std::string& zip) {
  uint64_t seed = 0x51ed27e1;
  std::vector<uint64_t> block(1 << 15);
  for (int i = 0; i < 300; ++i) {
    const std::string dir = folder + "/pages" + std::to_string(i % 12);
    base::files::createDirectories(dir);
    fill(block, seed);
    const size_t size = 2048 + (seed % (96 * 1024));
    std::string bytes(reinterpret_cast<const char*>(block.data()), std::min(size, block.size() * 8));
    // Half the pages are text-like and compress.
    if (i % 2) std::fill(bytes.begin() + static_cast<long>(bytes.size() / 3), bytes.end(), 'a');
    if (!base::files::writeFileAtomically(dir + "/p" + std::to_string(i) + ".html", bytes)) return false;
  }
  base::files::writeFileAtomically(folder + "/course.xml", "<course/>");
  base::files::writeFileAtomically(folder + "/data.xml", "<data/>");
  return benchsupport::runProcess({"zip", "-q", "-r", zip, "."}, folder) == 0;
}

// The signed-in user with the bench course's row, lesson and queued download.
void prepareUser() {
  net::Reachability::shared().setOverride(net::NetworkStatus::WiFi);
  FileManager::sharedManager().createAllDirectory("10001");
  SqliteManager::sharedManager().createDatabase();
  DataManager::sharedManager().login = Login::initWithDictionary(nlohmann::json{{"id", 10001}, {"status", 1}});
  SqliteManager::sharedManager().executeUpdateWithSql(
      SqlStatement("insert into course (id, course_no, course_name, courseware_type, definition) values (9001, "
                   "'9001', 'bench', 1, 0)"));
  auto chapter = std::make_shared<ImsmanifestXML>();
  chapter->ID = "ch1";
  auto lesson = std::make_shared<ImsmanifestXML>();
  lesson->identifierref = "sco01";
  lesson->resource = "sco01/index.html";
  chapter->cellList.push_back(lesson);
  ScormDao::sharedInstance().insertScorm({chapter}, "9001");
}

// One download of the lesson file through the engine: seconds, or -1.
double engineDownload() {
  auto& hub = DataManager::sharedManager();
  const std::string dest = FileManager::sharedManager().QoDownloadPath() + "/course/9001/sco01/1.mp4";
  base::files::removeAll(dest);
  DownloadCourseDao::sharedInstance().insertFresh(kKey, 3, 0);
  hub.downloadCourseList.clear();
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  const double s = benchsupport::seconds([&] {
    auto job = hub.downloadWithKey(kKey);
    if (!job) return false;
    // A visible row's button: every report moves it and rewrites the row.
    auto button = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 44, 44});
    button->ID = kKey;
    job->cpv = button;
    hub.downloadResource(job);
    DownloadCourseDao::Row row;
    gContext->mainLoop().runUntil(
        [&] { return DownloadCourseDao::sharedInstance().row(kKey, row) && (row.status == 4 || row.status == 6); },
        600);
    return row.status == 4;
  });
  return s >= 0 && benchsupport::sha256OfFile(dest) == gSha256 ? s : -1;
}

double curlDownload() {
  const std::string dest = gWork + "/curl/1.mp4";
  base::files::createDirectories(gWork + "/curl");
  base::files::removeAll(dest);
  // The file then flushed to disk, as the engine's final step flushes its own.
  const double s = benchsupport::seconds([&] {
    return benchsupport::runProcess({"curl", "-s", "-f", "-o", dest, gUrl}) == 0 && base::files::syncFile(dest);
  });
  return s >= 0 && benchsupport::sha256OfFile(dest) == gSha256 ? s : -1;
}

// Unpacking into an empty data folder (the engine unpacks into the lesson's
// own, which a failed attempt leaves empty): seconds, or -1.
double unpack(const std::string& data, const std::function<bool()>& work) {
  base::files::removeAll(data);
  base::files::createDirectories(data);
  return benchsupport::seconds(work);
}

// A step due on the main loop every millisecond that notes how late it
// runs, once `measuring` has said so; the longest wait, in seconds, is the
// main loop's longest stall meanwhile.
struct Ticker {
  using Clock = std::chrono::steady_clock;
  static constexpr double kEvery = 0.001;
  explicit Ticker(std::function<bool()> measure) : measuring(std::move(measure)) {}
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void schedule() {
    due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kEvery));
    dispatch::after(kEvery, [this] { tick(); });
  }
  void tick() {
    const std::chrono::duration<double> late = Clock::now() - due;
    if (!counting) counting = measuring();
    if (counting) longest = std::max(longest, late.count());
    if (!ticking) {
      stopped = true;
      return;
    }
    schedule();
  }
  // Runs the loop until the step has stopped.
  void stop(base::RunLoop& loop) {
    ticking = false;
    loop.runUntil([this] { return stopped; }, 10);
  }

  std::function<bool()> measuring;
  double longest = 0;
  bool counting = false, ticking = true, stopped = false;
  Clock::time_point due;
};

// The main loop's longest stall, in seconds, while the engine unpacks the
// lesson's package into the lesson's empty data folder: a step due every
// millisecond notes how late it runs, from the package's arrival (the
// engine's finished request hands it to the unpack) until the engine posts
// "downloadFinished" (the unpack has ended). -1 when the package did not
// unpack.
double longestStall() {
  auto& hub = DataManager::sharedManager();
  auto& loop = gContext->mainLoop();
  const std::string data = FileManager::sharedManager().QoDownloadPath() + "/course/9001/sco01/data";
  base::files::removeAll(data);
  DownloadCourseDao::sharedInstance().insertFresh(kKey, 1, 0);
  hub.downloadCourseList.clear();
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  auto job = hub.downloadWithKey(kKey);
  if (!job) return -1;
  bool finished = false;
  auto token = base::NotificationCenter::defaultCenter().observe(
      DataManager::kDownloadFinished, [&](const base::Notification&) { finished = true; });

  // The package is in: the step that finds it counts the wait that may
  // hold the engine's handing it over.
  Ticker ticker([&] { return base::files::isFile(job->datapath); });
  ticker.schedule();
  hub.downloadDataPackage(job);
  // The media file that would follow is not part of the figure.
  job->imsmanifest->status = 0;
  const bool ended = loop.runUntil([&] { return finished; }, 600);
  ticker.stop(loop);
  loop.runUntil([&] { return hub.getAllOperationCount() == 0; }, 60);
  const double longest = ticker.longest;
  return ended && base::files::isFile(data + "/sco0/page0/f0.html") ? longest : -1;
}

// Writes a downloaded lesson of `files` small files (pages in 300 folders
// two levels deep) into `lesson`.
bool writeLesson(const std::string& lesson, int files) {
  for (int i = 0; i < files; ++i) {
    const std::string folder = lesson + "/data/sco" + std::to_string(i % 300 / 20) + "/page" + std::to_string(i % 300);
    if (i < 300 && !base::files::createDirectories(folder)) return false;
    const std::string path = folder + "/f" + std::to_string(i) + ".html";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fprintf(f, "<div>page %d of the lesson</div>\n", i) > 0;
    if (std::fclose(f) != 0 || !written) return false;
  }
  return base::files::writeFileAtomically(lesson + "/1.mp3", std::string(1 << 20, 'v'));
}

// The main loop's longest stall, in seconds, while a downloaded lesson of
// 15,000 files is deleted as the chapter list deletes one: its row goes,
// its files, and the storage line asks for the course's size again; from
// the delete until the lesson's files are gone from the disk. -1 when they
// did not go.
double longestDeleteStall() {
  auto& loop = gContext->mainLoop();
  auto& files = FileManager::sharedManager();
  const std::string course = files.QoDownloadPath() + "/course/9001";
  const std::string lesson = course + "/sco01";
  base::files::removeAll(lesson);
  if (!writeLesson(lesson, 15000)) return -1;
  DownloadCourseDao::sharedInstance().insertFresh(kKey, 4, 1.0f);
  // The course page has shown the lesson's size before.
  bool counted = false;
  if (!files.countedCourseSize("9001", [&] { counted = true; }) && !loop.runUntil([&] { return counted; }, 600))
    return -1;

  // Gone: the lesson's folder (kept) empty, and nothing set aside beside it.
  auto gone = [&] {
    const auto beside = base::files::listDirectory(course);
    return base::files::listDirectory(lesson).empty() &&
           std::none_of(beside.begin(), beside.end(), [](const std::string& name) { return base::files::isWorkingName(name); });
  };
  bool deleted = false;
  Ticker ticker([] { return true; });
  ticker.schedule();
  dispatch::main([&] {
    DownloadCourseDao::sharedInstance().deleteLesson(kKey);
    files.deleteBelowUserFolder("course/9001/sco01", true);
    files.countedCourseSize("9001", [] {});
    deleted = true;
  });
  const bool ended = loop.runUntil([&] { return deleted && gone(); }, 600);
  ticker.stop(loop);
  return ended ? ticker.longest : -1;
}

}  // namespace

int main() {
  const char* mb = std::getenv("ORVANE_BENCH_MB");
  gSize = static_cast<int64_t>(mb ? std::atoll(mb) : 256) << 20;
  auto work = base::files::makeTempDirectory(benchsupport::tempRoot(), "orvane-bench-download-");
  if (!work) return 1;
  gWork = *work;
  const std::string data = gWork + "/data";
  base::files::createDirectories(data + "/course/9001/sco01");
  if (!writeRandomFile(data + "/course/9001/sco01/1.mp4", gSize, 0x9e3779b97f4a7c15ull) ||
      (gSha256 = benchsupport::sha256OfFile(data + "/course/9001/sco01/1.mp4")).empty()) {
    std::fprintf(stderr, "cannot write the test file\n");
    return 1;
  }
  gPackage = gWork + "/data.zip";
  if (!makePackage(gWork + "/package", gPackage) || !benchsupport::makeSmallFiles(gWork + "/small") ||
      !benchsupport::zipFolder(gWork + "/small", data + "/course/9001/sco01/data.zip")) {
    std::fprintf(stderr, "cannot make the package\n");
    return 1;
  }

  // The server lives in a child process, started before this one makes any thread.
  auto server = benchsupport::startServerProcess([&data](const benchsupport::ServerReady& ready) {
    if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
    sample::Server::Options o;
    o.dataDir = data;
    sample::Server s(o);
    ready(s.start() ? s.port() : -1);
  });
  if (server.pid < 0) return 1;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/tm";
  gUrl = base + "/course/9001/sco01/1.mp4";

  base::AppContext::Options o;
  o.home = gWork + "/home";
  base::files::createDirectories(o.home);
  o.settings.set(base::Settings::kBaseUrl, base);
  gContext = std::make_unique<base::AppContext>(std::move(o));
  // The client's log lines are not figures.
  if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
  prepareUser();

  using namespace benchsupport;
  const std::string size = std::to_string(gSize >> 20) + " MB";
  bool ok = compare("lesson file of " + size + " through the engine, vs curl -o then fsync", Ratio::Speed,
                    atLeast(0.9),
                    {"engine", engineDownload}, {"curl", curlDownload});
  if (ok) report("peak memory, engine download of " + size, peakRssMb(), " MB", below(64));
  const std::string lessonData = FileManager::sharedManager().QoDownloadPath() + "/course/9001/sco02/data";
  const std::string unzipData = gWork + "/unzip/data";
  auto engineUnpack = [&] {
    return unpack(lessonData, [&] { return archive::unzipFile(gPackage, lessonData).ok(); });
  };
  auto unzipUnpack = [&] {
    return unpack(unzipData, [&] {
      return runProcess({"unzip", "-o", "-q", gPackage, "-d", unzipData}) == 0 &&
             benchsupport::flushWhatIsBelow(unzipData);
    });
  };
  ok = compare("package of 300 files unpacked by archive::unzipFile (the engine's unpack call), vs unzip -o -q "
               "then fdatasync of each file and fsync of each folder it wrote",
               Ratio::Speed, atLeast(0.9),
               {"engine", engineUnpack}, {"unzip", unzipUnpack}) &&
       ok;

  ok = stallFigure("main loop's longest stall while the engine unpacks a package of 5,000 small files",
                   longestStall) &&
       ok;
  ok = stallFigure("main loop's longest stall while a downloaded lesson of 15,000 files is deleted",
                   longestDeleteStall) &&
       ok;

  gContext.reset();
  benchsupport::stopServerProcess(server);
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
