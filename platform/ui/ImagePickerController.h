#pragma once
// The system picture picker: the camera or the photo library. Presented
// modally; a person picks a picture (or cancels) and the delegate hears of
// it. Availability per source is settable (both available by default).
//
// Driven by tests and the terminal: pick(image) (a library or camera picture
// when none is given) and cancel().

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Weak.h"

namespace ui {

class Image;
class ImagePickerController;

inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

struct PickedMedia {
  std::string mediaType;
  std::shared_ptr<Image> originalImage;
  std::shared_ptr<Image> editedImage;  // when editing is allowed: the square crop
  Rect cropRect;
};

class ImagePickerControllerDelegate : public Delegate {
 public:
  virtual void imagePickerDidFinishPickingMedia(ImagePickerController& picker, const PickedMedia& info) {}
  virtual void imagePickerDidCancel(ImagePickerController& picker) {}
};

class ImagePickerController : public ViewController {
 public:
  ImagePickerController();

  static bool isSourceTypeAvailable(ImagePickerSourceType source);
  static void setSourceTypeAvailable(ImagePickerSourceType source, bool available);
  static std::vector<std::string> availableMediaTypes(ImagePickerSourceType source);

  ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
  std::vector<std::string> mediaTypes{kMediaTypeImage};
  bool allowsEditing = false;
  bool showsCameraControls = true;
  Weak<ImagePickerControllerDelegate> delegate;

  // A person takes or chooses a picture. False when the source is not
  // available or there is nothing to pick.
  bool pick(std::shared_ptr<Image> image = nullptr);
  void cancel();

  void loadView() override;
};

}  // namespace ui
