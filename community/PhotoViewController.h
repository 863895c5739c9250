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
// An upload goes out once: from the choice until its answer, a second
// (from this album or one opened again) is refused (InFlight, keyed by the
// album), and the album shows that it is still waiting (kWaitingText),
// also after the progress overlay closed at 100 %. The answer reaches the
// album on show (kUploadEnded), also one opened after the first was left.
// An answer lost after the server may have acted is read back from the
// album (community/ReadBack.h): a photo of the member newer than the
// album's newest when the upload started is the upload.
//
// THREADS: main thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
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
  static constexpr const char* kWaitingText = "照片上传中,等待服务器确认...";
  // Posted on the main thread once an upload has ended, while the sign-in
  // that uploaded stands: "relation" (std::string, the album), "uploaded"
  // (bool).
  static constexpr const char* kUploadEnded = "photoUploadEnded";

  std::string relationID;
  void setRelationID(const std::string& uuid) { relationID = uuid; }
  std::shared_ptr<PhotoListViewController> photoListViewController;
  std::shared_ptr<ui::ImagePickerController> imagePicker;
  // Shown while an upload to the album is out.
  std::shared_ptr<ui::Label> uploadWaiting;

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

 private:
  // The waiting line as the album's upload stands.
  void showUploadState();
  void uploadEnded(const base::Notification& notification);
  base::NotificationCenter::Token uploadToken_;
};
