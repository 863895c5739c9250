#include "platform/pdf/OverlayCopy.h"

// qpdf's newer interface only (std::shared_ptr in place of its own holder).
#define POINTERHOLDER_TRANSITION 4

#include <cairo-pdf.h>
#include <cairo.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <exception>
#include <list>
#include <optional>
#include <set>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/pdf/OutputFile.h"

namespace pdf {

namespace {

using Rectangle = QPDFObjectHandle::Rectangle;

Rectangle normalised(const Rectangle& r) {
  return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// The page and the nodes above it in the page tree, the page first (a loop
// in the tree ends the walk).
std::vector<QPDFObjectHandle> pageAndParents(QPDFPageObjectHelper& page) {
  std::vector<QPDFObjectHandle> nodes;
  std::set<QPDFObjGen> seen;
  for (QPDFObjectHandle node = page.getObjectHandle(); node.isDictionary(); node = node.getKey("/Parent")) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    nodes.push_back(node);
  }
  return nodes;
}

// A box as the page reader takes it: an array of four numbers, not all 0,
// its corners put in order. Anything else is no box at all, and the page
// keeps the one it inherits.
std::optional<Rectangle> usableBox(QPDFObjectHandle value) {
  if (!value.isArray() || value.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = value.getArrayItem(i);
    if (!item.isNumber()) return std::nullopt;
    v[i] = item.getNumericValue();
  }
  if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) return std::nullopt;
  return normalised({v[0], v[1], v[2], v[3]});
}

// The visible part of the page (its crop box cut to its media box, in its
// own space) as the page reader sees it, so that a layer fits the page
// shown: each box is taken from the nearest node of the page tree, the
// page's own first, whose box is usable; without a media box anywhere the
// page is letter-sized; without a crop box it is the media box; a crop box
// wider or taller than the media box takes the media box's span that way.
// Empty when nothing of the page is left.
Rectangle visibleRect(QPDFPageObjectHelper& page) {
  std::vector<QPDFObjectHandle> nodes = pageAndParents(page);
  Rectangle media{0, 0, 612, 792}, crop = media;
  bool cropped = false;
  for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
    if (auto box = usableBox(node->getKey("/MediaBox"))) media = *box;
    if (auto box = usableBox(node->getKey("/CropBox"))) {
      crop = *box;
      cropped = true;
    }
    if (!cropped) {
      crop = media;
      continue;
    }
    if (crop.urx - crop.llx > media.urx - media.llx) {
      crop.llx = media.llx;
      crop.urx = media.urx;
    }
    if (crop.ury - crop.lly > media.ury - media.lly) {
      crop.lly = media.lly;
      crop.ury = media.ury;
    }
  }
  Rectangle r{std::clamp(crop.llx, media.llx, media.urx), std::clamp(crop.lly, media.lly, media.ury),
              std::clamp(crop.urx, media.llx, media.urx), std::clamp(crop.ury, media.lly, media.ury)};
  if (r.urx <= r.llx || r.ury <= r.lly) return {};
  return r;
}

// The page's turn as the page reader takes it, 0, 90, 180 or 270: the
// /Rotate of the nearest node (the page's own first) that gives a whole
// number (any other value is no /Rotate there), brought within a turn; a
// turn that is no multiple of 90 leaves the page upright.
int rotationOf(QPDFPageObjectHelper& page) {
  for (QPDFObjectHandle& node : pageAndParents(page)) {
    QPDFObjectHandle rotate = node.getKey("/Rotate");
    if (!rotate.isInteger()) continue;
    const long long degrees = ((rotate.getIntValue() % 360) + 360) % 360;
    return degrees % 90 == 0 ? static_cast<int>(degrees) : 0;
  }
  return 0;
}

// The layer's page as a form to place on another page. Cairo writes a page
// as one content stream: that stream becomes the form as it is, its data
// still compressed (qpdf's own form of a page would inflate and deflate it
// again).
QPDFObjectHandle formOfLayer(QPDFPageObjectHelper& layerPage) {
  QPDFObjectHandle page = layerPage.getObjectHandle();
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isArray() && contents.getArrayNItems() == 1) contents = contents.getArrayItem(0);
  if (!contents.isStream()) return layerPage.getFormXObjectForPage();
  QPDFObjectHandle dict = contents.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/BBox", layerPage.getMediaBox());
  QPDFObjectHandle resources = page.getKey("/Resources");
  dict.replaceKey("/Resources", resources.isDictionary() ? resources : QPDFObjectHandle::newDictionary());
  return contents;
}

// What qpdf writes goes to the output file, each write checked: a failed
// one ends the copy.
class ToOutputFile : public Pipeline {
 public:
  explicit ToOutputFile(OutputFile& out) : Pipeline("annotated copy", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t length) override {
    if (!out_.write(data, length)) throw std::runtime_error(out_.error());
  }
  void finish() override {}

 private:
  OutputFile& out_;
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

struct OverlayCopy::Impl {
  QPDF document;
  std::vector<QPDFPageObjectHelper> pages;
  // The layers' own documents and bytes stay until the copy is written: the
  // copied streams are read from them then.
  std::list<std::string> layerBytes;
  std::list<QPDF> layers;
  std::set<int> wrapped;  // pages whose own content is already kept in q ... Q
  // The overlay being drawn.
  int page = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::string* bytes = nullptr;

  void dropOpenLayer() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    cr = nullptr;
    surface = nullptr;
    page = 0;
  }
  ~Impl() { dropOpenLayer(); }
};

