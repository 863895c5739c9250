// Loading the user's whole enrolment list of 5,000 enrolments
// ("user_course!all.do"): fetched from the sample server, stored, parsed,
// mapped to courses and written to the local tables (the enrolments with
// their links, and the catalogue rows), against `jq` reading the same answer
// as a floor. bench/core_bench.sh runs it and prints the figures.
//
//   BM_LoadUserCourses   fetch + store + parse + map + write (the whole road)
//   BM_MapStoredAnswer   read + parse + map of the stored answer only
//   BM_WriteTables       the two table writes only
//   BM_JqFloor           a `jq '.user_course | length' FILE` process
//
// The answer (ORVANE_BENCH_ENROLMENTS enrolments, 5,000 by default) is made
// by the sample server's process, a child started before this one makes any
// thread, so this process's peak memory is the client's own. Everything is
// removed at the end.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/net/UserModel.h"
#include "core/store/CommonDao.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/Reachability.h"

extern char** environ;

namespace {

std::string gWork;
std::string gAnswerFile;
std::string gBase;
int gCount = 5000;
std::unique_ptr<base::AppContext> gContext;
double gStartRssMb = 0;  // this process's peak before the first load

// One enrolment as the service answers it: the course's fields and the
// enrolment's.
nlohmann::json enrolment(int i) {
  const int course = 10000 + i;
  return {{"id", 500000 + i},
          {"course_id", course},
          {"course_no", "C" + std::to_string(course)},
          {"course_name", "公务员能力提升课程 第" + std::to_string(i) + "讲"},
          {"category", "11,12"},
          {"course_introduction", "课程介绍：依法行政、公文写作与应急管理的综合课程。"},
          {"logo1", "/upload/logo/" + std::to_string(course) + ".jpg"},
          {"lecturer", "王建国"},
          {"lecturer_avatar", "/upload/avatar/t1.jpg"},
          {"lecturer_introduction", "行政学院教授。"},
          {"course_type", 1},
          {"courseware_type", 1 + i % 3},
          {"elective_count", i * 7 % 1000},
          {"comment_score", i % 5},
          {"comment_count", i % 40},
          {"period", 45},
          {"credit", 1},
          {"is_test", i % 2},
          {"create_time", "2025-09-01"},
          {"deleted", 0},
          {"definition", i % 2},
          {"status", i % 4 == 0 ? 1 : 0},
          {"progress", (i % 100) / 100.0},
          {"complete_year", i % 4 == 0 ? "2025" : ""},
          {"elective_time", "2025-09-03 09:12:00"},
          {"user_course_type", i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 3)},
          {"assign_id", i % 3 == 0 ? "71" : ""},
          {"assign_name", i % 3 == 0 ? "2025年度必修" : ""},
          {"class_id", i % 3 == 2 ? "801" : ""},
          {"class_name", i % 3 == 2 ? nlohmann::json("2025秋季处级干部培训班") : nlohmann::json(nullptr)}};
}

std::vector<std::shared_ptr<Course>> fetch() {
  std::vector<std::shared_ptr<Course>> courses;
  bool done = false;
  UserModel loader(gBase + "/device/user_course!all.do?user_id=10001");
  loader.doGetUserCourseWithSuccessBlock(
      [&](const std::vector<std::shared_ptr<Course>>& list) {
        courses = list;
        done = true;
      },
      [&](const net::HttpError*) { done = true; });
  gContext->mainLoop().runUntil([&] { return done; }, 120);
  return courses;
}

void write(const std::vector<std::shared_ptr<Course>>& courses) {
  CommonDao::sharedInstance().insertUserCourseJoinAssignAndClass(courses);
  DataManager::sharedManager().insertCourse(courses, "", 0);
}

void peakMemory(benchmark::State& state) {
  state.counters["peak_rss_mb"] = benchsupport::peakRssMb();
  state.counters["start_rss_mb"] = gStartRssMb;
}

void BM_LoadUserCourses(benchmark::State& state) {
  for (auto _ : state) {
    auto courses = fetch();
    if (static_cast<int>(courses.size()) != gCount) {
      state.SkipWithError("the load did not give every enrolment");
      return;
    }
    write(courses);
  }
  peakMemory(state);
  state.SetItemsProcessed(state.iterations() * gCount);
}

