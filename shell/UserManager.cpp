#include "shell/UserManager.h"

#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "core/package/ParseManager.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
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

void UserManager::doChangePassword(const std::string& oldPassword, const std::string& newPassword,
                                   ShowManager::Ticket spinner) {
  auto& util = UtilManager::sharedManager();
  auto login = DataManager::sharedManager().login;
  PostModel post;
  post.urlStr = base::AppContext::current().settings().baseUrl() + "/device/change_password.do";
  post.params["old_password"] = util.encryptWithText(oldPassword);
  post.params["new_password"] = util.encryptWithText(newPassword);
  post.params["user_id"] = login ? login->ID : "";
  HttpManager::sharedManager().doPostJson(
      post,
      [newPassword, spinner](const std::string& body, int status) {
        ShowManager::sharedManager().dismiss(spinner);
        // An error page is a failed request, not a refused old password.
        if (status != 200) {
          ShowManager::sharedManager().showInfo(kChangeFailedText);
          base::log::format("password change failed: HTTP status %d", status);
          return;
        }
        if (answerNumber(body) != 1) {
          ShowManager::sharedManager().showInfo(kWrongOldText);
          return;
        }
        // The remembered password follows, so that the prefilled login and
        // an offline sign-in use the new one.
        PasswordKeychain::setPassword(newPassword);
        ShowManager::sharedManager().showInfo(kChangedText);
      },
      [spinner](const net::HttpError* error) {
        // The form's spinner is still up: the request closes only its own.
        ShowManager::sharedManager().dismiss(spinner);
        ShowManager::sharedManager().showInfo(kChangeFailedText);
        HttpManager::logFailure("password change", error);
      });
}

void UserManager::doResetPassword(const std::string& userName, const std::string& loginName) {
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
        ShowManager::sharedManager().showInfo(kResetFailedText);
        HttpManager::logFailure("password reset", error);
      });
}
