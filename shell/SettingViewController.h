#pragma once
// The settings and profile screen, scene "SettingView": the user's avatar and
// name (refreshed by a silent sign-in in the background), and rows for a new
// avatar, the password change, the version check, the about screen, clearing
// the cache, the password reset and the download quality.
//
// THREADS: main thread, except the silent sign-in, which blocks a background
// thread and fills the profile on the main thread afterwards.

#include <cstdint>
#include <memory>

#include "core/util/ShowManager.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "shell/BaseViewController.h"
#include "shell/DemoViewDelegate.h"

class DemoView;

namespace ui {
class ImageView;
class Label;
class ScrollView;
}  // namespace ui

class SettingViewController : public BaseViewController,
                              public ui::ActionSheetDelegate,
                              public ui::ImagePickerControllerDelegate,
                              public DemoViewDelegate {
 public:
  // The rows, by the tag of their control.
  enum Row : int64_t {
    kAvatarRow = 0,
    kChangePasswordRow = 1,
    kVersionRow = 2,
    kAboutRow = 3,
    kClearCacheRow = 4,
    kResetPasswordRow = 5,
    kQualityRow = 6,
  };
  static constexpr const char* kCheckingText = "升级检查中,请稍后...";
  static constexpr const char* kLatestText = "您已经是最新版本！";
  static constexpr const char* kClearedText = "缓存清除完毕! ";
  static constexpr const char* kUploadedText = "上传成功!";
  static constexpr const char* kUploadFailedText = "上传失败!";
  static constexpr double kChooserDuration = 0.3;

  std::shared_ptr<ui::ImagePickerController> imagePicker;
  std::shared_ptr<ui::ImageView> headIcon;
  std::shared_ptr<ui::Label> nickname;
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<DemoView> demoView;
  std::shared_ptr<ui::View> maskView;
  // The spinner of the version row, closed by its check.
  ShowManager::Ticket checkingSpinner = ShowManager::kNoTicket;

  // The address an avatar value is loaded from: a full "http..." address
  // as it is, any other value after the base address; percent-escaped.
  static std::string avatarAddress(const std::string& avatar);
  // Shows the avatar of the value in headIcon, over the placeholder
  // "nullpic"; a blank value shows the placeholder and asks for nothing.
  void showAvatar(const std::string& avatar);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  void loadAllView();
  void btnClick(int64_t tag);
  void deleteFolderPath();
  void doVersionCheck();
  void goBack();
  void creatDownDefinView();
  void pushView();
  void tapClick();
  void selectRowWith(int64_t row) override;

  void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int64_t buttonIndex) override;
  void imagePickerDidFinishPickingMedia(ui::ImagePickerController& picker, const ui::PickedMedia& info) override;
  void imagePickerDidCancel(ui::ImagePickerController& picker) override;

 private:
  void openPicker(ui::ImagePickerSourceType source);
  void uploadAvatar(const std::shared_ptr<ui::Image>& image);
};
