// Big list answers against the screens that show them. Each figure is the
// client's own, judged on the median of the runs (the first run warms up):
//
// - The main loop's longest stall from the request to the home page shown
//   (the recommendations' scene, its grid laid out with its tiles on
//   screen) with an answer of about 30 MB (ORVANE_BENCH_BIG_MB): one course
//   group of about 190,000 tiles. Goal under 50 ms: a step due every
//   millisecond never waits longer, so the terminal and the screens go on
//   while the answer is fetched, stored, parsed, mapped and shown.
// - The same for the course list screen (the hottest courses, list type 1)
//   with a course list answer of about 30 MB (about 50,000 courses): the
//   rows on screen, the catalogue rows written.
// - How long an elect's answer waits behind a 30 MB answer still being
//   read: the home page's answer is in and being read when an elect is
//   sent; from the elect's request to its answer handed back. Goal under
//   100 ms: a person takes an answer within a tenth of a second as at once,
//   and the elect's answer shares nothing with the home page's, so it has
//   nothing to wait for (a 30 MB answer takes seconds to read). Printed
//   beside: the same elect sent alone.
//
// The answers are made by the sample server's process, a child started
// before this one makes any thread. Everything is removed at the end.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "bench/ClientBench.h"
#include "bench/SideBySide.h"
#include "bench/StallProbe.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/RecommendViewController.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "resources/Scenes.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

std::unique_ptr<base::AppContext> gContext;
std::shared_ptr<ui::Window> gWindow;
size_t gTiles = 0;
size_t gCourses = 0;

// A course tile of the home page.
json tile(size_t i) {
  const auto id = static_cast<int64_t>(30000 + i);
  return {{"course_id", id},
          {"course_name", "公务员能力提升课程 第" + std::to_string(i) + "讲"},
          {"logo2", "/upload/logo/" + std::to_string(id) + ".jpg"},
          {"lecturer", "王建国"},
          {"create_time", "2025-09-01"},
          {"elective_count", static_cast<int64_t>(i * 7 % 1000)}};
}

// The answers: the home page of one huge group (with a few banners and a
// subject group beside it), the hottest courses, an elect taken.
benchsupport::ServerProcess startServer(size_t bytes) {
  return benchsupport::startServerProcess([bytes](const benchsupport::ServerReady& ready) {
    json tiles = json::array();
    for (size_t i = 0, n = bytes / (tile(0).dump().size() + 1) + 1; i < n; ++i) tiles.push_back(tile(i));
    json banners = json::array();
    for (int i = 0; i < 3; ++i) banners.push_back({{"type", 1}, {"param", 1001 + i}, {"logo", "/upload/b.jpg"}});
    const std::string home =
        json{{"status", 1},
             {"recommend_big", banners},
             {"recommend_small", {{{"category_name", "最新课程"}, {"course", std::move(tiles)}}}},
             {"category", {{{"category_name", "综合"}, {"subject", {{{"id", 11}, {"name", "公文"}}}}}}}}
            .dump();
    json courses = json::array();
    for (size_t i = 0, n = bytes / (clientbench::course(0).dump().size() + 1) + 1; i < n; ++i)
      courses.push_back(clientbench::course(static_cast<int>(i)));
    const std::string hot = json{{"status", 1}, {"course", std::move(courses)}}.dump();
    const std::string elect =
        json{{"status", 1}, {"message", "选课成功"}, {"user_course_id", "uc9001"}, {"elective_count", 8}}.dump();
    // The long answers are encoded once: the server's encoding at each
    // request is no work of the client's.
    const sample::Response homeAnswer = sample::gzippedJsonResponse(home), hotAnswer = sample::gzippedJsonResponse(hot);
    sample::Server s;
    s.handle("recommend", [&homeAnswer](const sample::RecordedRequest&) { return homeAnswer; });
    s.handle("channel!hot", [&hotAnswer](const sample::RecordedRequest&) { return hotAnswer; });
    s.handle("course!elective", [&elect](const sample::RecordedRequest&) { return sample::jsonResponse(elect); });
    s.handle("user_course!all", [](const sample::RecordedRequest&) {
      return sample::jsonResponse(R"({"status":1,"user_course":[]})");
    });
    ready(s.start() ? s.port() : -1);
  });
}

// The screen shown: pushed as the root of a navigation screen in the window,
// until `shown` says its list is in; laid out then, as the next turn of the
// loop would. Answers the main loop's longest stall from the push to the
// list on screen, or -1.
template <typename Screen>
double stallUntilShown(const char* scene, const std::function<void(Screen&)>& prepare,
                       const std::function<bool(Screen&)> shown) {
  auto& loop = gContext->mainLoop();
  auto board = ui::Storyboard::named("Main");
  auto screen = std::dynamic_pointer_cast<Screen>(board ? board->instantiate(scene) : nullptr);
  if (!screen) return -1;
  if (prepare) prepare(*screen);
  benchsupport::StallProbe probe;
  gWindow->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  const bool came = loop.runUntil([&] { return shown(*screen); }, 600);
  screen->view()->layoutIfNeeded();
  const double longest = probe.stop(loop);
  gWindow->setRootViewController(nullptr);
  screen.reset();
  loop.drain();
  // What the screen let go is gone before the next run.
  gContext->pool().waitIdle();
  return came ? longest : -1;
}

