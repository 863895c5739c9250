#!/bin/sh
# Downloading a 256 MB file from the sample server: the client's file
# download against `curl -s -o` of the same address, side by side in one run.
# Prints each side's throughput, the ratio (target: at least 0.8 of curl's)
# and the client's peak memory (target: under 64 MB).
#
#   bench/net_bench.sh [build folder]      (default: build)
#   ORVANE_BENCH_MB=64 bench/net_bench.sh  (another file size)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
ninja -C "$build" bench_net_download >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_net_download" --benchmark_format=json --benchmark_repetitions=5 >"$out"
python3 - "$out" "${ORVANE_BENCH_MB:-256}" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def median(name, key):
    return next(r[key] for r in runs if r["run_name"].startswith(name) and r.get("aggregate_name") == "median")
ours = median("BM_ClientDownload", "bytes_per_second") / 2**20
curl = median("BM_CurlDownload", "bytes_per_second") / 2**20
rss = max(r["peak_rss_mb"] for r in runs if r["run_name"].startswith("BM_ClientDownload") and r.get("run_type") == "iteration")
print("download of %s MB: client %7.1f MB/s   curl -o %7.1f MB/s   throughput ratio %.2f (target >= 0.8)"
      % (sys.argv[2], ours, curl, ours / curl))
print("download of %s MB: client peak memory %.1f MB (target < 64 MB)" % (sys.argv[2], rss))
PY
