#include "study/docs/PPTDetailView.h"

#include "core/store/FileManager.h"
#include "core/util/InFlight.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/pdf/Document.h"
#include "platform/pdf/OverlayCopy.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PdfOverlayContext.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace {

// A page's strokes as its view keeps them, in view and in page coordinates.
struct PageStrokes {
  std::vector<std::shared_ptr<DrawingTool>> view, page;
};

// Whether page 1 of a document that read has a size to show and to lay
// notes over. The reader stands a letter-sized box (612 x 792) in for a
// page's own box when that is missing or 0 x 0; the copy a save writes
// reads the box as the file has it, and would have nothing to draw on.
// So a page of that size is measured again as the copy reads it.
bool firstPageHasSize(const std::string& path, const pdf::Page& first) {
  if (first.width() <= 0 || first.height() <= 0) return false;
  const pdf::Box media = first.mediaBox();
  if (media != pdf::Box{0, 0, 612, 792}) return true;
  return !pdf::OverlayCopy(path, std::string()).readingBox(1).isEmpty();
}

// The first page of a document that has one of some size to show and draw
// on, else nullptr.
std::shared_ptr<pdf::Page> pageToShow(const std::shared_ptr<pdf::Document>& document, const std::string& path) {
  auto first = document && document->pageCount() > 0 ? document->page(1) : nullptr;
  return first && firstPageHasSize(path, *first) ? first : nullptr;
}

// What a pen-notes save of the copy holds while it writes (InFlight).
std::string saveKey(const std::string& copy) { return "pen notes " + copy; }

}  // namespace

PPTDetailView::PPTDetailView(ui::Rect frame) : ui::ScrollView(frame) {
  pdfView = std::make_shared<TiledPDFView>(frame);
  pdfView->name = kPageViewName;
  pdfView->describesPen = true;
  addSubview(pdfView);
}

std::string PPTDetailView::annotatedCopyPath(const std::string& lessonFile) {
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  if (root.empty() || lessonFile.empty()) return "";
  const std::string resource = base::files::join(root, "resource");
  // A lesson's file keeps its course and lesson folders, so that no two
  // lessons share a copy.
  const std::string lessons = base::files::join(root, "course") + "/";
  if (base::strings::startsWith(lessonFile, lessons)) {
    const std::string relative = lessonFile.substr(lessons.size());
    if (base::files::isSafeRelativePath(relative)) return base::files::join(resource, relative);
  }
  const std::string name = base::files::lastComponent(lessonFile);
  return base::files::isSafeComponent(name) ? base::files::join(resource, name) : "";
}

PPTDetailView::SaveOutcome PPTDetailView::writeAnnotatedCopy(const SaveSnapshot& snapshot) {
  if (snapshot.source.empty() || snapshot.target.empty()) return SaveOutcome::Failed;
  // The copy's folder is made below the user folder without following
  // links: a link planted in the resource folder would take the notes
  // elsewhere.
  const std::string folder = base::files::parentPath(snapshot.target);
  if (snapshot.root.empty() || !base::strings::startsWith(snapshot.target, snapshot.root + "/") ||
      (folder != snapshot.root && !base::files::createBelow(snapshot.root, folder.substr(snapshot.root.size() + 1)))) {
    base::log::line("annotated copy not written: no folder for " + snapshot.target);
    return SaveOutcome::Failed;
  }
  ui::PdfOverlayContext out(snapshot.source, snapshot.target);
  if (!snapshot.strokes.empty() && out.beginOverlay(snapshot.pageNumber)) {
    ui::GraphicsContextScope scope(out);
    for (const auto& stroke : snapshot.strokes) stroke->draw();
  }
  if (!out.close()) {
    base::log::line("annotated copy not written: " + out.error());
    return out.outOfSpace() ? SaveOutcome::OutOfSpace : SaveOutcome::Failed;
  }
  return SaveOutcome::Written;
}