OverlayCopy::OverlayCopy(std::string source, std::string target)
    : target_(std::move(target)), impl_(std::make_unique<Impl>()) {
  try {
    impl_->document.setSuppressWarnings(true);
    impl_->document.processFile(source.c_str());
    impl_->pages = QPDFPageDocumentHelper(impl_->document).getAllPages();
  } catch (const std::exception& e) {
    fail("cannot read " + source + ": " + e.what());
  }
}

OverlayCopy::~OverlayCopy() = default;

void OverlayCopy::fail(const std::string& why) {
  if (error_.empty()) {
    error_ = why;
    base::log::format("pdf: %s", why.c_str());
  }
}

int OverlayCopy::pageCount() const { return static_cast<int>(impl_->pages.size()); }

Box OverlayCopy::readingBox(int number) const {
  if (number < 1 || number > pageCount()) return {};
  try {
    QPDFPageObjectHelper& page = impl_->pages[static_cast<size_t>(number - 1)];
    Rectangle r = visibleRect(page);
    Box box{r.llx, r.lly, r.urx - r.llx, r.ury - r.lly};
    int rotation = rotationOf(page);
    if (rotation == 90 || rotation == 270) return {box.y, box.x, box.height, box.width};
    return box;
  } catch (const std::exception&) {
    return {};
  }
}

cairo_t* OverlayCopy::beginOverlay(int number) {
  endOverlay();
  if (!ok() || finished_) return nullptr;
  Box box = readingBox(number);
  if (box.isEmpty()) {
    fail("no page " + std::to_string(number) + " to draw on");
    return nullptr;
  }
  impl_->bytes = &impl_->layerBytes.emplace_back();
  impl_->surface = cairo_pdf_surface_create_for_stream(appendBytes, impl_->bytes, box.width, box.height);
  impl_->cr = cairo_create(impl_->surface);
  impl_->page = number;
  if (cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS) {
    fail(std::string("cannot draw a layer: ") + cairo_status_to_string(cairo_status(impl_->cr)));
    impl_->dropOpenLayer();
    return nullptr;
  }
  return impl_->cr;
}

void OverlayCopy::endOverlay() {
  if (!impl_->cr) return;
  const int number = impl_->page;
  cairo_show_page(impl_->cr);
  cairo_status_t drawn = cairo_status(impl_->cr);
  cairo_surface_finish(impl_->surface);
  if (drawn == CAIRO_STATUS_SUCCESS) drawn = cairo_surface_status(impl_->surface);
  impl_->dropOpenLayer();
  if (drawn != CAIRO_STATUS_SUCCESS) {
    fail(std::string("drawing a layer failed: ") + cairo_status_to_string(drawn));
    return;
  }
  try {
    QPDF& layer = impl_->layers.emplace_back();
    layer.setSuppressWarnings(true);
    layer.processMemoryFile("layer", impl_->bytes->data(), impl_->bytes->size());
    std::vector<QPDFPageObjectHelper> layerPages = QPDFPageDocumentHelper(layer).getAllPages();
    if (layerPages.empty()) throw std::runtime_error("the layer has no page");
    QPDFObjectHandle form = impl_->document.copyForeignObject(formOfLayer(layerPages.front()));

    QPDFPageObjectHelper& page = impl_->pages[static_cast<size_t>(number - 1)];
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
      resources = QPDFObjectHandle::newDictionary();
      page.getObjectHandle().replaceKey("/Resources", resources);
    }
    resources.mergeResources(QPDFObjectHandle::parse("<< /XObject << >> >>"));
    int suffix = 1;
    std::string name = resources.getUniqueResourceName("/Fx", suffix);
    // The placement below reads the page's /Rotate in its own way, which
    // on odd values (not a whole number, not a number, beyond a turn) is
    // not the page reader's: the page first gets the reader's turn as a
    // plain number, which shows it as before.
    const int rotation = rotationOf(page);
    QPDFObjectHandle placed = page.getAttribute("/Rotate", false);
    if (placed.isInteger() ? placed.getIntValue() != rotation : !(placed.isNull() && rotation == 0))
      page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    // Upright for the reader: the page's /Rotate is undone for the layer,
    // which fills the visible part of the page at its own size.
    std::string placement = page.placeFormXObject(form, name, visibleRect(page), true, true, true);
    if (placement.empty()) throw std::runtime_error("the layer cannot be placed");
    resources.getKey("/XObject").replaceKey(name, form);
    // The page's own drawing may leave its graphics state changed; the
    // layer starts from the page's initial state.
    if (impl_->wrapped.insert(number).second) {
      page.addPageContents(impl_->document.newStream("q\n"), true);
      placement = "\nQ\n" + placement;
    } else {
      placement = "\n" + placement;
    }
    page.addPageContents(impl_->document.newStream(placement), false);
  } catch (const std::exception& e) {
    fail(std::string("cannot lay the drawing over page ") + std::to_string(number) + ": " + e.what());
  }
}

bool OverlayCopy::finish() {
  if (finished_) return ok();
  endOverlay();
  finished_ = true;
  if (!ok()) return false;
  OutputFile out(target_);
  if (out.ok()) {
    try {
      ToOutputFile pipeline(out);
      QPDFWriter writer(impl_->document);
      writer.setOutputPipeline(&pipeline);
      // A copy: compressed streams go out as they came, not inflated and
      // deflated again.
      writer.setDecodeLevel(qpdf_dl_none);
      writer.write();
    } catch (const std::exception& e) {
      // A failed write is the output's to tell.
      if (out.ok()) fail("cannot write " + target_ + ": " + e.what());
    }
  }
  if (ok()) out.commit();
  if (ok() && !out.ok()) {
    outOfSpace_ = out.outOfSpace();
    fail(out.error());
  }
  return ok();
}

}  // namespace pdf
