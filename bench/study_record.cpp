// Building and enciphering a study record of 5,000 lessons (100 enrolments
// of 50 lessons each), as the study-record upload does before it posts it:
// grouping the rows by enrolment, the digest, the compact JSON text and the
// DES cipher with Base64. bench/core_bench.sh runs it and prints the figures.
//
//   BM_BuildStudyRecord   record + JSON text + cipher
//   BM_EncipherOnly       the cipher of the same JSON text

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/net/DataManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"

namespace {

constexpr int kLessons = 5000;
constexpr int kPerEnrolment = 50;
std::unique_ptr<base::AppContext> gContext;

std::vector<nlohmann::json> rows() {
  std::vector<nlohmann::json> out;
  out.reserve(kLessons);
  // Rows come in table order: the enrolments interleave.
  for (int i = 0; i < kLessons; ++i) {
    const int enrolment = i % (kLessons / kPerEnrolment);
    out.push_back({{"id", i + 1},
                   {"course_sco_id", std::to_string(1000 + enrolment) + "_sco" + std::to_string(i)},
                   {"user_course_id", std::to_string(500000 + enrolment)},
                   {"learn_times", 1 + i % 5},
                   {"session_time", 60 * (i % 30)},
                   {"lesson_location", i % 600},
                   {"last_learn_time", "2026-01-05 10:00:00"},
                   {"duration", "600"},
                   {"course_id", 1000 + enrolment},
                   {"sco_id", "sco" + std::to_string(i)},
                   {"sco_name", "第" + std::to_string(i) + "节"},
                   {"sco_url", "sco" + std::to_string(i) + "/index.htm"},
                   {"type", "2"},
                   {"datetime", ""},
                   {"filename", "1.mp4"}});
  }
  return out;
}

void BM_BuildStudyRecord(benchmark::State& state) {
  const auto input = rows();
  auto& util = UtilManager::sharedManager();
  const std::string word = gContext->settings().digestWord();
  size_t bytes = 0;
  for (auto _ : state) {
    auto record = DataManager::buildStudyRecord(input, "2026-01-05 17:00:00", "10001",
                                                "8d1e4f2a-6b3c-4e7d-a1f0-2c9b5e7d3a61", word);
    std::string cipher = util.encryptWithText(base::toJson(record));
    bytes = cipher.size();
    benchmark::DoNotOptimize(cipher);
  }
  state.counters["cipher_kb"] = static_cast<double>(bytes) / 1024.0;
  state.SetItemsProcessed(state.iterations() * kLessons);
}

void BM_EncipherOnly(benchmark::State& state) {
  auto& util = UtilManager::sharedManager();
  const std::string text = base::toJson(DataManager::buildStudyRecord(rows(), "2026-01-05 17:00:00", "10001", "uuid",
                                                                      gContext->settings().digestWord()));
  for (auto _ : state) benchmark::DoNotOptimize(util.encryptWithText(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_BuildStudyRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncipherOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  auto work = base::files::makeTempDirectory("/tmp", "orvane-bench-record-");
  if (!work) return 1;
  base::AppContext::Options o;
  o.home = *work;
  o.virtualClock = true;
  o.settings = base::Settings::load();
  gContext = std::make_unique<base::AppContext>(std::move(o));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  gContext.reset();
  base::files::removeAll(*work);
  return 0;
}
