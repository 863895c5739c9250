// Drawing: a view's drawing recorded as geometry, the same drawing turned
// into pixels, and an annotated copy of a PDF written page by page with its
// strokes (the flow of a page view that takes pen notes), with /Rotate
// honoured throughout.

#include <cmath>
#include <thread>

#include "platform/pdf/Document.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/PdfContext.h"
#include "platform/ui/RecordingContext.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

using pdftest::Rgb;

pdf::Bitmap bitmapOf(const ui::Image& image) { return {image.pixelWidth(), image.pixelHeight(), image.pixels()}; }

// Draws a page the platform's way (y turned upwards, scaled to the view's
// width) on black, then its strokes, kept in view points.
class PageView : public ui::View {
 public:
  using View::View;
  std::shared_ptr<pdf::Page> page;
  std::vector<ui::BezierPath> strokes;
  ui::Color pen = ui::Color::fractions(0, 0.5, 0);
  double scale() const { return bounds().width() / page->width(); }
  void drawRect(const ui::Rect&) override {
    auto* ctx = ui::currentGraphicsContext();
    ctx->setFillColor(ui::Color::blackColor());
    ctx->fillRect(bounds());
    if (page) {
      ctx->saveState();
      ctx->translate(0, bounds().height());
      ctx->scale(1, -1);
      ctx->scale(scale(), scale());
      ctx->drawPdfPage(*page);
      ctx->restoreState();
    }
    ctx->setStrokeColor(pen);
    for (const auto& s : strokes) ctx->strokePath(s, ui::BlendMode::Normal, 1.0);
  }
};

// A pen stroke through the points: quadratic curves to the midpoints.
ui::BezierPath penStroke(std::vector<ui::Point> points, double width) {
  ui::BezierPath p;
  p.lineWidth = width;
  p.lineCap = ui::LineCap::Round;
  p.moveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) {
    ui::Point a = points[i - 1], b = points[i];
    p.quadTo({(a.x + b.x) / 2, (a.y + b.y) / 2}, a);
  }
  return p;
}

class GraphicsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    doc = pdf::Document::open(pdftest::lessonPdf());
    ASSERT_TRUE(doc);
  }
  std::shared_ptr<PageView> viewOfPage(int n, double width) {
    auto page = doc->page(n);
    auto v = std::make_shared<PageView>(ui::Rect{0, 0, width, width * page->height() / page->width()});
    v->page = page;
    return v;
  }
  std::shared_ptr<pdf::Document> doc;
};

TEST_F(GraphicsTest, AViewsDrawingIsKeptAsGeometry) {
  auto v = viewOfPage(3, 150);  // the turned page, read as 300 x 400, at half size
  v->strokes.push_back(penStroke({{10, 20}, {50, 60}, {90, 20}}, 4));
  v->setNeedsDisplay();
  const ui::RecordingContext* drawing = v->lastDrawing();
  ASSERT_TRUE(drawing);
  ASSERT_EQ(drawing->steps().size(), 3u);
  const auto& pageStep = drawing->steps()[1];
  EXPECT_EQ(pageStep.kind, ui::DrawingStep::Kind::DrawPdfPage);
  EXPECT_EQ(pageStep.pageNumber, 3);
  EXPECT_EQ(pageStep.pageSize, (ui::Size{300, 400}));
  // The page's top edge (y = 400 upwards) lands on the view's top.
  EXPECT_EQ(pageStep.ctm.apply({0, 400}), (ui::Point{0, 0}));
  EXPECT_EQ(pageStep.ctm.apply({300, 0}), (ui::Point{150, 200}));
  const auto& stroke = drawing->steps()[2];
  EXPECT_EQ(stroke.kind, ui::DrawingStep::Kind::StrokePath);
  EXPECT_EQ(stroke.devicePoints(), (std::vector<ui::Point>{{10, 20}, {30, 40}, {70, 40}}));
  EXPECT_EQ(stroke.color, ui::Color::fractions(0, 0.5, 0));

  // The screen description names the page, and what the screen adds.
  v->name = "page";
  v->accessibilityValue = "editing, 1 stroke";
  ui::DescribeContext text;
  v->describe(text);
  EXPECT_EQ(text.text(), "pdf @page \"lesson.pdf\" page 3, editing, 1 stroke\n");
}

