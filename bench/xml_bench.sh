#!/bin/sh
# Reading a manifest of 2,000 lessons into models against `xmllint --noout`
# on the same file (generated in a temporary folder). Prints each side's time
# and the ratios (target: within 3x of xmllint).
#
#   process: a fresh process of each, start-up included (the comparison with
#            the command line as it is run)
#   in process: our reading into models against the bare libxml2 tree parse
#            that `xmllint --noout` performs, without process start-up
#
#   bench/xml_bench.sh [build folder]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v xmllint >/dev/null || { echo "xmllint is not installed" >&2; exit 1; }
ninja -C "$build" bench_xml_manifest >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_xml_manifest" --benchmark_format=json --benchmark_min_time=1 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
def t(name): return med[name + "/real_time"]
ours_p, lint_p = t("BM_LoadManifestProcess"), t("BM_XmllintProcess")
ours_i, tree_i = t("BM_LoadManifest"), t("BM_LibxmlTreeOnly")
print("2,000-lesson manifest, process:    into models %7.2f ms   xmllint --noout %7.2f ms   ratio %.2f" % (ours_p, lint_p, ours_p / lint_p))
print("2,000-lesson manifest, in process: into models %7.2f ms   libxml2 tree    %7.2f ms   ratio %.2f" % (ours_i, tree_i, ours_i / tree_i))
PY
