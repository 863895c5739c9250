// A 100-page lesson PDF, side by side with the standard tools
// (bench/SideBySide.h):
//
//   drawing: pdf::Page::renderBitmap of every page at 150 dpi, against
//     `pdftoppm -r 150 FILE OUT` (every page to PPM files): goal at least
//     0.8 of its speed;
//   saving an annotated copy as the PDF viewer writes it (the pages copied,
//     100 strokes laid over the first page, the file written and moved into
//     place), against `qpdf FILE OUT` copying the file: goal within 3x.
//
// The deck (slides of text, bars and lines) is written at start by
// tests/fixtures/pdf/make_pdf.py in a temporary folder, removed at the end.

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
#include "platform/base/Files.h"
#include "platform/pdf/Document.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PdfOverlayContext.h"

namespace {

std::string gWork;
std::string gDeck;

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

bool render() {
  auto doc = pdf::Document::open(gDeck);
  if (!doc) return false;
  size_t bytes = 0;
  for (int n = 1; n <= doc->pageCount(); ++n) bytes += doc->page(n)->renderBitmap(150.0 / 72).rgb.size();
  return bytes > 0;
}

bool save(const std::vector<ui::BezierPath>& marks) {
  ui::PdfOverlayContext out(gDeck, gWork + "/annotated.pdf");
  if (out.beginOverlay(1)) {
    ui::GraphicsContextScope scope(out);
    out.setStrokeColor(ui::Color::fractions(1, 0, 0));
    for (const auto& m : marks) out.strokePath(m, ui::BlendMode::Normal, 1.0);
  }
  if (!out.close()) {
    std::fprintf(stderr, "%s\n", out.error().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main() {
  using namespace benchsupport;
  auto dir = base::files::makeTempDirectory(tempRoot(), "orvane-bench-pdf");
  if (!dir) return 1;
  gWork = *dir;
  gDeck = gWork + "/deck.pdf";
  std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/fixtures/pdf/make_pdf.py";
  if (runProcess({"python3", script, "--slides", "100", gDeck}) != 0) {
    std::fprintf(stderr, "cannot write the deck\n");
    base::files::removeAll(gWork);
    return 1;
  }
  const std::string ppm = gWork + "/ppm";
  base::files::createDirectories(ppm);
  const auto marks = strokes();
  const Side client{"client", [&] { return seconds([&] { return save(marks); }); }};
  bool ok = compare("100 PDF pages drawn at 150 dpi, vs pdftoppm", Ratio::Speed, atLeast(0.8),
                    {"client", [] { return seconds(render); }},
                    {"pdftoppm", [&] {
                       return seconds([&] { return runProcess({"pdftoppm", "-r", "150", gDeck, ppm + "/page"}) == 0; });
                     }});
  ok = compare("annotated copy of a 100-page PDF, vs qpdf copying it", Ratio::Time, atMost(3.0), client,
               {"qpdf", [&] {
                  return seconds([&] { return runProcess({"qpdf", gDeck, gWork + "/qpdf-copy.pdf"}) == 0; });
                }}) &&
       ok;
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
