// Pen strokes as geometry: the pen's curves through the midpoints of the
// touch path and the line tool's segments, how a stroke draws, and the page
// view's strokes kept twice (view and page coordinates, width scaled), with
// undo, another page and a cancelled touch, on a real PDF page.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/pdf/Document.h"
#include "platform/ui/Event.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/Touch.h"
#include "study/docs/DrawingLineTool.h"
#include "study/docs/DrawingPenTool.h"
#include "study/docs/PPTDetailView.h"
#include "study/docs/TiledPDFView.h"
#include "tests/study/docs/DocsTestSupport.h"

namespace {

using Kind = ui::BezierPath::Kind;

TEST(DrawingToolTest, PenCurvesThroughMidpointsAndTheLineJoinsTheSamples) {
  struct Case {
    const char* name;
    bool pen;
    std::vector<ui::Point> samples;  // the start, then each touch position
    struct Step {
      Kind kind;
      ui::Point point;
      ui::Point control{};
    };
    std::vector<Step> expected;
  };
  const Case cases[] = {
      {"a tap is a start point only", true, {{5, 5}}, {{Kind::MoveTo, {5, 5}}}},
      // One move: a straight piece up to the midpoint (the control point
      // lies on the line); the last half of the move is not drawn.
      {"pen, one move", true, {{0, 0}, {10, 20}}, {{Kind::MoveTo, {0, 0}}, {Kind::QuadTo, {5, 10}, {0, 0}}}},
      {"pen, two moves bend at the sample",
       true,
       {{0, 0}, {10, 0}, {10, 10}},
       {{Kind::MoveTo, {0, 0}}, {Kind::QuadTo, {5, 0}, {0, 0}}, {Kind::QuadTo, {10, 5}, {10, 0}}}},
      {"line, two moves",
       false,
       {{0, 0}, {10, 0}, {10, 10}},
       {{Kind::MoveTo, {0, 0}}, {Kind::LineTo, {10, 0}}, {Kind::LineTo, {10, 10}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<DrawingTool> tool;
    if (c.pen) {
      tool = std::make_shared<DrawingPenTool>();
    } else {
      tool = std::make_shared<DrawingLineTool>();
    }
    tool->setInitialPoint(c.samples.front());
    for (size_t i = 1; i < c.samples.size(); ++i) tool->moveFromPoint(c.samples[i - 1], c.samples[i]);
    ASSERT_EQ(tool->elements.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(tool->elements[i].kind, c.expected[i].kind) << i;
      EXPECT_EQ(tool->elements[i].point, c.expected[i].point) << i;
      if (c.expected[i].kind == Kind::QuadTo) {
        EXPECT_EQ(tool->elements[i].control1, c.expected[i].control) << i;
      }
    }
    EXPECT_EQ(tool->lineCap, ui::LineCap::Round);
  }
}

TEST(DrawingToolTest, DrawsInItsColourAtItsOpacityAndIsInvisibleUntilGivenOne) {
  DrawingPenTool pen;
  pen.lineColor = ui::Color::fractions(0, 0, 1);
  pen.lineWidth = 3;
  pen.setInitialPoint({0, 0});
  pen.moveFromPoint({0, 0}, {8, 8});
  ui::RecordingContext rec;
  {
    ui::GraphicsContextScope scope(rec);
    pen.draw();  // lineAlpha still 0
    pen.lineAlpha = 0.5;
    pen.draw();
  }
  auto strokes = rec.stepsOf(ui::DrawingStep::Kind::StrokePath);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0]->color.alpha, 0);
  EXPECT_EQ(strokes[1]->color, ui::Color::fractions(0, 0, 1, 0.5));
  EXPECT_EQ(strokes[1]->blend, ui::BlendMode::Normal);
  EXPECT_EQ(strokes[1]->deviceLineWidth(), 3);
  pen.draw();  // outside drawing: nothing happens
}

class PageViewTest : public docstest::DocsTest {
 protected:
  // A finger on the page view: down at the first point, through the others,
  // then lifted (or cancelled).
  void stroke(TiledPDFView& view, const std::vector<ui::Point>& points, bool cancel = false) {
    auto touch = std::make_shared<ui::Touch>();
    touch->view = view.shared<ui::View>();
    touch->location = touch->previousLocation = view.convertPointTo(points.front(), nullptr);
    ui::Event e;
    e.allTouches = {touch};
    view.touchesBegan(e.allTouches, e);
    for (size_t i = 1; i < points.size(); ++i) {
      touch->previousLocation = touch->location;
      touch->location = view.convertPointTo(points[i], nullptr);
      touch->phase = ui::TouchPhase::Moved;
      view.touchesMoved(e.allTouches, e);
    }
    if (cancel) view.touchesCancelled(e.allTouches, e);
    else view.touchesEnded(e.allTouches, e);
  }
};

TEST_F(PageViewTest, StrokesAreKeptInViewAndPageCoordinatesWithTheWidthScaled) {
  // Page 1 reads 400 x 300; shown 200 x 150, half its size.
  auto view = std::make_shared<PPTDetailView>(ui::Rect{});
  view->initPDF(lessonFile("1003", "sco01"));
  view->setPdfFrame({0, 0, 200, 150});
  EXPECT_EQ(view->pdfScale, 0.5);
  TiledPDFView& page = *view->pdfView;
  stroke(page, {{10, 10}, {30, 10}});
  EXPECT_TRUE(page.penList.empty()) << "drew while drawing was off";

  view->setDrawStatus(true);
  stroke(page, {{10, 10}, {30, 10}, {30, 50}});
  ASSERT_EQ(page.penList.size(), 1u);
  ASSERT_EQ(page.penSaveList.size(), 1u);
  const DrawingTool& shown = *page.penList[0];
  const DrawingTool& kept = *page.penSaveList[0];
  EXPECT_EQ(shown.elements.back().point, (ui::Point{30, 30}));
  EXPECT_EQ(kept.elements.front().point, (ui::Point{20, 20}));
  EXPECT_EQ(kept.elements.back().point, (ui::Point{60, 60}));
  EXPECT_EQ(kept.elements.back().control1, (ui::Point{60, 20}));
  EXPECT_EQ(shown.lineWidth, 4);
  EXPECT_EQ(kept.lineWidth, 8);
  EXPECT_EQ(kept.lineColor, ui::Color::fractions(1, 0, 0)) << "no pen colour chosen: red";
  EXPECT_EQ(kept.lineAlpha, 1);

  // What the page view draws: the page, then the strokes over it.
  page.setNeedsDisplay();
  const ui::RecordingContext* drawn = page.lastDrawing();
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(drawn->lastPage(), nullptr);
  EXPECT_EQ(drawn->lastPage()->pageNumber, 1);
  EXPECT_EQ(drawn->steps().front().kind, ui::DrawingStep::Kind::FillRect);
  EXPECT_EQ(drawn->stepsOf(ui::DrawingStep::Kind::StrokePath).size(), 2u) << "the last stroke is drawn twice";
}

TEST_F(PageViewTest, UndoTakesTheNewestStrokeAndAnotherPageDropsThemAll) {
  auto view = std::make_shared<PPTDetailView>(ui::Rect{});
  view->initPDF(lessonFile("1003", "sco01"));
  view->setPdfFrame({0, 0, 400, 300});
  view->setDrawStatus(true);
  TiledPDFView& page = *view->pdfView;
  view->undo();  // nothing to undo
  EXPECT_TRUE(page.penList.empty());
  stroke(page, {{10, 10}, {20, 20}});
  stroke(page, {{50, 10}, {60, 20}});
  stroke(page, {{90, 10}, {99, 20}});
  view->undo();
  ASSERT_EQ(page.penList.size(), 2u);
  EXPECT_EQ(page.penSaveList.size(), 2u);
  EXPECT_EQ(page.penList.back()->elements.front().point, (ui::Point{50, 10}));
  EXPECT_EQ(page.currentTool, nullptr);

  // A cancelled touch stays on screen but is not kept.
  stroke(page, {{10, 200}, {40, 220}}, true);
  EXPECT_EQ(page.penList.size(), 2u);
  ASSERT_NE(page.currentTool, nullptr);

  view->setViewPage(2);
  EXPECT_TRUE(page.penList.empty());
  EXPECT_TRUE(page.penSaveList.empty());
  EXPECT_EQ(page.currentTool, nullptr);
}

TEST_F(PageViewTest, PenColourFollowsTheUserDefault) {
  const std::pair<const char*, ui::Color> cases[] = {
      {"1", ui::Color::fractions(1, 0, 0)}, {"2", ui::Color::fractions(1, 1, 0)}, {"3", ui::Color::fractions(0, 0, 1)},
      {"4", ui::Color::fractions(0, 1, 0)}, {"5", ui::Color::fractions(0, 0, 0)}, {"9", ui::Color::fractions(1, 0, 0)},
      {"blue", ui::Color::fractions(1, 0, 0)},
  };
  TiledPDFView view({0, 0, 100, 100});
  for (const auto& [value, colour] : cases) {
    base::UserDefaults::standard().setString(TiledPDFView::kPenColorKey, value);
    view.setPenTooLineWidth(4, 1);
    EXPECT_EQ(view.lineColor, colour) << value;
  }
}

TEST_F(PageViewTest, ATurnedPageIsScaledAndMappedByItsReadingSize) {
  // Page 3 is 400 x 300 turned by 90 degrees: it reads 300 x 400.
  auto view = std::make_shared<PPTDetailView>(ui::Rect{});
  view->fitArea = {568, 320};
  view->initPDF(lessonFile("1003", "sco01"));
  view->setPdfFrame(PPTDetailView::fittedFrame(view->pdfWidth, view->pdfHeight, view->fitArea));
  view->setViewPage(3);
  EXPECT_EQ(view->pdfView->pageRect, (ui::Rect{0, 0, 300, 400}));
  EXPECT_EQ(view->frame(), (ui::Rect{164, 0, 240, 320})) << "fitted as it reads";
  EXPECT_DOUBLE_EQ(view->pdfScale, 0.8);
  view->setDrawStatus(true);
  stroke(*view->pdfView, {{24, 32}, {48, 32}});
  ASSERT_EQ(view->pdfView->penSaveList.size(), 1u);
  // Ratios in single precision, as the page's own units are kept.
  const DrawingTool& kept = *view->pdfView->penSaveList[0];
  EXPECT_NEAR(kept.elements.front().point.x, 30, 1e-5);
  EXPECT_NEAR(kept.elements.front().point.y, 40, 1e-5);
  EXPECT_NEAR(kept.lineWidth, 5, 1e-5);
}

}  // namespace
