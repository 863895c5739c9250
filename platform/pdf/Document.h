#pragma once
// A PDF document opened from a file (poppler), read-only.
//
//   auto doc = pdf::Document::open(path);        // nullptr: missing or unreadable
//   for (int n = 1; n <= doc->pageCount(); ++n) {
//     auto page = doc->page(n);                  // nullptr outside 1..pageCount()
//     pdf::Box r = page->pageRect();
//   }
//
// A document is used by one thread at a time: work on another thread (a
// background save) opens its own. Pages keep their document open.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/Page.h"

namespace pdf {

class Document {
 public:
  struct Impl;

  // nullptr for a missing file, one that is not a PDF, or one that needs a
  // password; the reason goes to the log.
  static std::shared_ptr<Document> open(const std::string& path);
  explicit Document(std::shared_ptr<Impl> impl);
  ~Document();

  // The text of each page of a PDF held in memory (what a reader sees, in
  // reading order); nullopt when the bytes are not a PDF that opens.
  static std::optional<std::vector<std::string>> pageTexts(const std::string& bytes);

  const std::string& path() const;
  int pageCount() const;
  // Page `number` (1-based), or nullptr outside 1..pageCount().
  std::shared_ptr<Page> page(int number) const;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace pdf
