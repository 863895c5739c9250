#!/bin/sh
# Unpacking a 100 MB lesson package: archive::unzipFile against
# `unzip -o -q` of the same archive. Prints each side's time and the speed
# ratio (unzip's time over ours; target: at least 0.8).
#
#   bench/archive_bench.sh [build folder]          (default: build)
#   ORVANE_BENCH_ZIP_MB=20 bench/archive_bench.sh  (another package size)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v unzip >/dev/null && command -v zip >/dev/null || { echo "zip and unzip are not installed" >&2; exit 1; }
ninja -C "$build" bench_archive_unzip >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_archive_unzip" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true >"$out" 2>/dev/null
python3 - "$out" "${ORVANE_BENCH_ZIP_MB:-100}" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {r["run_name"].split("/")[0]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
ours, unzip = med["BM_ClientUnzip"], med["BM_InfoZipUnzip"]
print("unpacking a %s MB package: client %7.1f ms   unzip -o -q %7.1f ms   speed ratio %.2f (target >= 0.8)"
      % (sys.argv[2], ours, unzip, unzip / ours))
PY
