#include "core/net/PostModel.h"

#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/ui/Image.h"

namespace {

// Writes the image as "upload/<name>" under the user's folder; the path, or
// nothing when it could not be written.
std::optional<std::string> writeImage(const ui::Image& image, const std::string& name) {
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  if (root.empty()) return std::nullopt;
  std::string jpeg = image.jpegData(PostModel::kJpegQuality);
  if (jpeg.empty()) return std::nullopt;
  std::string folder = base::files::join(root, "upload");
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
  auto enter = [this](const std::string& field, const std::optional<std::string>& path) {
    if (!path) return;
    if (!imageDict) imageDict.emplace();
    (*imageDict)[field] = *path;
  };
  switch (type) {
    case 0:
      if (images.front()) enter("image", writeImage(*images.front(), "image.jpg"));
      break;
    case 1:
      if (images.front()) enter("image0", writeImage(*images.front(), "image0.jpg"));
      break;
    case 2:
      for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i]) continue;
        enter(base::strings::format("image%zu", i), writeImage(*images[i], base::strings::format("image%zu.jpg", i)));
      }
      break;
    default:
      break;
  }
}
