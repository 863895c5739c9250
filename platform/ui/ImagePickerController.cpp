/*
 * Runs the picture picker without a real camera or library. Availability per source lives in the
 * current AppContext and starts true for all three sources. pick() supplies a sample or
 * first-library picture when given none and fills PickedMedia, adding a centred square crop when
 * editing is allowed, then tells the delegate. The view built by loadView() calls pick() and
 * cancel() through its buttons.
 */
#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/AppContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {
struct PickerAvailability {
  // All three enum values are listed, so the map lookups through operator[] find an entry unless
  // it was set otherwise.
  std::map<ImagePickerSourceType, bool> available{{ImagePickerSourceType::PhotoLibrary, true},
                                                  {ImagePickerSourceType::Camera, true},
                                                  {ImagePickerSourceType::SavedPhotosAlbum, true}};
};

// PhotoLibrary falls to the default branch.
const char* sourceName(ImagePickerSourceType s) {
  switch (s) {
    case ImagePickerSourceType::Camera: return "camera";
    case ImagePickerSourceType::SavedPhotosAlbum: return "saved photos";
    default: return "photo library";
  }
}
}  // namespace

// The picker always covers the whole screen when presented.
ImagePickerController::ImagePickerController() { modalPresentationStyle = ModalPresentationStyle::FullScreen; }

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType source) {
  return base::AppContext::current().single<PickerAvailability>().available[source];
}

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType source, bool available) {
  base::AppContext::current().single<PickerAvailability>().available[source] = available;
}

std::vector<std::string> ImagePickerController::availableMediaTypes(ImagePickerSourceType source) {
  if (!isSourceTypeAvailable(source)) return {};
  // Only the camera offers movies; the other sources offer images alone, and an unavailable source
  // offers none.
  if (source == ImagePickerSourceType::Camera) return {kMediaTypeImage, kMediaTypeMovie};
  return {kMediaTypeImage};
}

bool ImagePickerController::pick(std::shared_ptr<Image> image) {
  // An unavailable source returns false without telling the delegate.
  if (!isSourceTypeAvailable(sourceType)) return false;
  // Holds a strong reference for the whole call, so the controller stays alive even if the
  // delegate lets go of it.
  auto keep = sharedController();
  if (!image) {
    if (sourceType == ImagePickerSourceType::Camera) {
      image = PhotoLibrary::samplePicture(1280, 960, 7);
    } else {
      auto& assets = PhotoLibrary::shared().assets();
      // An empty library means nothing to pick: false, and the delegate hears nothing.
      if (assets.empty()) return false;
      image = assets.front()->image;
    }
  }
  PickedMedia info;
  info.mediaType = kMediaTypeImage;
  info.originalImage = image;
  if (allowsEditing && image) {
    // The crop is the largest centred square. A 1280x960 picture gives side 960 and crop {160, 0,
    // 960, 960}.
    double side = std::min(image->size.width, image->size.height);
    info.cropRect = {(image->size.width - side) / 2, (image->size.height - side) / 2, side, side};
    // editedImage is a new sample picture of the crop's pixel size (side times the image scale, at
    // least 1), not pixels cut from the original.
    int px = std::max(1, static_cast<int>(side * image->scale));
    info.editedImage = PhotoLibrary::samplePicture(px, px, 3);
  }
  if (auto* d = delegate.get()) d->imagePickerDidFinishPickingMedia(*this, info);
  return true;
}

void ImagePickerController::cancel() {
  auto keep = sharedController();
  if (auto* d = delegate.get()) d->imagePickerDidCancel(*this);
}

void ImagePickerController::loadView() {
  auto v = std::make_shared<View>(Screen::main().bounds());
  v->setBackgroundColor(Color::blackColor());
  auto title = std::make_shared<Label>(Rect{0, 20, v->bounds().width(), 44});
  title->setText(std::string("image picker (") + sourceName(sourceType) + ")");
  title->textAlignment = TextAlignment::Center;
  v->addSubview(title);
  // The buttons capture a weak reference so their handlers do not keep the controller alive. The
  // cast holds because that reference is to this controller.
  std::weak_ptr<ViewController> weak = sharedController();
  auto pickButton = Button::make(ButtonType::System, {20, v->bounds().height() - 60, 120, 44});
  pickButton->setTitle(sourceType == ImagePickerSourceType::Camera ? "take photo" : "choose photo");
  pickButton->name = "pick";
  pickButton->addTarget(TouchUpInside, [weak](Control&) {
    if (auto s = weak.lock()) static_cast<ImagePickerController*>(s.get())->pick();
  });
  v->addSubview(pickButton);
  auto cancelButton = Button::make(ButtonType::System, {v->bounds().width() - 140, v->bounds().height() - 60, 120, 44});
  cancelButton->setTitle("cancel");
  cancelButton->name = "cancel";
  cancelButton->addTarget(TouchUpInside, [weak](Control&) {
    if (auto s = weak.lock()) static_cast<ImagePickerController*>(s.get())->cancel();
  });
  v->addSubview(cancelButton);
  setView(v);
}

}  // namespace ui
