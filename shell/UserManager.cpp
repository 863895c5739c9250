#include "shell/UserManager.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/MemberAction.h"
#include "core/net/PostModel.h"
#include "core/net/ReadBack.h"
#include "core/package/ParseManager.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/net/HttpResponse.h"
#include "shell/PasswordKeychain.h"

namespace {

// A bare-number answer read as an integer (0 for anything else).
int64_t answerNumber(const std::string& body) {
  auto text = ParseManager::sharedManager().parseJsonToStr(body);
  return text ? base::intValue(nlohmann::json(*text)) : 0;
}

}  // namespace

UserManager& UserManager::sharedManager() { return base::AppContext::current().single<UserManager>(); }

namespace {

// The change went through: the remembered password follows the server,
// and the member is told, also that it could not be stored. The password
// kept aside goes only once the new one is remembered: a client stopped
// between the two writes finds the new password either way, and one the
// store could not take stays aside for the next sign-in.
void changed(const std::string& name, const std::string& newPassword) {
  errno = 0;
  if (PasswordKeychain::followServer(newPassword)) {
    PasswordKeychain::clearAside(name);
    ShowManager::sharedManager().showInfo(UserManager::kChangedText);
    return;
  }
  const int why = errno != 0 ? errno : EIO;
  base::log::line("password changed; the new password cannot be stored yet: it is remembered for this run");
  ShowManager::sharedManager().showInfo(std::string(UserManager::kChangedText) + UserManager::kNotStoredText +
                                        DataManager::writeFailureText(why));
}

// One look at whether the server holds the new password: a sign-in check
// with it, under the name the member signed in with when they asked.
readback::Look holdsPassword(const std::string& name, const std::string& newPassword) {
  return [name, newPassword](const readback::Told& told) {
    if (name.empty()) return told(readback::Seen::NoAnswer);
    DataManager::sharedManager().checkPassword(name, newPassword, [told](DataManager::PasswordCheck check) {
      told(check == DataManager::PasswordCheck::Accepted  ? readback::Seen::There
           : check == DataManager::PasswordCheck::Refused ? readback::Seen::NotThere
                                                          : readback::Seen::NoAnswer);
    });
  };
}

}  // namespace

void UserManager::doChangePassword(const std::string& oldPassword, const std::string& newPassword,
                                   ShowManager::Ticket spinner) {
  auto& util = UtilManager::sharedManager();
  PostModel post;
  post.urlStr = base::AppContext::current().settings().baseUrl() + "/device/change_password.do";
  post.params["old_password"] = util.encryptWithText(oldPassword);
  post.params["new_password"] = util.encryptWithText(newPassword);
  post.params["user_id"] = device::userID();
  // The name the looks check the new password under: the member's, as
  // they ask.
  const std::string name = base::UserDefaults::standard().getString("username").value_or("");
  // The new password is kept aside before the change goes: should the
  // client be stopped before its answer, the next sign-in finds it.
  if (!PasswordKeychain::setAside(name, newPassword))
    base::log::line("password change: the new password cannot be kept aside; it goes all the same");
  // The form's spinner stays up until the outcome is known: the request
  // closes only its own.
  HttpManager::sharedManager().doPostJson(
      post,
      [name, newPassword, spinner](const std::string& body, int status) {
        // An error page is a failed request, not a refused old password.
        if (status != 200) {
          PasswordKeychain::clearAside(name);
          ShowManager::sharedManager().dismiss(spinner);
          ShowManager::sharedManager().showInfo(kChangeFailedText);
          base::log::format("password change failed: HTTP status %d", status);
          return;
        }
        if (answerNumber(body) == 1) {
          ShowManager::sharedManager().dismiss(spinner);
          changed(name, newPassword);
          return;
        }
        // A refused old password may be the new one already: a change
        // whose answer was lost, tried again. Read back before saying so.
        holdsPassword(name, newPassword)([name, newPassword, spinner](readback::Seen seen) {
          ShowManager::sharedManager().dismiss(spinner);
          if (seen == readback::Seen::There) return changed(name, newPassword);
          if (seen == readback::Seen::NotThere) PasswordKeychain::clearAside(name);
          ShowManager::sharedManager().showInfo(seen == readback::Seen::NotThere ? kWrongOldText
                                                                                 : kChangeUnknownText);
        });
      },
      [name, newPassword, spinner](const net::HttpError* error) {
        HttpManager::logFailure("password change", error);
        if (!readback::mayHaveActed(error)) {
          PasswordKeychain::clearAside(name);
          ShowManager::sharedManager().dismiss(spinner);
          ShowManager::sharedManager().showInfo(kChangeFailedText);
          return;
        }
        // The server may have changed it and lost the answer: changed once
        // it holds the new one, else unknown (it may still be at work).
        readback::confirm(holdsPassword(name, newPassword), [name, newPassword, spinner](bool seen) {
          ShowManager::sharedManager().dismiss(spinner);
          if (seen) return changed(name, newPassword);
          ShowManager::sharedManager().showInfo(kChangeUnknownText);
        });
      });
}

void UserManager::doResetPassword(const std::string& userName, const std::string& loginName) {
  // The login screen's own request: nobody is signed in.
  const signin::Action::Scope loginScreen(signin::Action::ofLoginScreen());
  // The form shows no spinner: only this keeps a second tap from resetting
  // the account again while the first reset's answer is out.
  auto held = InFlight::shared().start("reset_password " + loginName, kResetRefusal);
  if (!held) return;
  PostModel post;
  post.urlStr = base::AppContext::current().settings().baseUrl() + "/device/reset_password.do";
  post.params["user_name"] = userName;
  post.params["login_name"] = loginName;
  HttpManager::sharedManager().doPostJson(
      post,
      [held](const std::string& body) {
        held->release();
        ShowManager::sharedManager().showInfo(answerNumber(body) == 1 ? kResetText : kResetFailedText);
      },
      [held](const net::HttpError* error) {
        held->release();
        HttpManager::logFailure("password reset", error);
        // A reset cannot be read back (its new password is not known
        // here): one that may have arrived is said to be unknown, never a
        // failure that invites a second reset.
        ShowManager::sharedManager().showInfo(readback::mayHaveActed(error) ? kResetUnknownText
                                                                               : kResetFailedText);
      });
}