void BM_MapStoredAnswer(benchmark::State& state) {
  for (auto _ : state) {
    size_t n = 0;
    UserModel("unused").getLocalDataWithSuccessBlock(
        [&](const std::vector<std::shared_ptr<Course>>& list) { n = list.size(); }, {});
    if (static_cast<int>(n) != gCount) {
      state.SkipWithError("no stored answer");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * gCount);
}

void BM_WriteTables(benchmark::State& state) {
  std::vector<std::shared_ptr<Course>> courses;
  UserModel("unused").getLocalDataWithSuccessBlock(
      [&](const std::vector<std::shared_ptr<Course>>& list) { courses = list; }, {});
  for (auto _ : state) write(courses);
  state.SetItemsProcessed(state.iterations() * gCount);
}

void BM_JqFloor(benchmark::State& state) {
  long peakKb = 0;
  for (auto _ : state) {
    // Through /usr/bin/time: a child's own peak memory (a spawned child
    // would report this process's as well).
    const std::string report = gWork + "/jq.rss";
    std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", report, "jq", ".user_course | length",
                                     gAnswerFile};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, "/usr/bin/time", &actions, nullptr, argv.data(), environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      state.SkipWithError("/usr/bin/time is not installed");
      return;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("jq failed (is it installed?)");
      return;
    }
    if (auto text = base::files::readFile(report)) peakKb = std::max(peakKb, std::atol(text->c_str()));
  }
  state.counters["peak_rss_mb"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["answer_mb"] = static_cast<double>(base::files::fileSize(gAnswerFile)) / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * gCount);
}

void BM_WriteEnrolments(benchmark::State& state) {
  std::vector<std::shared_ptr<Course>> courses;
  UserModel("unused").getLocalDataWithSuccessBlock(
      [&](const std::vector<std::shared_ptr<Course>>& list) { courses = list; }, {});
  for (auto _ : state) CommonDao::sharedInstance().insertUserCourseJoinAssignAndClass(courses);
  state.SetItemsProcessed(state.iterations() * gCount);
}
BENCHMARK(BM_WriteEnrolments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK(BM_LoadUserCourses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MapStoredAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTables)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_JqFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (const char* n = std::getenv("ORVANE_BENCH_ENROLMENTS")) gCount = std::max(1, std::atoi(n));
  const char* tmp = std::getenv("TMPDIR");
  auto work = base::files::makeTempDirectory(tmp && *tmp ? tmp : "/tmp", "orvane-bench-core-");
  if (!work) return 1;
  gWork = *work;
  gAnswerFile = gWork + "/user_course_all.json";

  // The server (and the answer it gives) lives in a child process.
  auto server = benchsupport::startServerProcess([](const benchsupport::ServerReady& ready) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < gCount; ++i) list.push_back(enrolment(i));
    const std::string answer = nlohmann::json{{"status", 1}, {"user_course", list}}.dump();
    list = nullptr;
    if (!base::files::writeFileAtomically(gAnswerFile, answer)) return;
    sample::Server s;
    s.handle("user_course!all", [&answer](const sample::RecordedRequest&) { return sample::jsonResponse(answer); });
    ready(s.start() ? s.port() : -1);
  });
  if (server.pid < 0) return 1;
  gBase = "http://127.0.0.1:" + std::to_string(server.port) + "/tm";

  base::AppContext::Options o;
  o.home = gWork + "/home";
  o.virtualClock = true;
  o.settings = base::Settings::load();
  o.settings.set(base::Settings::kBaseUrl, gBase);
  base::files::createDirectories(o.home);
  gContext = std::make_unique<base::AppContext>(std::move(o));
  net::Reachability::shared().setOverride(net::NetworkStatus::WiFi);
  FileManager::sharedManager().createAllDirectory("10001");
  SqliteManager::sharedManager().createDatabase();

  gStartRssMb = benchsupport::peakRssMb();
  // The stored answer the partial benchmarks start from.
  if (static_cast<int>(fetch().size()) != gCount) {
    std::fprintf(stderr, "the first load failed\n");
    benchsupport::stopServerProcess(server);
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  gContext.reset();
  benchsupport::stopServerProcess(server);
  base::files::removeAll(gWork);
  return 0;
}
