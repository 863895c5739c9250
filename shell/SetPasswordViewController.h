#pragma once
// The password change of the signed-in user: old, new and repeated password.
// Reached through a link of the settings screen.
//
// THREADS: main thread.

#include <memory>

#include "core/util/ShowManager.h"
#include "shell/BaseViewController.h"

namespace ui {
class TextField;
}

class SetPasswordViewController : public BaseViewController {
 public:
  static constexpr const char* kMissingText = "请输入所有项目";
  static constexpr const char* kMismatchText = "新密码两次输入不一致";
  static constexpr const char* kUpdatingText = "密码更新中,请稍后...";

  std::shared_ptr<ui::TextField> oldPassword;
  std::shared_ptr<ui::TextField> newPassword;
  std::shared_ptr<ui::TextField> reNewPassword;

  void loadView() override;
  void viewDidLoad() override;
  void goBack();
  // A tap outside the fields: the keyboard goes.
  void tapClick();
  // The submit button.
  void changePassword();
  void doChangePassword();

 private:
  ShowManager::Ticket updating_ = ShowManager::kNoTicket;  // the change's spinner
};