ui::Rect PPTDetailView::boundsForPDFPage(const pdf::Page& page) {
  const pdf::Box r = page.pageRect();
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
          static_cast<float>(r.height)};
}

void PPTDetailView::initPDF(const std::string& lessonFile) {
  delegate = this;
  minimumZoomScale = kMinimumZoom;
  maximumZoomScale = kMaximumZoom;
  pdfUrl = lessonFile;
  openShown();
}

void PPTDetailView::openShown() {
  pdf.reset();
  page.reset();
  shownFile_.clear();
  // A document is shown from a first page of some size: one that does not
  // read, or whose pages are 0 x 0, has nothing to show or draw on.
  auto openWithPage = [this](const std::string& path) {
    auto document = pdf::Document::open(path);
    auto first = pageToShow(document, path);
    if (!first) {
      if (document) base::log::line("pdf: no page to show in " + path);
      return false;
    }
    pdf = std::move(document);
    page = std::move(first);
    shownFile_ = path;
    return true;
  };
  const std::string copy = annotatedCopyPath(pdfUrl);
  const bool fromCopy = !copy.empty() && base::files::isFile(copy) && openWithPage(copy);
  if (!fromCopy && !pdfUrl.empty()) openWithPage(pdfUrl);
  pdfView->showsSavedNotes = fromCopy;
  if (!page) {
    // Nothing to show: a black page, no pages to count.
    pdf.reset();
    shownFile_.clear();
    pageCount = pageNumber = pdfWidth = pdfHeight = 0;
    pdfView->setPage(nullptr);
    pdfView->pageRect = {};
    return;
  }
  pageCount = pdf->pageCount();
  pageNumber = 1;
  pdfWidth = static_cast<int>(page->width());
  pdfHeight = static_cast<int>(page->height());
  pdfView->setPage(page);
  pdfView->pageRect = boundsForPDFPage(*page);
}

void PPTDetailView::setPdfFrame(const ui::Rect& frame) {
  setFrame(frame);
  // The page as read: a turned page is as wide as it reads.
  pdfScale = page && page->width() > 0 ? frame.width() / page->width() : 0;
  pdfView->setFrame(frame);
  pdfView->setPdfScale(pdfScale);
  pdfView->setNeedsDisplay();
}

void PPTDetailView::setViewPage(int number) {
  if (!pdf) return;
  auto next = pdf->page(number);
  if (!next) return;
  page = next;
  pageNumber = number;
  pdfView->setPage(page);
  // Each page is fitted and its strokes kept by its own size as read, so
  // that a turned or larger page shows whole and its notes land where drawn.
  pdfView->pageRect = boundsForPDFPage(*page);
  if (fitArea.width > 0 && fitArea.height > 0) {
    setZoomScale(kMinimumZoom);
    setPdfFrame(fittedFrame(static_cast<int>(page->width()), static_cast<int>(page->height()), fitArea));
  } else {
    pdfView->setNeedsDisplay();
  }
}

ui::Rect PPTDetailView::fittedFrame(int pageWidth, int pageHeight, ui::Size area) {
  // No page: an empty black page over the whole area.
  if (pageWidth <= 0 || pageHeight <= 0) return {0, 0, area.width, area.height};
  // Single precision, shrinking only.
  const float W = static_cast<float>(area.width), H = static_cast<float>(area.height);
  const float pw = static_cast<float>(pageWidth), ph = static_cast<float>(pageHeight);
  float w = pw, h = ph;
  if (pw / ph > W / H) {
    const float s = W / pw;
    if (s < 1) {
      w = W;
      h = s * ph;
    }
  } else {
    const float s = H / ph;
    if (s < 1) {
      h = H;
      w = s * pw;
    }
  }
  return {(W - w) / 2, (H - h) / 2, w, h};
}

