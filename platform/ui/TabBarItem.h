#pragma once
// The item of one tab: title, images (rendering mode kept), badge and tag.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class Image;

class TabBarItem {
 public:
  TabBarItem() = default;
  TabBarItem(std::string title, std::shared_ptr<Image> image, int64_t tag);
  TabBarItem(std::string title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage);

  std::string title;
  std::shared_ptr<Image> image;
  std::shared_ptr<Image> selectedImage;
  std::optional<std::string> badgeValue;
  int64_t tag = 0;
  bool enabled = true;
  EdgeInsets imageInsets;
  Point titlePositionAdjustment;
};

}  // namespace ui
