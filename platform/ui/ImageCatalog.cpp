/*
 * Maps image names to point sizes loaded from images.txt in the resource directory, and records
 * the names asked for but not found. One instance lives in the app context, and its mutex guards
 * both the map and the miss list, since lookups can come from any thread. A missing file leaves
 * the catalogue empty and every lookup a miss.
 */
#include "platform/ui/ImageCatalog.h"

#include <cstdio>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"

namespace ui {

ImageCatalog::ImageCatalog() { loadFile(base::files::join(base::Settings::resourceDirectory(), "images.txt")); }

ImageCatalog& ImageCatalog::shared() { return base::AppContext::current().single<ImageCatalog>(); }

void ImageCatalog::add(const std::string& name, Size size) {
  std::lock_guard<std::mutex> lock(mutex_);
  sizes_[name] = size;
}

std::optional<Size> ImageCatalog::find(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto look = [&](const std::string& n) -> std::optional<Size> {
    auto it = sizes_.find(n);
    if (it == sizes_.end()) return std::nullopt;
    return it->second;
  };
  if (auto s = look(name)) return s;
  std::string stem = name;
  if (base::strings::endsWith(stem, ".png") || base::strings::endsWith(stem, ".jpg")) stem.resize(stem.size() - 4);
  if (base::strings::endsWith(stem, "@2x")) stem.resize(stem.size() - 3);
  // The stripped name is tried only when something was stripped, which saves a second lookup of
  // the same key.
  if (stem != name) return look(stem);
  return std::nullopt;
}

bool ImageCatalog::loadFile(const std::string& path) {
  auto text = base::files::readFile(path);
  if (!text) return false;
  for (const std::string& raw : base::strings::split(*text, "\n")) {
    std::string line = base::strings::trim(raw);
    // Lines are "name" or "name WxH"; blank lines and lines starting with '#' are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    // A name with no size, or with a size sscanf cannot read as two numbers, gets 30×30. For
    // example "back 44x20" gives 44 by 20.
    Size size{30, 30};
    if (space != std::string::npos) {
      double w = 0, h = 0;
      if (std::sscanf(line.c_str() + space, " %lfx%lf", &w, &h) == 2) size = {w, h};
    }
    // A name listed twice keeps the later size.
    add(name, size);
  }
  return true;
}

void ImageCatalog::noteMissing(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : missing_) {
      // Each name is recorded and logged only the first time it is missed.
      if (m == name) return;
    }
    missing_.push_back(name);
  }
  // The log call runs after the lock is released, so logging never holds the catalogue lock.
  base::log::format("image \"%s\" is not among the client's images", name.c_str());
}

std::vector<std::string> ImageCatalog::missing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so callers can read it while other threads add misses.
  return missing_;
}

}  // namespace ui
