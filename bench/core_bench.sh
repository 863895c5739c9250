#!/bin/sh
# The core services' two figures:
# - loading the user's 5,000 enrolments ("user_course!all.do": fetch from
#   the sample server, store, parse, map, write the local tables) against
#   `jq` reading the same answer as a floor: time and peak memory, with the
#   parts of the load;
# - building and enciphering a study record of 5,000 lessons: time.
#
#   bench/core_bench.sh [build folder]      (default: build)
#   ORVANE_BENCH_ENROLMENTS=20000 bench/core_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v jq >/dev/null || { echo "jq is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
ninja -C "$build" bench_user_course_load bench_study_record >/dev/null
load=$(mktemp)
record=$(mktemp)
trap 'rm -f "$load" "$record"' EXIT
"$build/bench/bench_user_course_load" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=false 2>/dev/null >"$load"
"$build/bench/bench_study_record" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null >"$record"
python3 - "$load" "$record" "${ORVANE_BENCH_ENROLMENTS:-5000}" <<'PY'
import json, sys
load = json.load(open(sys.argv[1]))["benchmarks"]
record = json.load(open(sys.argv[2]))["benchmarks"]
n = sys.argv[3]
def median(runs, name, key="real_time"):
    return next(r[key] for r in runs if r["run_name"].startswith(name) and r.get("aggregate_name") == "median")
def most(runs, name, key):
    return max(r[key] for r in runs if r["run_name"].startswith(name) and r.get("run_type") == "iteration")
whole = median(load, "BM_LoadUserCourses")
jq = median(load, "BM_JqFloor")
print("%s enrolments (%.1f MB answer): load %7.1f ms   jq %6.1f ms   ratio %.1f"
      % (n, most(load, "BM_JqFloor", "answer_mb"), whole, jq, whole / jq))
print("  parts: read+parse+map %.1f ms, enrolment tables %.1f ms, catalogue rows (direct handle) %.1f ms"
      % (median(load, "BM_MapStoredAnswer"), median(load, "BM_WriteEnrolments"),
         median(load, "BM_WriteTables") - median(load, "BM_WriteEnrolments")))
peak = most(load, "BM_LoadUserCourses", "peak_rss_mb")
start = most(load, "BM_LoadUserCourses", "start_rss_mb")
jqpeak = most(load, "BM_JqFloor", "peak_rss_mb")
print("  peak memory: client %.1f MB (%.1f MB before the first load)   jq %.1f MB" % (peak, start, jqpeak))
build = median(record, "BM_BuildStudyRecord")
cipher = median(record, "BM_EncipherOnly")
print("study record of 5,000 lessons: build + encipher %.1f ms (of which the cipher %.1f ms)" % (build, cipher))
PY
