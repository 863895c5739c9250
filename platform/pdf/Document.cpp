#include "platform/pdf/Document.h"

#include <filesystem>
#include <mutex>

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/pdf/PdfInternal.h"

#include <poppler/cpp/poppler-global.h>

namespace pdf {

namespace {

// poppler reports every oddity of a file on standard error; the layer says
// itself what failed.
void quietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

std::optional<std::vector<std::string>> Document::pageTexts(const std::string& bytes) {
  quietLibrary();
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  // The library reads the bytes in place: they outlive the document.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc || doc->is_locked()) return std::nullopt;
  std::vector<std::string> texts;
  for (int n = 0; n < doc->pages(); ++n) {
    std::unique_ptr<poppler::page> page(doc->create_page(n));
    std::string text;
    if (page) {
      const poppler::byte_array utf8 = page->text().to_utf8();
      text.assign(utf8.begin(), utf8.end());
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::shared_ptr<Document> Document::open(const std::string& path) {
  quietLibrary();
  if (!base::files::isFile(path)) {
    base::log::format("pdf: no file at %s", path.c_str());
    return nullptr;
  }
  auto impl = std::make_shared<Impl>();
  impl->path = path;
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(path, ec).string();
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (uri) {
    impl->rendering = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
  }
  if (!impl->rendering) {
    base::log::format("pdf: cannot read %s: %s", path.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return nullptr;
  }
  impl->reading.reset(poppler::document::load_from_file(path));
  if (!impl->reading || impl->reading->is_locked() ||
      impl->reading->pages() != poppler_document_get_n_pages(impl->rendering)) {
    base::log::format("pdf: cannot read %s", path.c_str());
    return nullptr;
  }
  return std::make_shared<Document>(std::move(impl));
}

Document::Document(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;

const std::string& Document::path() const { return impl_->path; }

int Document::pageCount() const { return impl_->reading->pages(); }

std::shared_ptr<Page> Document::page(int number) const {
  if (number < 1 || number > pageCount()) return nullptr;
  auto impl = std::make_shared<Page::Impl>();
  impl->document = impl_;
  impl->number = number;
  impl->rendering = poppler_document_get_page(impl_->rendering, number - 1);
  impl->reading.reset(impl_->reading->create_page(number - 1));
  if (!impl->rendering || !impl->reading) return nullptr;
  return std::make_shared<Page>(std::move(impl));
}

}  // namespace pdf
