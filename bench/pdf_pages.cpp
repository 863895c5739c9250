// A 100-page lesson PDF, side by side with the standard tools
// (bench/SideBySide.h):
//
//   drawing, a figure of the rasteriser (poppler drawing through cairo)
//     more than of this program: pdf::Page::renderBitmap of every page at
//     150 dpi, each bitmap written as a PPM file, against `pdftoppm -r 150
//     FILE OUT` writing every page as a PPM file: goal at least 0.8 of its
//     speed. Then every page of the two is compared pixel by pixel: the
//     mean difference of the colour values, as a share of their full scale,
//     must stay under 2% on every page. (The two draw text edges with
//     different anti-aliasing, which alone makes a few percent of a text
//     slide's pixels differ visibly; the mean difference is small for that
//     and large for anything missing, moved or of another colour.)
//   saving an annotated copy as the PDF viewer writes it (the pages copied,
//     100 strokes laid over the first page, the file written and moved into
//     place), against `qpdf FILE OUT` copying the file: goal within 3x.
//   opening a damaged letter-sized deck in the PDF viewer's page view (20,000
//     slides, some 12 MB, its trailer cut short as a download cut short
//     leaves it, so that the file is read by recovering it), against its A4
//     twin: goal within 2x. Both are the same work: every page size opens
//     alike, none read a second time (a second read by the copy writer,
//     recovering the file, would cost several times the first).
//
// The decks (slides of text, bars and lines) are written at start by
// tests/fixtures/pdf/make_pdf.py in a temporary folder, removed at the end.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/ClientBench.h"
#include "bench/SideBySide.h"
#include "platform/base/Files.h"
#include "platform/pdf/Document.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PdfOverlayContext.h"
#include "study/docs/PPTDetailView.h"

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

constexpr int kDpi = 150;

