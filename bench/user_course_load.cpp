// Loading the user's whole enrolment list of 5,000 enrolments
// ("user_course!all.do") into a database that already holds them, as every
// reload does: fetched from the sample server, stored, parsed, mapped to
// courses and written to the local tables (the enrolments with their links,
// and the catalogue rows, in one transaction), side by side with `jq '.user_course | length'`
// reading the same answer (bench/SideBySide.h). jq is a yardstick (it only
// reads the answer), not a peer doing the same work: goal within 3x of its
// time. The client's own work has budgets of its own: 5,000 enrolments
// loaded in at most 300 ms (the median of the pairs), peak memory under
// 100 MB. The parts of the load (mapping the stored answer, writing the
// rows) are printed beside. The server encodes its answer once
// (bench/ClientBench.h): its encoding is no work of the client's.
//
// The answer (ORVANE_BENCH_ENROLMENTS enrolments, 5,000 by default) is made
// by the sample server's process, a child started before this one makes any
// thread, so this process's peak memory is the client's own. Everything is
// removed at the end.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "bench/ClientBench.h"
#include "bench/SideBySide.h"
#include "core/model/Course.h"
#include "core/net/UserModel.h"
#include "core/store/CommonDao.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/Reachability.h"

namespace {

std::string gWork;
std::string gAnswerFile;
std::string gBase;
int gCount = 5000;
std::unique_ptr<base::AppContext> gContext;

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

// As enrolments::reloadAll writes them.
bool write(const std::vector<std::shared_ptr<Course>>& courses) {
  return CommonDao::sharedInstance().storeAllEnrolments(courses);
}

std::vector<std::shared_ptr<Course>> stored() {
  std::vector<std::shared_ptr<Course>> courses;
  UserModel("unused").getLocalDataWithSuccessBlock(
      [&](const std::vector<std::shared_ptr<Course>>& list) { courses = list; }, {});
  return courses;
}

// The median seconds of `work` over the pair count.
double medianSeconds(const std::function<bool()>& work) {
  std::vector<double> times;
  for (int i = 0; i < benchsupport::pairCount(); ++i) times.push_back(benchsupport::seconds(work));
  return benchsupport::median(times);
}

}  // namespace

int main() {
  using namespace benchsupport;
  if (const char* n = std::getenv("ORVANE_BENCH_ENROLMENTS")) gCount = std::max(1, std::atoi(n));
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-core-");
  if (!work) return 1;
  gWork = *work;
  gAnswerFile = gWork + "/user_course_all.json";

  // The server (and the answer it gives) lives in a child process.
  auto server = clientbench::startAnswerServer("user_course!all", gAnswerFile, [] {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < gCount; ++i) list.push_back(enrolment(i));
    return nlohmann::json{{"status", 1}, {"user_course", list}}.dump();
  });
  if (server.pid < 0) return 1;
  gBase = clientbench::baseUrl(server);

  base::log::Capture quiet;  // the runner's lines are not figures
  gContext = clientbench::clientContext(gWork + "/home", gBase);

  const double startMb = peakRssMb();
  const std::string count = gCount == 5000 ? "5,000" : std::to_string(gCount);
  const std::string figure = count + " enrolments loaded into a filled database, vs jq reading them (a yardstick)";
  Times times;
  const bool ok = compare(
      figure, Ratio::Time, atMost(3.0), {"client", [] {
                                           return seconds([] {
                                             auto courses = fetch();
                                             if (static_cast<int>(courses.size()) != gCount) return false;
                                             return write(courses);
                                           });
                                         }},
      {"jq", [] {
         return seconds([] { return runProcess({"jq", ".user_course | length", gAnswerFile}, "", true) == 0; });
       }},
      &times);
  if (ok) {
    report(count + " enrolments loaded into a filled database, the client's time", median(times.client) * 1000, " ms",
           atMost(300));
    report("peak memory, " + count + " enrolments loaded", peakRssMb(), " MB",
           below(100));
    std::printf("  (%.1f MB before the first load; jq's peak %.1f MB)\n", startMb,
                peakRssMbOf({"jq", ".user_course | length", gAnswerFile}, gWork + "/jq.rss"));
    auto courses = stored();
    const double map = medianSeconds([] { return static_cast<int>(stored().size()) == gCount; });
    const double rows = medianSeconds([&] { return write(courses); });
    std::printf("  parts (median): read + parse + map %.1f ms, the enrolment and catalogue rows written %.1f ms\n",
                map * 1000, rows * 1000);
    std::fflush(stdout);
  }

  gContext.reset();
  stopServerProcess(server);
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
