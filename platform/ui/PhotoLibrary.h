#pragma once
// The phone's photo library: a list of pictures (a few made ones by
// default; tests set their own) and writing a picture into it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class Image;

struct PhotoAsset {
  std::string identifier;
  std::shared_ptr<Image> image;  // full resolution
  // The picture sized for the screen (at most 640 points wide).
  std::shared_ptr<Image> fullScreenImage() const;
  std::shared_ptr<Image> thumbnail() const;
};

class PhotoLibrary {
 public:
  PhotoLibrary();
  static PhotoLibrary& shared();

  const std::vector<std::shared_ptr<PhotoAsset>>& assets() const { return assets_; }
  void setAssets(std::vector<std::shared_ptr<PhotoAsset>> assets) { assets_ = std::move(assets); }
  std::shared_ptr<PhotoAsset> addImage(std::shared_ptr<Image> image);

  // Saves the picture; the completion (main loop, next turn) gets an error
  // text or nothing. `failNextWrite` makes the next save fail.
  void writeImage(std::shared_ptr<Image> image, std::function<void(std::optional<std::string> error)> completion);
  bool failNextWrite = false;

  // A made picture: a colour gradient of that pixel size.
  static std::shared_ptr<Image> samplePicture(int width, int height, int seed);

 private:
  std::vector<std::shared_ptr<PhotoAsset>> assets_;
  int next_ = 1;
};

}  // namespace ui
