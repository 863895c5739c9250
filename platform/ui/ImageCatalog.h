#pragma once
// The catalogue of named images of the client: the names (and sizes in
// points) of the pictures shipped with it. Read from the resource folder's
// "images.txt" ("name WxH" per line, "#" comments) when first used; tests
// and screens may add names. A name asked for and not found is recorded.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace base {
class AppContext;
}

namespace ui {

class ImageCatalog {
 public:
  ImageCatalog();
  static ImageCatalog& shared();

  void add(const std::string& name, Size size);
  // The size of a known name; "x.png" and "x@2x" also find "x".
  std::optional<Size> find(const std::string& name) const;
  bool loadFile(const std::string& path);

  void noteMissing(const std::string& name);
  std::vector<std::string> missing() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Size> sizes_;
  std::vector<std::string> missing_;
};

}  // namespace ui