double homePageStall() {
  return stallUntilShown<RecommendViewController>(
      "RecommendViewController", {}, [](RecommendViewController& home) {
        if (home.smallArray.empty() || !home.smallArray[0]) return false;
        home.courseCollectionView->layoutIfNeeded();
        return home.smallArray[0]->at("course").size() == gTiles && !home.courseCollectionView->visibleCells().empty();
      });
}

double listScreenStall() {
  return stallUntilShown<FinishedCourseViewController>(
      "FinishedCourseViewController", [](FinishedCourseViewController& list) { list.type = 1; },
      [](FinishedCourseViewController& list) {
        if (list.dataArray.size() != gCourses) return false;
        list.mainTableView->layoutIfNeeded();
        return !list.mainTableView->visibleCells().empty();
      });
}

// Seconds from an elect's request to its answer handed back; with
// `behindHomePage`, sent once the home page's 30 MB answer is in and being
// read. -1 when it failed, or when the home page's answer was no longer
// being read as the elect's came back.
double electWait(const std::string& base, bool behindHomePage) {
  auto& loop = gContext->mainLoop();
  auto& hub = DataManager::sharedManager();
  bool homeDone = !behindHomePage;
  if (behindHomePage) {
    hub.parseJsonData(base + "/device/recommend.do?user_id=10001", "recommend.json", false, jsontype::kRecommend,
                      [&](const std::optional<JsonList>&) { homeDone = true; });
    // Its answer is in: the transfer has ended and the read has begun.
    loop.runUntil([] { return net::HttpClient::shared().activeTransfers() == 0; }, 600);
    loop.drain();
  }
  bool elected = false, homeStillBeingRead = false;
  const Clock::time_point sent = Clock::now();
  Clock::time_point answered;
  hub.parseJsonData(base + "/device/course!elective.do?user_id=10001&course_id=9001", "elective.json", false,
                    jsontype::kWholeAnswer, [&](const std::optional<JsonList>& list) {
                      answered = Clock::now();
                      elected = list.has_value();
                      homeStillBeingRead = !homeDone;
                    });
  loop.runUntil([&] { return elected && homeDone; }, 600);
  gContext->pool().waitIdle();
  loop.drain();
  if (!elected || (behindHomePage && !homeStillBeingRead)) return -1;
  return std::chrono::duration<double>(answered - sent).count();
}

}  // namespace

int main() {
  using namespace benchsupport;
  const char* mb = std::getenv("ORVANE_BENCH_BIG_MB");
  const size_t bytes = static_cast<size_t>(std::max(1, mb ? std::atoi(mb) : 30)) << 20;
  gTiles = bytes / (tile(0).dump().size() + 1) + 1;
  gCourses = bytes / (clientbench::course(0).dump().size() + 1) + 1;
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-big-");
  if (!work) return 1;
  auto server = startServer(bytes);
  if (server.pid < 0) return 1;
  const std::string base = clientbench::baseUrl(server);

  base::log::Capture quiet;  // the runner's lines are not figures
  gContext = clientbench::clientContext(*work + "/home", base);
  resources::registerScenes();
  DataManager::sharedManager().login = Login::initWithDictionary({{"id", "10001"}, {"status", 1}});
  gWindow = std::make_shared<ui::Window>();
  gWindow->makeKeyAndVisible();

  const std::string size = formatNumber(static_cast<double>(bytes >> 20), " MB");
  bool ok = stallFigure("main loop's longest stall from the request to the home page shown, an answer of " + size +
                            " (" + std::to_string(gTiles) + " courses in one group)",
                        homePageStall);
  ok = stallFigure("main loop's longest stall from the request to the course list screen shown, a list of " + size +
                       " (" + std::to_string(gCourses) + " courses)",
                   listScreenStall) &&
       ok;

  // The elect alone, then behind the home page's answer.
  std::vector<double> alone, behind;
  for (int run = 0; run <= pairCount(); ++run) {
    const double a = electWait(base, false);
    const double b = electWait(base, true);
    if (a < 0 || b < 0) {
      behind.clear();
      break;
    }
    std::printf("  run %d: an elect's answer alone %.1f ms, behind a %s answer being read %.1f ms\n", run, a * 1000,
                size.c_str(), b * 1000);
    std::fflush(stdout);
    if (run > 0) {
      alone.push_back(a * 1000);
      behind.push_back(b * 1000);
    }
  }
  const std::string waitFigure = "an elect's answer, from its request to handed back, behind a " + size +
                                 " answer still being read";
  const Goal waitGoal = below(100);
  if (behind.empty()) {
    std::printf("%s: failed\n", waitFigure.c_str());
    record(waitFigure, "-", "-", "-", waitGoal.text(" ms"), "FAILED");
    ok = false;
  } else {
    const double mid = median(behind);
    std::printf("%s: min %.1f ms, median %.1f ms, max %.1f ms (alone: median %.1f ms); goal %s on the median: %s\n",
                waitFigure.c_str(), *std::min_element(behind.begin(), behind.end()), mid,
                *std::max_element(behind.begin(), behind.end()), median(alone), waitGoal.text(" ms").c_str(),
                verdictOf(waitGoal, mid));
    record(waitFigure, formatNumber(*std::min_element(behind.begin(), behind.end()), " ms"), formatNumber(mid, " ms"),
           formatNumber(*std::max_element(behind.begin(), behind.end()), " ms"), waitGoal.text(" ms"),
           verdictOf(waitGoal, mid));
    ok = waitGoal.met(mid) && ok;
  }
  std::fflush(stdout);

  gWindow.reset();
  gContext.reset();
  stopServerProcess(server);
  base::files::removeAll(*work);
  return ok ? 0 : 1;
}
