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
  // What a reset asked for while one of the same account is out is told.
  static constexpr const char* kResetRefusal = "not sent: a reset of this account is still waiting for its answer";

  UserManager() = default;
  static UserManager& sharedManager();

  // Form POST of "old_password" and "new_password" (both enciphered) and the
  // signed-in "user_id" to "%@/device/change_password.do". An answer "1"
  // makes the new password the remembered one; an HTTP error page shows
  // the failure text. The form's spinner (its ticket) is taken down first.
  void doChangePassword(const std::string& oldPassword, const std::string& newPassword,
                        ShowManager::Ticket spinner = ShowManager::kNoTicket);
  // Form POST of "user_name" (the person's name) and "login_name" to
  // "%@/device/reset_password.do". The form shows no spinner: none is
  // taken down. While a reset of the login name is out, another is not
  // sent (kResetRefusal, noted as the outcome of the touch that asked).
  void doResetPassword(const std::string& userName, const std::string& loginName);
};
