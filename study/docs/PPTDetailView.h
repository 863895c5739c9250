#pragma once
// The zoomable page view of the PDF viewer: a scroll view holding one
// TiledPDFView. It opens a lesson's document, shows one page at a time,
// pages back and forth with a page curl, zooms the page from 1 to 2 times
// (not while strokes are drawn) and writes the annotated copy.
//
// Each lesson has its own annotated copy: for the lesson file
// "<user folder>/course/<course>/<lesson>/1.pdf" it is
// "<user folder>/resource/<course>/<lesson>/1.pdf" (a document elsewhere
// keeps "resource/<file name>"). Opening shows the annotated copy when it
// exists and reads, else the lesson's file; a save lays the strokes of the
// page shown over a copy of the document shown (so notes saved before are
// kept) and replaces the annotated copy only when it is whole. A save that
// fails (a full disk, a folder that cannot be written or is reached
// through a link, a document the copy cannot be made from) leaves the copy
// saved before as it was and the strokes on their page.
//
// A copy that does not read is never written over: the lesson's file is
// shown (savedNotesUnreadable()), and the save first renames the copy
// beside itself to "1.unreadable.pdf" ("1.unreadable-2.pdf" when that is
// taken, and so on), where it stays. So is anything else standing at the
// copy's name (a folder, a link there or on the way): never read through,
// never deleted or written through by a save, told as unreadable notes. A copy saved since the page opened
// (by another page on the same lesson) is built on, not replaced.
//
//   auto view = std::make_shared<PPTDetailView>(ui::Rect{});
//   view->initPDF(lessonFile);
//   view->setPdfFrame(frame);             // fits the page's scale to it
//   view->setDrawStatus(true);            // strokes, no zoom
//   view->save([](PPTDetailView::SaveOutcome outcome) { ... });  // background write
//
// A document that does not read (not a PDF, cut short, locked by a
// password) or whose first page has no size shows a black page; pageCount
// and pageNumber are then 0 (hasPages() false) and nothing is saved. A page
// shows whatever its size, its boxes read as the page reader reads them
// (a missing or empty media box stands for a letter-sized page).
//
// One save of a lesson's copy runs at a time, whichever view of the lesson
// asks (a viewer left while it saved and opened again): a second one asked
// for while the first writes is refused (save() answers false,
// isSaving() stays false), since it would be built from the file shown
// before the first ended and, put over the copy after it, would lose the
// strokes the first saved. A save builds on the copy as it stands when it
// starts, also when this view opened the lesson's file before a copy was
// written.
//
// THREADS: main thread; the writing of a save runs on the background pool
// from a snapshot taken when it starts.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/util/InFlight.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"
#include "study/docs/DrawingTool.h"
#include "study/docs/TiledPDFView.h"

namespace pdf {
class Document;
class Page;
}  // namespace pdf
namespace ui {
class SwipeGestureRecognizer;
}

class PPTDetailView : public ui::ScrollView, public ui::ScrollViewDelegate {
 public:
  static constexpr double kMinimumZoom = 1.0;
  static constexpr double kMaximumZoom = 2.0;
  static constexpr double kCurlDuration = 0.7;
  static constexpr const char* kPageViewName = "pdfView";

  // How a save ended.
  enum class SaveOutcome { Written, OutOfSpace, Failed };

  // What a save works on, taken when it starts: it never looks at the view
  // again.
  struct SaveSnapshot {
    std::string source;  // the document shown
    std::string target;  // the lesson's annotated copy
    std::string root;    // the user folder the copy lies below
    int pageNumber = 0;
    // Finished strokes in page coordinates (never changed once finished).
    std::vector<std::shared_ptr<const DrawingTool>> strokes;
  };

  explicit PPTDetailView(ui::Rect frame = {});

  std::shared_ptr<TiledPDFView> pdfView;
  double pdfScale = 1;
  std::shared_ptr<pdf::Page> page;
  std::shared_ptr<pdf::Document> pdf;
  std::string pdfUrl;  // the lesson's document
  int pageNumber = 0;
  int pageCount = 0;
  int pdfWidth = 0;   // page 1 as read, whole points
  int pdfHeight = 0;
  // The area (the landscape screen) each page is fitted into when it is
  // shown; empty: pages keep the frame given.
  ui::Size fitArea;

  // A page of that size as read, in whole points, fitted into the area:
  // shrunk (never enlarged) to fit, keeping its proportions, and centred.
  static ui::Rect fittedFrame(int pageWidth, int pageHeight, ui::Size area);
  // The annotated copy of a lesson's document (empty without a user folder).
  static std::string annotatedCopyPath(const std::string& lessonFile);
  // Writes the copy a snapshot describes; anything but Written leaves the
  // copy as it was (or, when it did not read, set aside).
  static SaveOutcome writeAnnotatedCopy(const SaveSnapshot& snapshot);

  // Opens the lesson's document (its annotated copy when there is one) at
  // page 1.
  void initPDF(const std::string& lessonFile);
  // The view's frame; the page's scale fits its width.
  void setPdfFrame(const ui::Rect& frame);
  // Page n (1-based) without strokes, fitted into fitArea.
  void setViewPage(int number);
  // Right: the previous page, left: the next, each with a page curl.
  void oneFingerSwipe(const ui::SwipeGestureRecognizer& recognizer);
  // Strokes on (the count of the last save then leaves the description) or
  // off.
  void setDrawStatus(bool canDraw);
  void setPenTool();
  void undo();
  // Whether a document with a page to show is open.
  bool hasPages() const { return pdf != nullptr && pageCount > 0; }
  // Whether the lesson has a copy with saved notes that did not read when
  // the document was opened (the lesson's file is shown instead).
  bool savedNotesUnreadable() const { return savedNotesUnreadable_; }
  // What a save refused while another of the copy writes is told.
  static constexpr const char* kSaveRefusal = "not saved: notes of this lesson saved before are still being written";
  // Whether a save of this view has started and not yet ended.
  bool isSaving() const { return saving_ != nullptr; }
  // Starts a save; false, and nothing started, without pages or while a
  // save of the lesson's copy runs. `done` runs on the main thread when it has ended. Written:
  // the page is shown again from the copy, without strokes, and its
  // description says how many more strokes the copy holds. Otherwise the
  // page keeps its strokes (shown again with them if another page was
  // turned to meanwhile). Neither runs once the view has gone.
  bool save(std::function<void(SaveOutcome)> done);
  // The page's rectangle as read, in single precision.
  static ui::Rect boundsForPDFPage(const pdf::Page& page);
  // The file shown (the annotated copy or the lesson's document).
  const std::string& shownFile() const { return shownFile_; }

  void layoutSubviews() override;
  ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;

 private:
  void openShown();
  std::string shownFile_;
  bool savedNotesUnreadable_ = false;
  // This view's save, holding the copy until it is written.
  InFlight::Held saving_;
};
