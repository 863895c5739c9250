/*
 * Runs the version check. It builds the request address from the base address and the escaped
 * installed build, and sends it as a plain read under a sign-in scope. The JSON answer is reduced
 * to one yes-or-no through reportsNewerBuild.
 */
#include "shell/VersionManager.h"

#include <nlohmann/json.hpp>

#include "core/net/GetModel.h"
#include "core/net/HttpManager.h"
#include "core/net/MemberAction.h"
#include "platform/base/AppContext.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Bundle.h"

VersionManager::VersionManager(base::AppContext& context) : context_(context) {}

VersionManager& VersionManager::sharedManager() { return base::AppContext::current().single<VersionManager>(); }

std::string VersionManager::installedVersion() {
  return ui::Bundle::main().infoValue("CFBundleVersion").value_or("");
}

bool VersionManager::reportsNewerBuild(const std::string& body) {
  nlohmann::json answer;
  // A body that does not parse as a JSON object reports no newer build rather than a failure.
  if (!base::parseJsonObject(body, answer)) return false;
  return base::intValue(base::objectWithKey(answer, "status")) == 1 &&
         base::intValue(base::objectWithKey(answer, "update")) == 1;
}

void VersionManager::doVersionCheck(SuccessBlock success, FailBlock failure) {
  GetModel model = GetModel::plainRead(base::strings::formatAt(
      "%@/device/version_check.do?version=%@&device=1",
      {context_.settings().baseUrl(), base::strings::encodeQueryValue(installedVersion())}));
  // Asked on the login screen, with nobody signed in, the check is that
  // screen's own; a member's answer goes with their sign-in.
  const signin::Action action = signin::Action::current();
  // The scope object lives until the function returns, so it is in force while doGetJson is
  // called. With no member signed in, the login screen's action is used.
  const signin::Action::Scope asking(action.member().empty() ? signin::Action::ofLoginScreen() : action);
  HttpManager::sharedManager().doGetJson(
      model,
      [success](const std::string& body) {
        // Empty callbacks are allowed; their result is then dropped.
        if (success) success(reportsNewerBuild(body));
      },
      [failure](const net::HttpError* error) {
        if (failure) failure(error);
      });
}
