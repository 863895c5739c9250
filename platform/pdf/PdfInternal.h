#pragma once
// What a Document and its Pages share (PDF layer sources only).

// Both interfaces name their headers alike: each is included by its folder.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/glib/poppler.h>

#include <memory>
#include <string>

#include "platform/pdf/Document.h"

namespace pdf {

// poppler-glib draws pages with cairo; poppler's C++ interface reads the
// boxes and /Rotate, which the glib one does not show.
struct Document::Impl {
  std::string path;
  PopplerDocument* rendering = nullptr;
  std::unique_ptr<poppler::document> reading;
  ~Impl() {
    if (rendering) g_object_unref(rendering);
  }
};

struct Page::Impl {
  std::shared_ptr<Document::Impl> document;
  int number = 0;
  PopplerPage* rendering = nullptr;
  std::unique_ptr<poppler::page> reading;
  ~Impl() {
    if (rendering) g_object_unref(rendering);
  }
};

}  // namespace pdf
