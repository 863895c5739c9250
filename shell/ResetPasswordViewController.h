#pragma once
// The password reset of an account named by its login name and the person's
// name. The root of "ResetNav" (opened from the login screen, whose back
// control returns to a new login screen) and pushed from the settings screen
// (whose back control pops it).
//
// THREADS: main thread.

#include <memory>

#include "shell/BaseViewController.h"

namespace ui {
class TextField;
}

class ResetPasswordViewController : public BaseViewController {
 public:
  static constexpr const char* kNoLoginNameText = "请输入登录名！";
  static constexpr const char* kNoNameText = "请输入姓名！";

  std::shared_ptr<ui::TextField> login_name;
  std::shared_ptr<ui::TextField> user_name;

  void loadView() override;
  void viewDidLoad() override;
  // The submit button.
  void resetPassword();
  // The back control.
  void goBack();
};