TEST_F(GraphicsTest, TheSameDrawingInPixelsShowsEveryPageAsRead) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    auto v = viewOfPage(n, 200);
    double s = v->scale();
    ui::ImageContext ctx(v->bounds().size, 1);
    v->drawInto(ctx);
    pdf::Bitmap b = bitmapOf(*ctx.image());
    ASSERT_EQ(b.width, 200);
    EXPECT_EQ(pdftest::pixel(b, static_cast<int>(5 * s), static_cast<int>(5 * s)), Rgb(255, 0, 0));
    EXPECT_EQ(pdftest::pixel(b, b.width - 1 - static_cast<int>(5 * s), b.height - 1 - static_cast<int>(5 * s)),
              Rgb(0, 0, 255));
  }
  // A pen stroke with one move from a to b is straight from a to the
  // midpoint of a and b, and goes no further.
  auto v = viewOfPage(1, 400);
  v->strokes.push_back(penStroke({{100, 150}, {300, 150}}, 6));
  ui::ImageContext ctx(v->bounds().size, 1);
  v->drawInto(ctx);
  pdf::Bitmap b = bitmapOf(*ctx.image());
  EXPECT_EQ(pdftest::pixel(b, 150, 150), Rgb(0, 128, 0));
  EXPECT_EQ(pdftest::pixel(b, 198, 150), Rgb(0, 128, 0));
  EXPECT_NE(pdftest::pixel(b, 215, 150), Rgb(0, 128, 0));
}

TEST_F(GraphicsTest, AnAnnotatedCopyKeepsEveryPageAsReadWithItsStrokes) {
  // What a page view's save does: each page at its reading size, drawn the
  // platform's way, then the strokes of one page in page points (top left
  // origin, y down). The copy is written on a thread of its own, from a
  // document of its own.
  testsupport::TempDir dir;
  std::string copy = dir.path() + "/lesson.pdf";
  const int annotated = 3;  // the turned page
  ui::BezierPath mark = penStroke({{40, 100}, {150, 100}, {260, 100}}, 8);
  bool written = false;
  std::thread saver([&] {
    auto source = pdf::Document::open(pdftest::lessonPdf());
    ui::PdfContext out(copy);
    ui::GraphicsContextScope scope(out);
    for (int n = 1; n <= source->pageCount(); ++n) {
      auto page = source->page(n);
      pdf::Box r = page->pageRect();
      out.beginPage({0, 0, r.width, r.height});
      auto* ctx = ui::currentGraphicsContext();
      ctx->saveState();
      ctx->translate(0, r.height);
      ctx->scale(1, -1);
      ctx->drawPdfPage(*page);
      ctx->restoreState();
      if (n == annotated) {
        ctx->setStrokeColor(ui::Color::fractions(0, 0, 0));
        ctx->strokePath(mark, ui::BlendMode::Normal, 1.0);
      }
    }
    written = out.close();
  });
  saver.join();
  ASSERT_TRUE(written);
  EXPECT_TRUE(pdftest::checkedByQpdf(copy));

  auto result = pdf::Document::open(copy);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->pageCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    auto page = result->page(n);
    EXPECT_EQ(page->rotation(), 0) << "the copy is written as read";
    EXPECT_EQ(page->width(), doc->page(n)->width());
    EXPECT_EQ(page->height(), doc->page(n)->height());
    pdf::Bitmap ours = page->renderBitmap(1);
    pdf::Bitmap theirs = pdftest::pdftoppm(copy, n, dir.path());
    for (const pdf::Bitmap* b : {&ours, &theirs}) {
      if (b->width == 0) continue;  // pdftoppm is not installed
      EXPECT_EQ(pdftest::pixel(*b, 5, 5), Rgb(255, 0, 0));
      EXPECT_EQ(pdftest::pixel(*b, b->width - 5, b->height - 5), Rgb(0, 0, 255));
      Rgb onTheMark = pdftest::pixel(*b, 150, 100);
      if (n == annotated) {
        EXPECT_EQ(onTheMark, Rgb(0, 0, 0));
      } else {
        EXPECT_NE(onTheMark, Rgb(0, 0, 0));
      }
    }
  }
}

TEST_F(GraphicsTest, EachThreadHasItsOwnCurrentContext) {
  ui::RecordingContext main;
  ui::GraphicsContextScope scope(main);
  ui::GraphicsContext* seenElsewhere = &main;
  std::thread([&] { seenElsewhere = ui::currentGraphicsContext(); }).join();
  EXPECT_EQ(seenElsewhere, nullptr);
  EXPECT_EQ(ui::currentGraphicsContext(), &main);
}

}  // namespace
}  // namespace uitest
