// A course list answer of 5,000 courses ("channel!hot.do", the hottest
// courses) shown in the course list screen: fetched from the sample server,
// stored, parsed, mapped to courses, written as catalogue rows and shown as
// the rows of the list (the table laid out with its first rows on screen),
// side by side with `jq '.course | length'` reading the same answer
// (bench/SideBySide.h). jq is a yardstick (it only reads the answer), not a
// peer doing the same work: goal within 3x of its time. The client's own
// work has budgets of its own: 5,000 courses shown in at most 300 ms (the
// median of the pairs), peak memory under 100 MB.
//
// The main loop's stall from the request to a screen shown with an answer
// of 30 MB is bench/big_answers.cpp's.
//
// The answer (ORVANE_BENCH_COURSES courses, 5,000 by default) is made by the
// sample server's process, a child started before this one makes any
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
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "resources/Scenes.h"

namespace {

std::string gWork;
std::string gAnswerFile;
std::string gBase;
int gCount = 5000;
std::unique_ptr<base::AppContext> gContext;
std::shared_ptr<ui::Window> gWindow;

// The list screen of the hottest courses, pushed as the home page does, until
// its rows are on screen.
bool showList() {
  auto board = ui::Storyboard::named("Main");
  auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
      board ? board->instantiate("FinishedCourseViewController") : nullptr);
  if (!list) return false;
  list->type = 1;
  auto navigation = std::make_shared<ui::NavigationController>(list);
  gWindow->setRootViewController(navigation);
  auto& loop = gContext->mainLoop();
  loop.runUntil([&] { return static_cast<int>(list->dataArray.size()) == gCount; }, 120);
  if (static_cast<int>(list->dataArray.size()) != gCount) return false;
  list->view()->layoutIfNeeded();
  list->mainTableView->layoutIfNeeded();
  const bool shown = !list->mainTableView->visibleCells().empty();
  gWindow->setRootViewController(nullptr);
  loop.drain();
  return shown;
}

}  // namespace

int main() {
  using namespace benchsupport;
  if (const char* n = std::getenv("ORVANE_BENCH_COURSES")) gCount = std::max(1, std::atoi(n));
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-list-");
  if (!work) return 1;
  gWork = *work;
  gAnswerFile = gWork + "/course_channel_4.json";

  // The server (and the answer it gives) lives in a child process.
  auto server = clientbench::startAnswerServer("channel!hot", gAnswerFile, [] {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < gCount; ++i) list.push_back(clientbench::course(i));
    return nlohmann::json{{"status", 1}, {"course", list}}.dump();
  });
  if (server.pid < 0) return 1;
  gBase = clientbench::baseUrl(server);
  base::log::Capture quiet;  // the runner's lines are not figures
  gContext = clientbench::clientContext(gWork + "/home", gBase);
  resources::registerScenes();
  DataManager::sharedManager().login = Login::initWithDictionary({{"id", "10001"}, {"status", 1}});
  gWindow = std::make_shared<ui::Window>();
  gWindow->makeKeyAndVisible();

  const double startMb = peakRssMb();
  const std::string count = gCount == 5000 ? "5,000" : std::to_string(gCount);
  Times times;
  const bool ok =
      compare(count + " courses of a list answer shown in the list screen, vs jq reading them (a yardstick)",
              Ratio::Time, atMost(3.0), {"client", [] { return seconds(showList); }},
              {"jq", [] {
                 return seconds([] { return runProcess({"jq", ".course | length", gAnswerFile}, "", true) == 0; });
               }},
              &times);
  if (ok) {
    report(count + " courses of a list answer shown in the list screen, the client's time",
           median(times.client) * 1000, " ms", atMost(300));
    report("peak memory, " + count + " courses shown in the list screen", peakRssMb(), " MB", below(100));
    std::printf("  (%.1f MB before the first load; jq's peak %.1f MB)\n", startMb,
                peakRssMbOf({"jq", ".course | length", gAnswerFile}, gWork + "/jq.rss"));
    std::fflush(stdout);
  }

  gWindow.reset();
  gContext.reset();
  stopServerProcess(server);
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
