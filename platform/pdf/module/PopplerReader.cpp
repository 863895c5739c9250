// The PDF reading module: documents and pages read with poppler (see
// PdfInternal.h). poppler-glib draws pages with cairo; poppler's C++
// interface reads the boxes and /Rotate, which the glib one does not show.

// Both interfaces name their headers alike: each is included by its folder.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/glib/poppler.h>

#include <mutex>

#include "platform/pdf/PdfInternal.h"

namespace pdf {

namespace {

// poppler reports every oddity of a file on standard error; the layer says
// itself what failed.
void quietLibrary() {
  // std::call_once installs the silent handler a single time per process, even when several
  // threads open documents at once; the handler ignores both the message and its closure.
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Box is filled in the order x, y, width, height.
Box toBox(const poppler::rectf& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// A page is opened through both interfaces: the glib page draws and the C++ page answers the box
// and rotation questions.
struct ReadPage : Page::Impl {
  ~ReadPage() override {
    if (rendering) g_object_unref(rendering);
  }
  ::PopplerPage* rendering = nullptr;
  std::unique_ptr<poppler::page> reading;

  Box mediaBox() const override { return toBox(reading->page_rect(poppler::media_box)); }
  Box cropBox() const override { return toBox(reading->page_rect(poppler::crop_box)); }
  // poppler shows /Rotate only as an orientation, so each of its values maps back to degrees;
  // portrait and any other value give 0.
  int rotation() const override {
    switch (reading->orientation()) {
      case poppler::page::landscape: return 90;
      case poppler::page::upside_down: return 180;
      case poppler::page::seascape: return 270;
      default: return 0;
    }
  }
  // Printing takes poppler's print path with every print option set, while the screen takes the
  // normal render; both draw into the caller's cairo context.
  void render(cairo_t* cr, bool printing) const override {
    if (printing) {
      poppler_page_render_for_printing_with_options(rendering, cr, POPPLER_PRINT_ALL);
    } else {
      poppler_page_render(rendering, cr);
    }
  }
};

struct ReadDocument : Document::Impl, std::enable_shared_from_this<ReadDocument> {
  ~ReadDocument() override {
    if (rendering) g_object_unref(rendering);
  }
  ::PopplerDocument* rendering = nullptr;
  std::unique_ptr<poppler::document> reading;

  int pageCount() const override { return reading->pages(); }
  // Page numbers start at 1 here and at 0 in poppler, so page 1 is poppler page 0. The const cast
  // is needed because shared_from_this in a const method gives a pointer to const. If either
  // interface fails to give the page, the partly filled impl is dropped, and its destructor
  // releases any glib page it got.
  std::shared_ptr<Page::Impl> page(int number) const override {
    auto impl = std::make_shared<ReadPage>();
    impl->document = std::const_pointer_cast<ReadDocument>(shared_from_this());
    impl->number = number;
    impl->rendering = poppler_document_get_page(rendering, number - 1);
    impl->reading.reset(reading->create_page(number - 1));
    if (!impl->rendering || !impl->reading) return nullptr;
    return impl;
  }
};

std::shared_ptr<Document::Impl> open(const std::string& path, std::string& error) {
  quietLibrary();
  auto impl = std::make_shared<ReadDocument>();
  impl->path = path;
  GError* failure = nullptr;
  // The glib interface opens only URIs, so the path is converted first; a failed conversion leaves
  // rendering null, and its GError is reported like a failed open.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &failure);
  if (uri) {
    impl->rendering = poppler_document_new_from_file(uri, nullptr, &failure);
    g_free(uri);
  }
  if (!impl->rendering) {
    error = failure ? failure->message : "unknown error";
    if (failure) g_error_free(failure);
    return nullptr;
  }
  // The C++ interface opens the same file a second time. A locked file is refused, and so is one
  // whose two page counts differ, so that each page number means the same page in both interfaces.
  impl->reading.reset(poppler::document::load_from_file(path));
  if (!impl->reading || impl->reading->is_locked() ||
      impl->reading->pages() != poppler_document_get_n_pages(impl->rendering)) {
    error.clear();
    return nullptr;
  }
  return impl;
}

std::optional<std::vector<std::string>> pageTexts(const std::string& bytes) {
  quietLibrary();
  // load_from_raw_data takes an int length, so byte strings past INT32_MAX are refused, as are
  // empty ones.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  // The library reads the bytes in place: they outlive the document.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc || doc->is_locked()) return std::nullopt;
  std::vector<std::string> texts;
  for (int n = 0; n < doc->pages(); ++n) {
    std::unique_ptr<poppler::page> page(doc->create_page(n));
    std::string text;
    // A page that fails to load still adds an empty text, so index n of the result is always page
    // n+1.
    if (page) {
      const poppler::byte_array utf8 = page->text().to_utf8();
      text.assign(utf8.begin(), utf8.end());
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

}  // namespace pdf

// The export has C linkage and default visibility, so a loader can find the table under this
// unmangled name; one static table serves the whole process.
extern "C" __attribute__((visibility("default"))) const pdf::internal::ReaderBackend* orvane_pdf_reader_backend() {
  static const pdf::internal::ReaderBackend backend{&pdf::open, &pdf::pageTexts};
  return &backend;
}
