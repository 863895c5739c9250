#!/bin/sh
# The download engine side by side with the standard tools, in one run:
# a 256 MB lesson file through the engine (queue, partial file, progress on
# the row's button and in its row) against `curl -s -o` of the same address
# (target: at least 0.9 of curl's throughput, peak memory under 64 MB), and
# unpacking a package of a few hundred files as the engine does against
# `unzip -o -q` of the same archive (target: at least 0.9 of unzip's speed).
#
#   bench/download_bench.sh [build folder]      (default: build)
#   ORVANE_BENCH_MB=64 bench/download_bench.sh  (another file size)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
command -v unzip >/dev/null || { echo "unzip is not installed" >&2; exit 1; }
ninja -C "$build" bench_download_engine >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Three repetitions of each, interleaved, so that a busy moment of the machine
# does not fall on one side only; the medians are compared.
"$build/bench/bench_download_engine" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true >"$out"
python3 - "$out" "${ORVANE_BENCH_MB:-256}" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def get(name):
    return next(r for r in runs if r["run_name"].startswith(name) and r.get("aggregate_name") == "median")
engine, curl = get("BM_EngineDownload"), get("BM_CurlDownload")
ours = engine["bytes_per_second"] / 2**20
theirs = curl["bytes_per_second"] / 2**20
ratio = ours / theirs
rss = max(r["peak_rss_mb"] for r in runs if r["run_name"].startswith("BM_EngineDownload") and r.get("run_type") == "iteration")
print("lesson file of %s MB: engine %7.1f MB/s   curl -o %7.1f MB/s   ratio %.2f (target >= 0.9) %s"
      % (sys.argv[2], ours, theirs, ratio, "met" if ratio >= 0.9 else "MISSED"))
print("lesson file of %s MB: engine peak memory %.1f MB (target < 64 MB) %s"
      % (sys.argv[2], rss, "met" if rss < 64 else "MISSED"))
unpack, unzip = get("BM_EngineUnpack"), get("BM_UnzipUnpack")
speed = unzip["real_time"] / unpack["real_time"]
print("package of 300 files: engine %.1f ms   unzip -o -q %.1f ms   speed ratio %.2f (target >= 0.9) %s"
      % (unpack["real_time"], unzip["real_time"], speed, "met" if speed >= 0.9 else "MISSED"))
PY
