/*
 * Keeps an in-memory list of picture assets, seeded with twelve made gradients, and adds to it on
 * each successful save, reporting back through the main run loop.
 */
#include "platform/ui/PhotoLibrary.h"

#include <algorithm>
#include <cmath>

#include "platform/base/AppContext.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"

namespace ui {

namespace {
std::shared_ptr<Image> scaledDown(const std::shared_ptr<Image>& image, double maxWidth) {
  if (!image || image->size.width <= maxWidth) return image;
  // A 1280x960 picture at maxWidth 640 gives f = 0.5 and a 640x480 result; neither side drops
  // below 1 pixel.
  double f = maxWidth / image->size.width;
  int w = std::max(1, static_cast<int>(std::lround(image->size.width * f)));
  int h = std::max(1, static_cast<int>(std::lround(image->size.height * f)));
  // The smaller picture is a fresh seed-0 gradient of the scaled size, not the original's pixels
  // resampled.
  return PhotoLibrary::samplePicture(w, h, 0);
}
}  // namespace

std::shared_ptr<Image> PhotoAsset::fullScreenImage() const { return scaledDown(image, 640); }
std::shared_ptr<Image> PhotoAsset::thumbnail() const { return scaledDown(image, 150); }

PhotoLibrary::PhotoLibrary() {
  for (int i = 0; i < 12; ++i) addImage(samplePicture(640, 480, i));
}

PhotoLibrary& PhotoLibrary::shared() { return base::AppContext::current().single<PhotoLibrary>(); }

std::shared_ptr<PhotoAsset> PhotoLibrary::addImage(std::shared_ptr<Image> image) {
  auto asset = std::make_shared<PhotoAsset>();
  // Identifiers count up from photo-1 and are not reused, even after setAssets replaces the list,
  // since next_ is never reset.
  asset->identifier = "photo-" + std::to_string(next_++);
  asset->image = std::move(image);
  assets_.push_back(asset);
  return asset;
}

void PhotoLibrary::writeImage(std::shared_ptr<Image> image,
                              std::function<void(std::optional<std::string> error)> completion) {
  std::optional<std::string> error;
  if (!image) {
    error = "no picture to save";
  } else if (failNextWrite) {
    // One failing save consumes the flag, so the save after it goes through again.
    failNextWrite = false;
    error = "the photo library could not save the picture";
  } else {
    addImage(std::move(image));
  }
  // Posted rather than called, so the completion runs on a later main-loop turn, with an empty
  // error on success; without a completion, nothing is posted.
  if (completion) base::RunLoop::main().post([completion, error] { completion(error); });
}

std::shared_ptr<Image> PhotoLibrary::samplePicture(int width, int height, int seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t i = (static_cast<size_t>(y) * width + x) * 3;
      // Red rises with x and green with y across 0 to 255, each shifted by the seed and wrapped by
      // the mask; blue depends only on the seed; max(1, ...) keeps a 1-pixel side from dividing by
      // zero.
      rgb[i] = static_cast<uint8_t>((x * 255 / std::max(1, width - 1) + seed * 40) & 0xFF);
      rgb[i + 1] = static_cast<uint8_t>((y * 255 / std::max(1, height - 1) + seed * 15) & 0xFF);
      rgb[i + 2] = static_cast<uint8_t>((seed * 67) & 0xFF);
    }
  }
  return Image::withPixels(width, height, std::move(rgb), 1);
}

}  // namespace ui
