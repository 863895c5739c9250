#!/bin/sh
# Reading the length of 100 lesson files: media::probeFile against one
# `ffprobe` process per file, one run each. Prints each side's time and the
# time ratio (ours over ffprobe's; target: at most 1.5).
#
#   bench/media_bench.sh [build folder]          (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
ninja -C "$build" bench_media_probe >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_media_probe" --benchmark_format=json >"$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {r["run_name"].split("/")[0]: r["real_time"] for r in json.load(open(sys.argv[1]))["benchmarks"]}
ours, ffprobe = runs["BM_ClientProbe"], runs["BM_Ffprobe"]
print("length of 100 lesson files: client %7.1f ms   ffprobe %7.1f ms   time ratio %.2f (target <= 1.5)"
      % (ours, ffprobe, ours / ffprobe))
PY
