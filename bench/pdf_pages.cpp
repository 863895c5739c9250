// A 100-page lesson PDF: drawing every page at 150 dpi against `pdftoppm`,
// and saving an annotated copy with 100 pen strokes against `qpdf` copying
// the file. bench/pdf_bench.sh runs it and prints the ratios.
//
//   BM_ClientRender    pdf::Page::renderBitmap of every page at 150 dpi
//   BM_Pdftoppm        `pdftoppm -r 150 FILE OUT` (every page to PPM files)
//   BM_ClientSave      the annotated copy as the PDF viewer writes it: the
//                      pages copied, 100 strokes laid over the current page,
//                      the file written and moved into place
//   BM_QpdfCopy        `qpdf FILE OUT`
//
// The deck (slides of text, bars and lines) is written at start by
// tests/fixtures/pdf/make_pdf.py in a temporary folder, removed at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/base/Files.h"
#include "platform/pdf/Document.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PdfOverlayContext.h"

namespace {

std::string gWork;
std::string gDeck;

void BM_ClientRender(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = pdf::Document::open(gDeck);
    if (!doc) {
      state.SkipWithError("cannot open the deck");
      return;
    }
    size_t bytes = 0;
    for (int n = 1; n <= doc->pageCount(); ++n) bytes += doc->page(n)->renderBitmap(150.0 / 72).rgb.size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ClientRender)->Unit(benchmark::kMillisecond);

void BM_Pdftoppm(benchmark::State& state) {
  std::string out = gWork + "/ppm";
  base::files::createDirectories(out);
  for (auto _ : state) {
    if (benchsupport::runProcess({"pdftoppm", "-r", "150", gDeck, out + "/page"}) != 0)
      state.SkipWithError("pdftoppm failed");
  }
  base::files::removeAll(out);
}
BENCHMARK(BM_Pdftoppm)->Unit(benchmark::kMillisecond);

// 100 strokes of 20 touch samples each, in page points.
std::vector<ui::BezierPath> strokes() {
  std::vector<ui::BezierPath> out;
  for (int s = 0; s < 100; ++s) {
    ui::BezierPath p;
    p.lineWidth = 2;
    p.lineCap = ui::LineCap::Round;
    ui::Point a{20.0 + 6 * s, 40.0 + 4 * s};
    p.moveTo(a);
    for (int k = 1; k < 20; ++k) {
      ui::Point b{a.x + 8, 40.0 + 4 * s + 10 * std::sin(k * 0.7 + s)};
      p.quadTo({(a.x + b.x) / 2, (a.y + b.y) / 2}, a);
      a = b;
    }
    out.push_back(std::move(p));
  }
  return out;
}

void BM_ClientSave(benchmark::State& state) {
  auto marks = strokes();
  std::string copy = gWork + "/annotated.pdf";
  for (auto _ : state) {
    ui::PdfOverlayContext out(gDeck, copy);
    if (out.beginOverlay(1)) {
      ui::GraphicsContextScope scope(out);
      out.setStrokeColor(ui::Color::fractions(1, 0, 0));
      for (const auto& m : marks) out.strokePath(m, ui::BlendMode::Normal, 1.0);
    }
    if (!out.close()) state.SkipWithError(out.error().c_str());
  }
}
BENCHMARK(BM_ClientSave)->Unit(benchmark::kMillisecond);

void BM_QpdfCopy(benchmark::State& state) {
  std::string copy = gWork + "/qpdf-copy.pdf";
  for (auto _ : state) {
    if (benchsupport::runProcess({"qpdf", gDeck, copy}) != 0) state.SkipWithError("qpdf failed");
  }
}
BENCHMARK(BM_QpdfCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  auto dir = base::files::makeTempDirectory("/tmp", "orvane-bench-pdf");
  if (!dir) return 1;
  gWork = *dir;
  gDeck = gWork + "/deck.pdf";
  std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/fixtures/pdf/make_pdf.py";
  if (benchsupport::runProcess({"python3", script, "--slides", "100", gDeck}) != 0) {
    std::fprintf(stderr, "cannot write the deck\n");
    base::files::removeAll(gWork);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  base::files::removeAll(gWork);
  return 0;
}