void PPTDetailView::oneFingerSwipe(const ui::SwipeGestureRecognizer& recognizer) {
  int target = 0;
  ui::ViewTransition curl = ui::ViewTransition::None;
  if (recognizer.direction == ui::SwipeRight) {
    if (pageNumber >= 2) {
      target = pageNumber - 1;
      curl = ui::ViewTransition::CurlDown;
    }
  } else if (recognizer.direction == ui::SwipeLeft) {
    if (pageNumber < pageCount) {
      target = pageNumber + 1;
      curl = ui::ViewTransition::CurlUp;
    }
  }
  if (target == 0) return;
  // Put back behind the viewer's buttons and page number.
  TiledPDFView::curl(*this, curl, kCurlDuration, [this, target] { setViewPage(target); }, 0);
}

void PPTDetailView::setDrawStatus(bool canDraw) {
  pdfView->isCanDraw = canDraw;
  if (canDraw) pdfView->savedStrokes.reset();
}

void PPTDetailView::setPenTool() { pdfView->setPenTooLineWidth(TiledPDFView::kLineWidth, TiledPDFView::kLineAlpha); }

void PPTDetailView::undo() { pdfView->undo(); }

bool PPTDetailView::save(std::function<void(SaveOutcome)> done) {
  if (!hasPages() || saving_) return false;
  SaveSnapshot snapshot;
  snapshot.target = annotatedCopyPath(pdfUrl);
  // One save of a lesson's copy at a time, whichever viewer of the lesson
  // asks: each is built from the copy as it stands when it starts.
  saving_ = InFlight::shared().start(saveKey(snapshot.target), kSaveRefusal);
  if (!saving_) return false;
  snapshot.source = shownFile_;
  // A copy written since this view opened the lesson's own file (by a
  // viewer of the lesson left while it saved) holds notes this save must
  // keep: the strokes go over it.
  if (shownFile_ != snapshot.target && base::files::isFile(snapshot.target) &&
      pageToShow(pdf::Document::open(snapshot.target), snapshot.target))
    snapshot.source = snapshot.target;
  snapshot.root = FileManager::sharedManager().QoDownloadPath();
  snapshot.pageNumber = pageNumber;
  snapshot.strokes.assign(pdfView->penSaveList.begin(), pdfView->penSaveList.end());
  // The page's strokes, to put back should the save fail after the page
  // was turned (only read on the main thread).
  auto kept = std::make_shared<const PageStrokes>(PageStrokes{pdfView->penList, pdfView->penSaveList});
  std::weak_ptr<ui::View> weak = sharedView();
  // The copy stays held until the file is written, also when the view has
  // gone meanwhile.
  InFlight::Held held = saving_;
  dispatch::global([snapshot, weak, done, kept, held] {
    const SaveOutcome outcome = writeAnnotatedCopy(snapshot);
    held->release();
    dispatch::main([snapshot, weak, done, kept, outcome] {
      auto self = std::dynamic_pointer_cast<PPTDetailView>(weak.lock());
      if (!self) return;
      self->saving_.reset();
      if (outcome == SaveOutcome::Written) {
        // The saved notes now belong to the file; the page shows them there.
        self->openShown();
        if (snapshot.pageNumber > 1) self->setViewPage(std::min(snapshot.pageNumber, self->pageCount));
        self->pdfView->savedStrokes = snapshot.strokes.size();
      } else if (self->pageNumber != snapshot.pageNumber) {
        // Nothing was saved: the strokes go back on their page for another try.
        self->setViewPage(snapshot.pageNumber);
        self->pdfView->penList = kept->view;
        self->pdfView->penSaveList = kept->page;
      }
      self->pdfView->setNeedsDisplay();
      if (done) done(outcome);
    });
  });
  return true;
}

void PPTDetailView::layoutSubviews() {
  ui::ScrollView::layoutSubviews();
  pdfView->centreInSuperview();
}

ui::View* PPTDetailView::viewForZoomingInScrollView(ui::ScrollView&) {
  return pdfView->isCanDraw ? nullptr : pdfView.get();
}
