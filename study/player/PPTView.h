#pragma once
// The slide area of the three-screen player: one slide of the lesson's PDF
// deck, fitted into the view and centred, paged by one-finger swipes with a
// page curl. Every slide the learner moves to is announced as the "PPT"
// form of "loadInfoWithPos" ("NAME" = "PPT", "PAGEID" = the 1-based slide);
// the player moves it by position (setViewPagePos) or by jumps that
// announce themselves (thumbnails, forward and back). Slides are drawn by a
// TiledPDFView that never takes strokes.
//
//   auto slides = std::make_shared<PPTView>(frame);
//   slides->initPDF(deckPath);            // slide 1, fitted to the frame
//   slides->setViewPagePos(75, pages);    // the slide whose start is the last reached
//   slides->setViewPageWithNotification(2);  // slide 3, announced
//
// A deck that is missing or not a PDF gives no slides: pageNumber and
// pageCount stay 0, the area stays black, and nothing moves. A slide number
// outside the deck is ignored.
//
// THREADS: main thread; posts are delivered synchronously.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/package/PageXML.h"
#include "platform/ui/View.h"
#include "study/docs/TiledPDFView.h"

namespace pdf {
class Document;
class Page;
}  // namespace pdf
namespace ui {
class SwipeGestureRecognizer;
}

class PPTView : public ui::View {
 public:
  static constexpr const char* kLoadInfoWithPos = "loadInfoWithPos";
  static constexpr double kCurlDuration = 0.7;

  explicit PPTView(ui::Rect frame = {});

  std::shared_ptr<TiledPDFView> pdfView;
  double pdfScale = 1;
  std::shared_ptr<pdf::Page> page;
  std::shared_ptr<pdf::Document> pdf;
  int32_t pageNumber = 0;
  int32_t pageCount = 0;
  ui::Rect pptRect;

  // The deck at a file: slide 1, fitted. A later deck starts again at 1.
  void initPDF(const std::string& path);
  // Fits the current slide into the view's own frame (the argument is not
  // used) and centres the view where it was.
  void setPdfFrame(const ui::Rect& unused = {});
  // Slide n, not announced (outside the deck: ignored).
  void setViewPage(int32_t number);
  // Slide index + 1, announced even when it is already shown.
  void setViewPageWithNotification(int32_t index);
  // The slide of the last page entry whose start is not after `pos`; none:
  // the slide stays. Not announced.
  void setViewPagePos(int32_t pos, const std::vector<std::shared_ptr<PageXML>>& pages);
  // Right: back a slide (curl down), left: forward (curl up); announced.
  void oneFingerSwipe(const ui::SwipeGestureRecognizer& recognizer);
  // Gives the deck up and removes the page view.
  void releasePDF();

  void layoutSubviews() override;

 private:
  void announce();
};
