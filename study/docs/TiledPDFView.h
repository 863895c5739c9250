#pragma once
// The page view of the PDF viewer and of the three-screen player's slide
// view: it draws one PDF page at a scale and, while drawing is allowed,
// turns finger strokes into pen strokes kept twice, in its own coordinates
// for the screen (penList) and in page coordinates for saving
// (penSaveList: the page as read, origin at its top left, y downwards,
// points). Entry k of both lists is the same stroke.
//
//   auto view = std::make_shared<TiledPDFView>(frame);
//   view->setPage(page);                 // starts the page without strokes
//   view->setPdfScale(frame.width() / page->width());
//   view->setPageRect(pageRect);         // what page coordinates refer to
//   view->setNeedsDisplay();
//   view->isCanDraw = true;              // touches now draw
//
// New strokes take the pen colour of the user default "PenColor" (1 red,
// 2 yellow, 3 blue, 4 green, 5 black; anything else red) when the page is
// set or the pen is set again.
//
// THREADS: main thread.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/AutomationPen.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "study/docs/DrawingTool.h"

namespace pdf {
class Page;
}

class TiledPDFView : public ui::View, public ui::PenSurface {
 public:
  static constexpr const char* kPenColorKey = "PenColor";
  static constexpr double kLineWidth = 4.0;
  static constexpr double kLineAlpha = 1.0;

  // The colour of a "PenColor" index.
  static ui::Color penColor(int index);
  // The colour the user default names now.
  static ui::Color currentPenColor();

  using ui::View::View;

  std::shared_ptr<pdf::Page> pdfPage;
  double pdfScale = 1;
  std::shared_ptr<DrawingTool> currentTool;  // the stroke under way (view coordinates)
  std::shared_ptr<DrawingTool> saveTool;     // the same in page coordinates
  ui::Color lineColor = penColor(1);
  double lineWidth = kLineWidth;
  double lineAlpha = kLineAlpha;
  bool isCanDraw = false;
  std::vector<std::shared_ptr<DrawingTool>> penList;
  std::vector<std::shared_ptr<DrawingTool>> penSaveList;
  ui::Rect pageRect;
  // The description tells whether touches draw and how many strokes there
  // are (the PDF viewer's page, not the slides).
  bool describesPen = false;
  // The page comes from the lesson's annotated copy: the description says
  // the saved notes are on show.
  bool showsSavedNotes = false;
  // The lesson's annotated copy does not read (the lesson's own page is
  // shown): the description says the saved notes cannot be read.
  bool savedNotesUnreadable = false;
  // How many strokes the last save added over this page (the copy also
  // holds those saved before): the description tells "N more strokes
  // saved", until the page changes or drawing starts again.
  std::optional<size_t> savedStrokes;

  // Another page (or none): no strokes, the pen from "PenColor" at width 4
  // and full opacity. Does not redraw.
  void setPage(std::shared_ptr<pdf::Page> page);
  void setPdfScale(double scale) { pdfScale = scale; }
  // The pen for the strokes that follow: "PenColor"'s colour.
  void setPenTooLineWidth(double width, double alpha);
  // Removes the newest stroke (nothing without one) and redraws.
  void undo();
  // Centres the page in its superview's bounds where it is smaller than
  // them (at 0 otherwise), keeping its size, drawn at the screen's scale:
  // the page views' layout.
  void centreInSuperview();
  // A page turn: a page curl on `page` (a page view's holder) for `duration`,
  // in which `change` shows the other page and `page` is taken out of its
  // superview and put back at `index` (its own place when none is given).
  static void curl(ui::View& page, ui::ViewTransition transition, double duration, const std::function<void()>& change,
                   std::optional<size_t> index = std::nullopt);
  // A view point in `to`'s units: each axis divided by from / to; the
  // rectangles' origins play no part.
  static ui::Point changePoint(ui::Point point, const ui::Rect& from, const ui::Rect& to);

  void drawRect(const ui::Rect& rect) override;
  // The page drawn, then whether touches draw and the strokes kept.
  void describe(ui::DescribeContext& context) const override;
  // The viewer's page outside edit mode, or a page the view cannot keep
  // strokes for.
  std::string strokeRefusal() const override;
  void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
  void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
  void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
  void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;

 private:
  std::shared_ptr<DrawingTool> newPen(double width, ui::Point start) const;
  ui::Point toPage(ui::Point point) const;
  // A page whose size strokes can be kept in.
  bool canKeepStrokes() const;
  bool stroking_ = false;  // a stroke began here and has not ended
};
