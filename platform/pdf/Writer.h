#pragma once
// Writes a PDF file page by page with cairo: each page gets a cairo context
// to draw on (vector drawing stays vector; Page::render draws a page of
// another document into it).
//
//   pdf::Writer out(path);
//   cairo_t* cr = out.beginPage(595, 842);   // points; origin top left, y down
//   page->render(cr);  ...                   // draw
//   out.endPage();
//   if (!out.finish()) log(out.error());
//
// The file is written through a pdf::OutputFile, a working file beside
// `path` moved over it only by a successful finish(): a failed write (a
// full disk included) or an abandoned one (the writer destroyed unfinished)
// leaves whatever was at `path` untouched and removes the working file.

#include <memory>
#include <string>

#include "platform/pdf/Page.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pdf {

class OutputFile;

class Writer {
 public:
  explicit Writer(std::string path);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // False once something failed (error() says what).
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Starts a page of the size (points) and answers its drawing context,
  // valid until endPage(); nullptr when the writer failed. A page begun
  // while another is open ends that one first.
  cairo_t* beginPage(double width, double height);
  void endPage();
  // Ends the last page, completes the file and moves it into place.
  bool finish();
  int pageCount() const { return pages_; }
  // The failure was the file system's lack of room.
  bool outOfSpace() const;

 private:
  void fail(const std::string& why);
  std::string path_;
  std::unique_ptr<OutputFile> output_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* page_ = nullptr;
  int pages_ = 0;
  bool finished_ = false;
  std::string error_;
};

}  // namespace pdf
