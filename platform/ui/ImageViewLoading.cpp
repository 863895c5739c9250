// Image views loading a picture address through the image cache.
#include "platform/net/ImageCache.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace ui {

// Bumping the generation makes any answer still on its way be ignored, even one the cache delivers
// after being cancelled.
void ImageView::cancelImageLoad() {
  ++loadGeneration_;
  if (loadToken_) {
    net::ImageCache::shared().cancel(loadToken_);
    loadToken_ = 0;
  }
}

void ImageView::setImageWithURL(const std::string& url, std::shared_ptr<Image> placeholder, LoadCompletion completion) {
  // Any earlier request is dropped first, so only the latest address can set the image.
  cancelImageLoad();
  imageURL_ = url;
  placeholder_ = placeholder;
  setImage(placeholder);
  // An empty address starts no load: the placeholder stays and the completion runs at once.
  if (url.empty()) {
    if (completion) completion(nullptr, "no address");
    return;
  }
  const uint64_t generation = loadGeneration_;
  std::weak_ptr<View> weak = sharedView();
  loadToken_ = net::ImageCache::shared().load(url, [weak, generation, completion](const net::ImageCache::Result& r) {
    auto v = weak.lock();
    if (!v) return;
    auto* self = static_cast<ImageView*>(v.get());
    // Drops the answer when a later request or a cancel has bumped the generation.
    if (generation != self->loadGeneration_) return;  // a later address won
    self->loadToken_ = 0;
    std::string error;
    std::shared_ptr<Image> image;
    if (r.ok()) {
      image = Image::withData(r.data);
      if (!image) error = "the answer is not a picture";
    } else {
      // A transport error is described as such; otherwise the failure is the HTTP status.
      error = r.error.isError() ? r.error.describe() : "HTTP status " + std::to_string(r.status);
    }
    // On failure the placeholder stays shown. On success the completion gets an empty error.
    if (image) self->setImage(image);
    if (completion) completion(image, error);
  });
}

}  // namespace ui
