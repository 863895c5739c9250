#include "study/docs/PPTDetailView.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/store/FileManager.h"
#include "core/util/InFlight.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/pdf/Document.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PdfOverlayContext.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace {

// A page's strokes as its view keeps them, in view and in page coordinates.
struct PageStrokes {
  std::vector<std::shared_ptr<DrawingTool>> view, page;
};

// Page 1 of the document at `path` when it reads and has a size to show
// (the reader stands a letter-sized box in for a missing or empty one, as
// the copy a save writes does); else nullptr, and no document.
std::shared_ptr<pdf::Page> firstPageToShow(const std::string& path, std::shared_ptr<pdf::Document>& document) {
  document = pdf::Document::open(path);
  auto first = document && document->pageCount() > 0 ? document->page(1) : nullptr;
  if (first && first->width() > 0 && first->height() > 0) return first;
  if (document) base::log::line("pdf: no page to show in " + path);
  document.reset();
  return nullptr;
}

// What stands at the name of the copy with saved notes.
enum class CopyAt {
  Nothing,
  File,   // a regular file, reached without a link
  Other,  // a folder, a link (there or on the way), a FIFO...: no copy to
          // read or to write over
};

CopyAt copyAt(const std::string& root, const std::string& copy) {
  if (!root.empty() && base::strings::startsWith(copy, root + "/") &&
      !base::files::reachableBelow(root, copy.substr(root.size() + 1)))
    return CopyAt::Other;
  struct stat st {};
  if (::lstat(copy.c_str(), &st) != 0) return errno == ENOENT ? CopyAt::Nothing : CopyAt::Other;
  return S_ISREG(st.st_mode) ? CopyAt::File : CopyAt::Other;
}

// Sets what stands at the copy's name `relative` below `root` (notes that
// do not read, or something that is no copy: `why` says which) aside
// beside itself ("1.unreadable.pdf" for "1.pdf", then "1.unreadable-2.pdf"
// ...), so that a save never writes over notes it could not read, nor
// through a link, nor deletes a folder. Only in a lesson's own folder: in
// the folder every document shares, the name made could be another
// document's copy.
bool setAsideUnreadable(const std::string& root, const std::string& relative, const std::string& why) {
  if (base::files::parentPath(relative) == "resource") {
    base::log::line("pdf: the saved notes in " + relative + " " + why + "; not written over");
    return false;
  }
  if (auto aside = base::files::setAsideBelow(root, relative)) {
    base::log::line("pdf: the saved notes in " + relative + " " + why + "; set aside as " + *aside);
    return true;
  }
  base::log::line("pdf: the saved notes in " + relative + " " + why + " and cannot be set aside; not written over");
  return false;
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
  // The save lays its strokes over the notes the copy holds now: a copy
  // saved since this page opened it (or found none) is built on, never
  // replaced; one that does not read is set aside first.
  std::string source = snapshot.source;
  const std::string relative = snapshot.target.substr(snapshot.root.size() + 1);
  const CopyAt at = copyAt(snapshot.root, snapshot.target);
  if (at == CopyAt::Other) {
    if (!setAsideUnreadable(snapshot.root, relative, "are no file of their own")) return SaveOutcome::Failed;
  } else if (at == CopyAt::File && source != snapshot.target) {
    std::shared_ptr<pdf::Document> copy;
    if (firstPageToShow(snapshot.target, copy)) {
      source = snapshot.target;
    } else if (!setAsideUnreadable(snapshot.root, relative, "do not read")) {
      return SaveOutcome::Failed;
    }
  }
  ui::PdfOverlayContext out(source, snapshot.target);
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
  // read, or whose first page has none, has nothing to show or draw on.
  auto openWithPage = [this](const std::string& path) {
    std::shared_ptr<pdf::Document> document;
    auto first = firstPageToShow(path, document);
    if (!first) return false;
    pdf = std::move(document);
    page = std::move(first);
    shownFile_ = path;
    return true;
  };
  const std::string copy = annotatedCopyPath(pdfUrl);
  // A folder or a link at the copy's name is never read through.
  const CopyAt at = copy.empty() ? CopyAt::Nothing : copyAt(FileManager::sharedManager().QoDownloadPath(), copy);
  if (at == CopyAt::Other) base::log::line("pdf: the saved notes' name " + copy + " holds no file of its own; not read");
  const bool fromCopy = at == CopyAt::File && openWithPage(copy);
  // Saved notes that do not read: the lesson's file is shown, and the page
  // says so; the next save sets the copy aside rather than write over it.
  savedNotesUnreadable_ = at != CopyAt::Nothing && !fromCopy;
  if (!fromCopy && !pdfUrl.empty()) openWithPage(pdfUrl);
  pdfView->showsSavedNotes = fromCopy;
  pdfView->savedNotesUnreadable = savedNotesUnreadable_;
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
  // A copy written since this view opened the lesson's own file (by a
  // viewer of the lesson left while it saved) is built on by the write.
  snapshot.source = shownFile_;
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
