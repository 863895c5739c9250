#!/bin/sh
# Inserting 10,000 courses through the direct database handle in one
# transaction against the sqlite3 command line running the same SQL in one
# transaction on the same schema. Prints each side's time and the ratio
# (target: the handle within 2x of the command line).
#
#   bench/db_bench.sh [build folder]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
ninja -C "$build" bench_db_insert >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_db_insert" --benchmark_format=json --benchmark_min_time=1 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
for mode, what in (("1", "insert only"), ("0", "delete + insert (mode 0)")):
    ours = med["BM_DirectHandleInsert/%s/real_time" % mode]
    cli = med["BM_SqliteCliInsert/%s/real_time" % mode]
    print("10,000 courses, %-26s direct handle %8.1f ms   sqlite3 CLI %8.1f ms   ratio %.2f"
          % (what + ":", ours, cli, ours / cli))
PY
