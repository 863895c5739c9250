#pragma once
// The login screen, scene "LoginView": the name and the password, the sign-in
// with its spinner, the way to the password reset ("ResetNav"), and the
// version check (on its first appearance in a run and on every "checkVer").
// After a sign-in the name, the user id and (in the credential store) the
// password are remembered, "NotLogin" is set and the launcher ("MainNav")
// becomes the window's root. A sign-in any of whose state cannot be kept
// (its folders, its database, the defaults, the password) is refused and
// changes nothing, said as the failing write's ("存储空间不足" on a full
// disk, else "文件写入失败"): the login screen stays, and a tap on "登录"
// once there is room signs in.
//
// THREADS: main thread (the sign-in blocks it, behind the spinner).

#include <memory>
#include <string>

#include "core/util/ShowManager.h"
#include "platform/ui/TextField.h"
#include "shell/BaseViewController.h"

namespace ui {
class Button;
class ImageView;
class LayoutConstraint;
class View;
}  // namespace ui

class LoginViewController : public BaseViewController, public ui::TextFieldDelegate {
 public:
  static constexpr const char* kEmptyFieldsText = "请输入账号和密码！";
  static constexpr const char* kSigningInText = "正在登录...";
  static constexpr double kRestingTop = 10.0;
  // The form is lifted to end this far above the bottom while typing.
  static constexpr double kKeyboardClearance = 225.0;

  // Outlets.
  std::shared_ptr<ui::View> moveView;
  std::shared_ptr<ui::TextField> userName;
  std::shared_ptr<ui::TextField> password;
  std::shared_ptr<ui::ImageView> bgImageView;
  std::shared_ptr<ui::LayoutConstraint> topLayout;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }

  // Actions.
  void doLogin();
  void goToResetViewController();
  void tapGesture();
  void textFieldDidBeginEditing(ui::TextField& field) override;
  void checkVer();

  // Moves the form panel (the topLayout constant) to y in 0.3 s.
  void moveViewTo(double y);
  // Sends the sign-in (0.1 s after the spinner went up); its answer comes
  // back to signedIn on the main loop.
  void doLoginAfterDelay();
  // The sign-in's answer: YES opens the launcher and, on a network
  // downloads may use, resumes the member's interrupted downloads as a
  // restored sign-in does (AppDelegate::startResume); NO takes the spinner
  // down (the failure text follows from the sign-in).
  void signedIn(bool ok);

 private:
  ShowManager::Ticket signingIn_ = ShowManager::kNoTicket;  // the sign-in's spinner
};
