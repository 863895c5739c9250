#!/bin/sh
# A 100-page lesson PDF: drawing every page at 150 dpi against `pdftoppm -r
# 150` (speed ratio, target at least 0.8), and saving an annotated copy with
# 100 strokes against `qpdf` copying it (time ratio, target at most 3).
#
#   bench/pdf_bench.sh [build folder]          (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v pdftoppm >/dev/null && command -v qpdf >/dev/null || { echo "poppler-utils and qpdf are not installed" >&2; exit 1; }
ninja -C "$build" bench_pdf_pages >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_pdf_pages" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {r["run_name"].split("/")[0]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
render, ppm = med["BM_ClientRender"], med["BM_Pdftoppm"]
save, qpdf = med["BM_ClientSave"], med["BM_QpdfCopy"]
print("100 pages at 150 dpi: client %7.1f ms   pdftoppm %7.1f ms   speed ratio %.2f (target >= 0.8)"
      % (render, ppm, ppm / render))
print("annotated copy, 100 strokes: client %7.1f ms   qpdf copy %7.1f ms   time ratio %.2f (target <= 3)"
      % (save, qpdf, save / qpdf))
PY
