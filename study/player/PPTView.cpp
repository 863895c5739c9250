/*
 * Shows one PDF page at a time in a TiledPDFView child. The page is scaled to fit this view, and
 * this view then shrinks to the scaled page around its old centre. initPDF must run first: it
 * opens the document and shows page 1, or leaves both counts at 0 when the file has no readable
 * page. pageNumber and setViewPage are 1-based, while setViewPageWithNotification takes a 0-based
 * index. Swipes and notified changes post the "PPT" form of loadInfoWithPos with the page number.
 */
#include "study/player/PPTView.h"

#include "platform/base/NotificationCenter.h"
#include "platform/pdf/Document.h"
#include "platform/ui/SwipeGestureRecognizer.h"

PPTView::PPTView(ui::Rect frame) : ui::View(frame) {
  pdfView = std::make_shared<TiledPDFView>(frame);
  pdfView->name = "slide";
  addSubview(pdfView);
  // A right swipe turns back and a left swipe turns forward.
  for (unsigned direction : {ui::SwipeRight, ui::SwipeLeft}) {
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>([this](ui::GestureRecognizer& r) {
      if (auto* s = dynamic_cast<ui::SwipeGestureRecognizer*>(&r)) oneFingerSwipe(*s);
    });
    swipe->direction = direction;
    addGestureRecognizer(swipe);
  }
}

void PPTView::initPDF(const std::string& path) {
  pdf = pdf::Document::open(path);
  // Page 1 is taken only when the document opened and has at least one page.
  page = pdf && pdf->pageCount() > 0 ? pdf->page(1) : nullptr;
  if (!page) {
    pdf.reset();
    pageCount = pageNumber = 0;
    if (pdfView) {
      pdfView->setPage(nullptr);
      pdfView->setNeedsDisplay();
    }
    return;
  }
  pageCount = pdf->pageCount();
  pageNumber = 1;
  if (pdfView) pdfView->setPage(page);
  setPdfFrame();
}

void PPTView::setPdfFrame(const ui::Rect&) {
  if (!page || !pdfView) return;
  // The slide as read: a turned page fits by its turned size.
  const double w = page->width(), h = page->height();
  const ui::Size frame = this->frame().size;
  if (w <= 0 || h <= 0 || frame.width <= 0 || frame.height <= 0) return;
  // When the view is relatively wider than the page, the height limits the scale; otherwise the
  // width does. For a view 1024x768 and a page 720x540 the ratios are equal, so s = 1024 / 720 ≈
  // 1.42 and the page fills 1024x768.
  const double s = frame.width / frame.height > w / h ? frame.height / h : frame.width / w;
  pdfScale = s;
  const pdf::Box r = page->pageRect();
  pptRect = {r.x, r.y, w * s, h * s};
  pdfView->setFrame(pptRect);
  pdfView->setPdfScale(s);
  pdfView->setNeedsDisplay();
  const ui::Point centre = center();
  // This view takes the scaled page size while keeping its centre.
  setFrame({0, 0, pptRect.width(), pptRect.height()});
  setCenter(centre);
}

void PPTView::setViewPage(int32_t number) {
  // Page numbers outside 1 to pageCount, or any page without an open document, are ignored.
  if (!pdf || number < 1 || number > pageCount) return;
  auto next = pdf->page(number);
  if (!next) return;
  page = next;
  pageNumber = number;
  pdfView->setPage(page);
  pdfView->setNeedsDisplay();
}

void PPTView::announce() {
  base::Notification n;
  n.name = kLoadInfoWithPos;
  n.sender = this;
  n.object = sharedView();
  n.userInfo["NAME"] = std::string("PPT");
  n.userInfo["PAGEID"] = pageNumber;
  base::NotificationCenter::defaultCenter().post(n);
}

void PPTView::setViewPageWithNotification(int32_t index) {
  // The index is 0-based, so 0 shows page 1.
  if (!pdf || index < 0 || index >= pageCount) return;
  setViewPage(index + 1);
  announce();
}

void PPTView::setViewPagePos(int32_t pos, const std::vector<std::shared_ptr<PageXML>>& pages) {
  const PageXML* last = nullptr;
  // Takes the last entry in list order whose pos is at or before pos and shows the page numbered
  // by its ID. When no entry matches, the page stays as it is.
  for (const auto& entry : pages)
    if (entry && entry->pos <= pos) last = entry.get();
  if (last) setViewPage(last->ID);
}

void PPTView::oneFingerSwipe(const ui::SwipeGestureRecognizer& recognizer) {
  ui::ViewTransition curl = ui::ViewTransition::None;
  int32_t target = 0;
  if (recognizer.direction == ui::SwipeRight) {
    // On page 1 a back swipe does nothing; pageNumber is set to 1 when a document is open.
    if (pageNumber < 2) {
      pageNumber = pdf ? 1 : pageNumber;
      return;
    }
    target = pageNumber - 1;
    curl = ui::ViewTransition::CurlDown;
  } else if (recognizer.direction == ui::SwipeLeft) {
    // On the last page a forward swipe does nothing. With no document pageCount is 0, so
    // pageNumber becomes 0.
    if (pageNumber >= pageCount) {
      pageNumber = pageCount;
      return;
    }
    target = pageNumber + 1;
    curl = ui::ViewTransition::CurlUp;
  } else {
    return;
  }
  // The page changes in the curl's completion.
  TiledPDFView::curl(*this, curl, kCurlDuration, [this, target] { setViewPage(target); });
  announce();
}

void PPTView::releasePDF() {
  page.reset();
  pdf.reset();
  if (pdfView) {
    pdfView->setPage(nullptr);
    // After this the child is gone, and setPdfFrame and layoutSubviews skip it.
    pdfView->removeFromSuperview();
    pdfView.reset();
  }
}

void PPTView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Keeps the page view centred within this view after each layout pass.
  if (pdfView) pdfView->centreInSuperview();
}
