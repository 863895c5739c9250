#pragma once
// What a Document and its Pages share (PDF layer sources only): the reading
// side of a document, implemented by the module that reads PDF files with
// poppler (poppler and what it pulls in are loaded only when a PDF is first
// opened). Drawing targets stay cairo's, which the program itself links.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/Document.h"

namespace pdf {

struct Document::Impl {
  virtual ~Impl() = default;
  std::string path;
  virtual int pageCount() const = 0;
  // Page `number` (1-based, within pageCount()), or nullptr when it cannot
  // be read.
  virtual std::shared_ptr<Page::Impl> page(int number) const = 0;
};

struct Page::Impl {
  virtual ~Impl() = default;
  std::shared_ptr<Document::Impl> document;  // kept open while the page lives
  int number = 0;
  virtual Box mediaBox() const = 0;
  virtual Box cropBox() const = 0;
  // /Rotate as 0, 90, 180 or 270.
  virtual int rotation() const = 0;
  // Draws the page on `cr` as a screen shows it, or as printed (every
  // annotation, no text index) into a document.
  virtual void render(cairo_t* cr, bool printing) const = 0;
};

namespace internal {

struct ReaderBackend {
  // The document at the absolute `path`, or nullptr with the reason in
  // `error` (not a PDF, locked, unreadable).
  std::shared_ptr<Document::Impl> (*open)(const std::string& path, std::string& error);
  // As Document::pageTexts.
  std::optional<std::vector<std::string>> (*pageTexts)(const std::string& bytes);
};

// The backend of the reading module, or nullptr with the reason it is not
// there.
const ReaderBackend* readerBackend(std::string& error);

// The module and its entry point, which answers the backend.
constexpr const char* kReaderModule = "orvane_pdf_reader";
constexpr const char* kReaderEntry = "orvane_pdf_reader_backend";

}  // namespace internal

}  // namespace pdf
