/*
 * Builds upload models and writes their images as JPEG files into a folder of the model's own,
 * below the download root. setImageArray names that folder once per model from a microsecond clock
 * stamp and a process-wide counter. It then writes each image through writeImage and records each
 * written path in imageDict, under the field name the model's type calls for. A failed write
 * leaves its field out.
 */
#include "core/net/PostModel.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/ui/Image.h"

namespace {

// A folder name no other model of this process (or an earlier run) uses.
std::string freshFolderName() {
  // Atomic, so two threads naming folders in the same microsecond still get different suffixes.
  static std::atomic<uint64_t> next{0};
  const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return base::strings::format("%lld-%llu", static_cast<long long>(stamp),
                               static_cast<unsigned long long>(next.fetch_add(1)));
}

// Writes the image as "<folder>/<name>"; the path, or nothing when it could
// not be written.
std::optional<std::string> writeImage(const ui::Image& image, const std::string& folder, const std::string& name) {
  // The folder is empty when the download root was empty; no file is written then.
  if (folder.empty()) return std::nullopt;
  std::string jpeg = image.jpegData(PostModel::kJpegQuality);
  if (jpeg.empty()) return std::nullopt;
  if (!base::files::createDirectories(folder)) return std::nullopt;
  std::string path = base::files::join(folder, name);
  if (!base::files::writeFileAtomically(path, jpeg)) return std::nullopt;
  return path;
}

}  // namespace

std::shared_ptr<PostModel> PostModel::initWithType(int64_t type) {
  auto model = std::make_shared<PostModel>();
  model->type = type;
  model->imageDict.emplace();
  return model;
}

void PostModel::setImageArray(const std::vector<std::shared_ptr<ui::Image>>& images) {
  if (images.empty()) return;
  if (uploadFolder.empty()) {
    const std::string root = FileManager::sharedManager().QoDownloadPath();
    // Example: root "/d" gives "/d/upload/<stamp>-<n>". The name is set only while uploadFolder is
    // empty, so later calls on the same model write into the same folder and replace same-named
    // files.
    if (!root.empty()) uploadFolder = base::files::join(base::files::join(root, "upload"), freshFolderName());
  }
  auto enter = [this](const std::string& field, const std::optional<std::string>& path) {
    if (!path) return;
    if (!imageDict) imageDict.emplace();
    (*imageDict)[field] = *path;
  };
  switch (type) {
    case 0:
      if (images.front()) enter("image", writeImage(*images.front(), uploadFolder, "image.jpg"));
      break;
    case 1:
      if (images.front()) enter("image0", writeImage(*images.front(), uploadFolder, "image0.jpg"));
      break;
    case 2:
      // The index of each image goes into its name, so a null image at index 1 leaves a gap:
      // image0, then image2.
      for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i]) continue;
        enter(base::strings::format("image%zu", i), writeImage(*images[i], uploadFolder, base::strings::format("image%zu.jpg", i)));
      }
      break;
    default:
      break;
  }
}
