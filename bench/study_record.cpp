// Building and enciphering a study record of 5,000 lessons (100 enrolments
// of 50 lessons each), as the study-record upload does before it posts it:
// grouping the rows by enrolment, the digest, the compact JSON text and the
// DES cipher with Base64: the median time, and the cipher's part of it.
// There is no standard tool doing the same work, so the figure has no peer
// and no goal.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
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

}  // namespace

int main() {
  using namespace benchsupport;
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-record-");
  if (!work) return 1;
  base::AppContext::Options o;
  o.home = *work;
  o.virtualClock = true;
  o.settings = base::Settings::load();
  gContext = std::make_unique<base::AppContext>(std::move(o));

  const auto input = rows();
  auto& util = UtilManager::sharedManager();
  const std::string word = gContext->settings().digestWord();
  std::string text;
  std::vector<double> whole, cipher;
  for (int i = 0; i < pairCount(); ++i) {
    whole.push_back(seconds([&] {
      auto record = DataManager::buildStudyRecord(input, "2026-01-05 17:00:00", "10001",
                                                  "8d1e4f2a-6b3c-4e7d-a1f0-2c9b5e7d3a61", word);
      text = base::toJson(record);
      return !util.encryptWithText(text).empty();
    }));
    cipher.push_back(seconds([&] { return !util.encryptWithText(text).empty(); }));
  }
  const bool ok = *std::min_element(whole.begin(), whole.end()) >= 0;
  if (ok) {
    report("study record of 5,000 lessons, built and enciphered", median(whole) * 1000, " ms", noGoal());
    std::printf("  (of which the cipher of the %.0f KB text %.1f ms)\n", text.size() / 1024.0, median(cipher) * 1000);
  }
  gContext.reset();
  base::files::removeAll(*work);
  return ok ? 0 : 1;
}
