/*
 * Opens PDF files and reads page texts through a reader backend fetched on each call from a
 * separately loaded module, logging every failure and answering nullptr or nullopt. Document wraps
 * the backend's document Impl, records the caller's path on it, and hands out Pages wrapping the
 * backend's page Impl after checking the 1-based range itself.
 */
#include "platform/pdf/Document.h"

#include <filesystem>

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Modules.h"
#include "platform/pdf/PdfInternal.h"

namespace pdf {

const internal::ReaderBackend* internal::readerBackend(std::string& error) {
  return base::modules::entry<ReaderBackend>(kReaderModule, kReaderEntry, error);
}

std::optional<std::vector<std::string>> Document::pageTexts(const std::string& bytes) {
  std::string error;
  const auto* reader = internal::readerBackend(error);
  if (!reader) {
    base::log::format("pdf: %s", error.c_str());
    return std::nullopt;
  }
  return reader->pageTexts(bytes);
}

std::shared_ptr<Document> Document::open(const std::string& path) {
  if (!base::files::isFile(path)) {
    base::log::format("pdf: no file at %s", path.c_str());
    return nullptr;
  }
  std::string error;
  const auto* reader = internal::readerBackend(error);
  if (!reader) {
    base::log::format("pdf: cannot read %s: %s", path.c_str(), error.c_str());
    return nullptr;
  }
  std::error_code ec;
  // The error_code form of absolute does not throw; on failure it yields an empty path, so the
  // backend's open reports the failure.
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  auto impl = reader->open(absolute, error);
  if (!impl) {
    if (error.empty()) base::log::format("pdf: cannot read %s", path.c_str());
    else base::log::format("pdf: cannot read %s: %s", path.c_str(), error.c_str());
    return nullptr;
  }
  // The path as the caller gave it, not the absolute one; Page::documentName takes its last
  // component.
  impl->path = path;
  return std::make_shared<Document>(std::move(impl));
}

Document::Document(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;

const std::string& Document::path() const { return impl_->path; }

int Document::pageCount() const { return impl_->pageCount(); }

std::shared_ptr<Page> Document::page(int number) const {
  // The backend's page() expects a number within 1..pageCount(), so with 3 pages, 0 and 4 stop
  // here.
  if (number < 1 || number > pageCount()) return nullptr;
  auto impl = impl_->page(number);
  // The backend may still fail to read a page in range, which gives nullptr too.
  return impl ? std::make_shared<Page>(std::move(impl)) : nullptr;
}

}  // namespace pdf
