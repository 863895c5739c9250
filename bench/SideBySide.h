#pragma once
// Side-by-side figures: the client and a standard tool (the peer) doing the
// same work, run in turn pair after pair so that both meet the same state of
// the machine (caches, other load). Each pair gives one ratio; a figure
// prints every pair, the minimum, median and maximum ratio, its goal and
// "met" or "MISSED" (judged on the median).
//
//   using namespace benchsupport;
//   compare("10,000 courses inserted", Ratio::Time, atMost(2.0),
//           {"client", [&] { return seconds([&] { return insert(); }); }},
//           {"sqlite3", [&] { return seconds([&] { return runProcess({...}) == 0; }); }});
//
// A side answers the seconds its measured part took, or a negative number
// when it failed; a failed side ends the figure as failed. One warm-up pair,
// not counted, comes first. The number of pairs is ORVANE_BENCH_PAIRS
// (default 5).
//
// Figures without a peer (peak memory, a time) are reported with report().
// Every figure is also appended as one tab-separated line (figure, min,
// median, max, goal, verdict) to the file named by ORVANE_BENCH_RESULTS when
// it is set; scripts/bench prints those lines as its final table.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace benchsupport {

// How a pair's ratio is formed.
enum class Ratio {
  Time,   // the client's time over the peer's (lower is better)
  Speed,  // the peer's time over the client's (higher is better)
};

struct Goal {
  enum class Kind { None, AtMost, Below, AtLeast } kind = Kind::None;
  double value = 0;

  bool met(double v) const {
    switch (kind) {
      case Kind::AtMost: return v <= value;
      case Kind::Below: return v < value;
      case Kind::AtLeast: return v >= value;
      case Kind::None: return true;
    }
    return true;
  }
  std::string text(const char* unit = "") const {
    if (kind == Kind::None) return "-";
    const char* op = kind == Kind::AtMost ? "<=" : kind == Kind::Below ? "<" : ">=";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %g%s", op, value, unit);
    return buffer;
  }
};
inline Goal atMost(double v) { return {Goal::Kind::AtMost, v}; }
inline Goal below(double v) { return {Goal::Kind::Below, v}; }
inline Goal atLeast(double v) { return {Goal::Kind::AtLeast, v}; }
inline Goal noGoal() { return {}; }

struct Side {
  std::string name;
  std::function<double()> run;  // seconds of the measured part; negative: failed
};

// The seconds `work` takes; negative when it answers false.
inline double seconds(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = work();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return ok ? spent.count() : -1.0;
}

inline int pairCount() {
  const char* text = std::getenv("ORVANE_BENCH_PAIRS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 5;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline std::string formatNumber(double v, const char* unit = "") {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, v >= 100 ? "%.0f%s" : v >= 10 ? "%.1f%s" : "%.2f%s", v, unit);
  return buffer;
}

// Appends the figure's line to the results file, when one is named.
inline void record(const std::string& figure, const std::string& low, const std::string& mid,
                   const std::string& high, const std::string& goal, const std::string& verdict) {
  const char* path = std::getenv("ORVANE_BENCH_RESULTS");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), low.c_str(), mid.c_str(), high.c_str(),
                 goal.c_str(), verdict.c_str());
    std::fclose(f);
  }
}

inline const char* verdictOf(const Goal& goal, double value) {
  if (goal.kind == Goal::Kind::None) return "-";
  return goal.met(value) ? "met" : "MISSED";
}

// What the sides took, pair by pair, for a figure of its own on one side
// (an absolute budget beside the ratio).
struct Times {
  std::vector<double> client;
  std::vector<double> peer;
};

// Runs the two sides in turn and reports the figure. Answers false when a
// side failed (the figure is then recorded as failed). `times`, when given,
// gets each side's seconds of every counted pair.
inline bool compare(const std::string& figure, Ratio ratio, const Goal& goal, const Side& client, const Side& peer,
                    Times* times = nullptr) {
  std::printf("%s\n", figure.c_str());
  std::fflush(stdout);
  auto fail = [&](const Side& side) {
    std::printf("  %s failed\n", side.name.c_str());
    record(figure, "-", "-", "-", goal.text("x"), "FAILED");
    return false;
  };
  // Warm-up: caches filled, files made, libraries loaded, for both sides.
  if (client.run() < 0) return fail(client);
  if (peer.run() < 0) return fail(peer);

  std::vector<double> ratios;
  const int pairs = pairCount();
  for (int i = 1; i <= pairs; ++i) {
    const double ours = client.run();
    if (ours < 0) return fail(client);
    const double theirs = peer.run();
    if (theirs < 0) return fail(peer);
    const double r = ratio == Ratio::Time ? ours / theirs : theirs / ours;
    ratios.push_back(r);
    if (times) {
      times->client.push_back(ours);
      times->peer.push_back(theirs);
    }
    std::printf("  pair %d: %s %s ms, %s %s ms, ratio %.2f\n", i, client.name.c_str(),
                formatNumber(ours * 1000).c_str(), peer.name.c_str(), formatNumber(theirs * 1000).c_str(), r);
    std::fflush(stdout);
  }
  const double low = *std::min_element(ratios.begin(), ratios.end());
  const double high = *std::max_element(ratios.begin(), ratios.end());
  const double mid = median(ratios);
  const char* verdict = verdictOf(goal, mid);
  const std::string judged =
      goal.kind == Goal::Kind::None ? "no goal" : "goal " + goal.text("x") + " on the median: " + verdict;
  std::printf("  %s ratio (%s): min %.2f, median %.2f, max %.2f; %s\n", ratio == Ratio::Time ? "time" : "speed",
              ratio == Ratio::Time ? (client.name + " / " + peer.name).c_str()
                                   : (peer.name + " time / " + client.name + " time").c_str(),
              low, mid, high, judged.c_str());
  char l[32], m[32], h[32];
  std::snprintf(l, sizeof l, "%.2f", low);
  std::snprintf(m, sizeof m, "%.2f", mid);
  std::snprintf(h, sizeof h, "%.2f", high);
  record(figure, l, m, h, goal.text("x"), verdict);
  return true;
}

// A figure without a peer: one value (the largest peak, a median time).
inline void report(const std::string& figure, double value, const char* unit, const Goal& goal) {
  const char* verdict = verdictOf(goal, value);
  const std::string shown = formatNumber(value, unit);
  if (goal.kind == Goal::Kind::None) {
    std::printf("%s: %s (no goal)\n", figure.c_str(), shown.c_str());
  } else {
    std::printf("%s: %s; goal %s: %s\n", figure.c_str(), shown.c_str(), goal.text(unit).c_str(), verdict);
  }
  record(figure, "-", shown, "-", goal.text(unit), verdict);
}

}  // namespace benchsupport