bool writePpm(const std::string& path, const pdf::Bitmap& bitmap) {
  if (bitmap.rgb.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", bitmap.width, bitmap.height);
  const bool ok = std::fwrite(bitmap.rgb.data(), 1, bitmap.rgb.size(), f) == bitmap.rgb.size();
  return std::fclose(f) == 0 && ok;
}

// A binary PPM file (P6, 8 bits) as a bitmap; an empty one when it is not.
pdf::Bitmap readPpm(const std::string& path) {
  pdf::Bitmap out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int maxValue = 0;
  if (std::fscanf(f, "P6 %d %d %d", &out.width, &out.height, &maxValue) == 3 && maxValue == 255 &&
      std::fgetc(f) != EOF && out.width > 0 && out.height > 0) {
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    if (std::fread(out.rgb.data(), 1, out.rgb.size(), f) != out.rgb.size()) out.rgb.clear();
  }
  std::fclose(f);
  return out;
}

// The name pdftoppm gives page `n` of `pages`: page-7.ppm, page-07.ppm or
// page-007.ppm, by the digits of the page count.
std::string pdftoppmName(int n, int pages) {
  const int digits = static_cast<int>(std::to_string(pages).size());
  std::string number = std::to_string(n);
  return "page-" + std::string(digits - std::min<int>(digits, static_cast<int>(number.size())), '0') + number +
         ".ppm";
}

// Every page drawn and written as a PPM file into `folder`.
bool render(const std::string& folder) {
  auto doc = pdf::Document::open(gDeck);
  if (!doc) return false;
  for (int n = 1; n <= doc->pageCount(); ++n) {
    auto page = doc->page(n);
    if (!page || !writePpm(folder + "/" + std::to_string(n) + ".ppm", page->renderBitmap(kDpi / 72.0))) return false;
  }
  return true;
}

// The mean difference of the colour values of two drawings of a page, as a
// share of their full scale (0 alike, 1 black against white); sizes that
// differ by more than a pixel count as wholly different. Over the common
// area.
double meanDifference(const pdf::Bitmap& a, const pdf::Bitmap& b) {
  if (a.rgb.empty() || b.rgb.empty() || std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1) return 1;
  const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  uint64_t sum = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = &a.rgb[static_cast<size_t>(y) * a.width * 3];
    const uint8_t* q = &b.rgb[static_cast<size_t>(y) * b.width * 3];
    for (int i = 0; i < w * 3; ++i) sum += static_cast<uint64_t>(std::abs(p[i] - q[i]));
  }
  return static_cast<double>(sum) / (static_cast<double>(w) * h * 3 * 255);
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

// A deck of slides of `width` x `height` points written to `path`, its
// trailer ending in an /ID (as most makers write it) and cut 40 bytes short.
bool damagedDeck(const std::string& path, const char* width, const char* height) {
  const std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/fixtures/pdf/make_pdf.py";
  if (benchsupport::runProcess({"python3", script, "--slides", "20000", path, width, height}) != 0) return false;
  auto bytes = base::files::readFile(path);
  const std::string end = " >>\nstartxref";
  const size_t at = bytes ? bytes->rfind(end) : std::string::npos;
  if (at == std::string::npos) return false;
  bytes->insert(at, " /ID [<" + std::string(32, 'f') + "><" + std::string(32, 'f') + ">]");
  bytes->resize(bytes->size() - 40);
  return base::files::writeFileAtomically(path, *bytes);
}

// The seconds the PDF viewer's page view takes to open `path` and show its
// first page; negative when it shows none.
double opening(const std::string& path) {
  return benchsupport::seconds([&] {
    auto view = std::make_shared<PPTDetailView>(ui::Rect{});
    view->initPDF(path);
    return view->hasPages();
  });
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
  const std::string ppm = gWork + "/ppm", ours = gWork + "/client";
  base::files::createDirectories(ppm);
  base::files::createDirectories(ours);
  const auto marks = strokes();
  const Side client{"client", [&] { return seconds([&] { return save(marks); }); }};
  bool ok = compare("rasteriser: 100 PDF pages drawn at 150 dpi and written as PPM, vs pdftoppm", Ratio::Speed,
                    atLeast(0.8), {"client", [&] { return seconds([&] { return render(ours); }); }},
                    {"pdftoppm", [&] {
                       return seconds([&] { return runProcess({"pdftoppm", "-r", "150", gDeck, ppm + "/page"}) == 0; });
                     }});
  if (ok) {
    double worst = 0;
    int worstPage = 0;
    for (int n = 1; n <= 100; ++n) {
      const double share =
          meanDifference(readPpm(ours + "/" + std::to_string(n) + ".ppm"), readPpm(ppm + "/" + pdftoppmName(n, 100)));
      if (share >= worst) worst = share, worstPage = n;
    }
    report("a page's pixels against pdftoppm's: mean difference (the most of 100 pages)", worst * 100, "%",
           below(2));
    std::printf("  (the most on page %d)\n", worstPage);
  }
  ok = compare("annotated copy of a 100-page PDF, vs qpdf copying it", Ratio::Time, atMost(3.0), client,
               {"qpdf", [&] {
                  return seconds([&] { return runProcess({"qpdf", gDeck, gWork + "/qpdf-copy.pdf"}) == 0; });
                }}) &&
       ok;

  const std::string letter = gWork + "/letter.pdf", a4 = gWork + "/a4.pdf";
  if (damagedDeck(letter, "612", "792") && damagedDeck(a4, "595", "842")) {
    auto context = clientbench::clientContext(gWork + "/home", "http://127.0.0.1:9/tm");
    ok = compare("PDF viewer opening a damaged 20,000-page letter-sized deck, vs its A4 twin", Ratio::Time,
                 atMost(2.0), {"letter", [&] { return opening(letter); }}, {"A4", [&] { return opening(a4); }}) &&
         ok;
  } else {
    std::fprintf(stderr, "cannot write the damaged decks\n");
    ok = false;
  }
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
