#pragma once
// Sends the password change and the password reset and shows their outcome
// as an overlay text. Both answer a bare number: 1 for success.
//
// THREADS: call on the main thread; the outcome is shown there.

#include <string>

#include "core/util/ShowManager.h"

class UserManager {
 public:
  static constexpr const char* kChangedText = "密码修改成功! ";
  static constexpr const char* kWrongOldText = "旧密码错误! ";
  static constexpr const char* kChangeFailedText = "密码修改失败! ";
  static constexpr const char* kResetText = "重置密码成功! ";
  static constexpr const char* kResetFailedText = "重置密码失败! ";
  // After kChangedText when the new password cannot be stored on the
  // device, followed by why ("存储空间不足").
  static constexpr const char* kNotStoredText = "新密码未能保存: ";
  // A change whose answer was lost and that could not be read back.
  static constexpr const char* kChangeUnknownText = "未收到应答,密码是否已修改未知,请用新密码登录确认";
  // A reset whose answer was lost: it cannot be read back.
  static constexpr const char* kResetUnknownText = "未收到应答,重置密码结果未知,请勿重复提交,稍后登录确认";
  // What a reset asked for while one of the same account is out is told.
  static constexpr const char* kResetRefusal = "not sent: a reset of this account is still waiting for its answer";

  UserManager() = default;
  static UserManager& sharedManager();

  // Form POST of "old_password" and "new_password" (both enciphered) and the
  // signed-in "user_id" to "%@/device/change_password.do". An answer "1"
  // makes the new password the remembered one (PasswordKeychain::
  // followServer; one the device cannot store is said after kChangedText);
  // an HTTP error page shows the failure text. What the server holds is
  // read back by a sign-in check with the new password (the remembered
  // name) before the member is told, when the answer was lost on the way
  // (the server may have acted) and when the old password was refused (a
  // lost answer's change tried again): the new password signing in is a
  // change made; otherwise the failure or "旧密码错误! "; no answer to the
  // check either, kChangeUnknownText. A request that never reached the
  // server fails plainly. The form's spinner (its ticket) stays up until
  // the outcome is told.
  void doChangePassword(const std::string& oldPassword, const std::string& newPassword,
                        ShowManager::Ticket spinner = ShowManager::kNoTicket);
  // Form POST of "user_name" (the person's name) and "login_name" to
  // "%@/device/reset_password.do". The form shows no spinner: none is
  // taken down. While a reset of the login name is out, another is not
  // sent (kResetRefusal, noted as the outcome of the touch that asked).
  // A reset whose answer was lost (it may have been done) says
  // kResetUnknownText rather than a failure.
  void doResetPassword(const std::string& userName, const std::string& loginName);
};
