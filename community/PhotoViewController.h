#pragma once
// The class album: the navigation bar, the photo grid under it
// (PhotoListViewController) and the upload. The class page makes it with a
// plain initialisation, sets `relationID` (the class's uuid) and the title,
// and pushes it.
//
// The camera button offers "拍照" (only on a phone with a camera) and
// "从手机相册选择" (up to 10 photos). The pictures go up as JPEG files
// ("image0", or "image0".."image9" for library photos) with the member's id,
// the album and an empty title; the answer 1 (HTTP 200) shows "上传成功!"
// and refreshes the grid, anything else "上传失败!".
//
// THREADS: main thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/MultiImagePicker.h"
#include "shell/BaseViewController.h"

class PhotoListViewController;

namespace ui {
class Image;
}

class PhotoViewController : public BaseViewController,
                            public ui::ActionSheetDelegate,
                            public ui::ImagePickerControllerDelegate,
                            public ui::MultiImagePickerDelegate {
 public:
  static constexpr const char* kTakePhoto = "拍照";
  static constexpr const char* kFromLibrary = "从手机相册选择";
  static constexpr const char* kUploaded = "上传成功!";
  static constexpr const char* kNotUploaded = "上传失败!";
  static constexpr size_t kMaxLibraryPhotos = 10;
  static constexpr int64_t kUploadSheetTag = 1;

  std::string relationID;
  void setRelationID(const std::string& uuid) { relationID = uuid; }
  std::shared_ptr<PhotoListViewController> photoListViewController;
  std::shared_ptr<ui::ImagePickerController> imagePicker;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void goBack();
  // The camera button: the upload choice.
  void showUploadChoice();
  // Sends the pictures: layout 1 (one camera photo) or 2 (library photos).
  void upload(const std::vector<std::shared_ptr<ui::Image>>& images, int64_t layout);

  void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int64_t buttonIndex) override;
  void imagePickerDidFinishPickingMedia(ui::ImagePickerController& picker, const ui::PickedMedia& info) override;
  void imagePickerDidCancel(ui::ImagePickerController& picker) override;
  void multiImagePickerDidFinish(ui::MultiImagePicker& picker,
                                 const std::vector<std::shared_ptr<ui::PhotoAsset>>& assets) override;
};
