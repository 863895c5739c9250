// The sign-in state of the service hub: signing in against the server (or
// offline against the remembered account), restoring a remembered sign-in,
// the account-status request and the end of every download at logout.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/Download.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/RequestQueue.h"
#include "shell/PasswordKeychain.h"

namespace {

constexpr const char* kRestoreFailedText = "登陆错误, 请重试! ";
constexpr const char* kNoPermissionText = "该账号无权限, 请更换账号! ";
constexpr const char* kLoginErrorText = "登录错误, 请重试!";
constexpr const char* kWrongPasswordText = "账户或密码错误, 请重试!";
constexpr const char* kNoNetworkText = "网络连接失败! ";
constexpr double kLoginInfoDelay = 0.5;

// The remembered user becomes the signed-in one: the folder of "userID" and
// the record of "user_%@". False (nothing changed) when the remembered id
// cannot name a folder.
bool adoptRememberedUser(DataManager& dm) {
  auto& defaults = base::UserDefaults::standard();
  const std::string userID = defaults.getString("userID").value_or("");
  auto folder = FileManager::sharedManager().userFolderFor(userID);
  if (!folder) return false;
  FileManager::sharedManager().setQoDownloadPath(*folder);
  nlohmann::json record = nlohmann::json::object();
  defaults.getValue("user_" + userID, record);
  dm.login = Login::initWithDictionary(base::nonull(record));
  return true;
}

// A user default from an answer value: texts as they are, numbers as their
// "%@" text, null and absence as the empty text.
std::string answerText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return base::textOf(value);
}

}  // namespace

void DataManager::verifyUserPermissions(BoolBlock finish) {
  auto& defaults = base::UserDefaults::standard();
  auto host = defaults.getString("host");
  if (!host || *host != context_.settings().baseUrl() || !adoptRememberedUser(*this)) {
    if (finish) finish(false);
    ShowManager::sharedManager().showInfo(kRestoreFailedText);
    return;
  }
  if (UtilManager::sharedManager().isEnableNetWork()) {
    verifyUserPermissionsWith(defaults.getString("userID").value_or(""), std::move(finish));
    return;
  }
  if (login && login->status.intValue() == 1) {
    if (finish) finish(true);
    return;
  }
  if (finish) finish(false);
  ShowManager::sharedManager().showInfo(kNoPermissionText);
}

void DataManager::verifyUserPermissionsWith(const std::string& userID, BoolBlock finish) {
  std::string url = base::strings::formatAt("%@/device/user_status.do?user_id=%@",
                                            {context_.settings().baseUrl(), base::strings::encodeQueryValue(userID)});
  auto request = std::make_shared<net::HttpRequest>(base::strings::escapeUrl(url));
  request->acceptGzip = true;
  request->resendable = true;  // the member's status is only read
  request->onFinished = [finish](net::HttpRequest& r) {
    if (base::intValue(nlohmann::json(r.response.body)) == 1) {
      if (finish) finish(true);
      return;
    }
    if (finish) finish(false);
    ShowManager::sharedManager().showInfo(kNoPermissionText);
  };
  // The server could not be asked: the remembered sign-in stands.
  request->onFailed = [finish](net::HttpRequest&) {
    if (finish) finish(true);
  };
  net::HttpClient::shared().start(request);
}

namespace {

// The sign-in's answer decides: true when it signed the user in (the record,
// the user defaults, the folder tree and "json/login.json" then stored). A
// sign-in the device cannot keep (a full disk) is refused, said as the
// failing write's ("存储空间不足", "文件写入失败"): going on would leave a
// run without its folders and a next start that knows nothing of it.
bool signInWithAnswer(DataManager& dm, const net::HttpResponse& response, const std::string& baseUrl,
                      bool showInfo) {
  if (response.failed()) {
    base::log::line("sign-in (login.do) failed: " + response.error.describe());
    // No answer in time: the network, not the account, failed.
    dm.showLoginInfo(response.error.code == net::HttpError::Code::TimedOut ? kNoNetworkText : kLoginErrorText,
                     showInfo);
    return false;
  }
  if (response.body.empty()) {
    base::log::line("return json data is nil");
    return false;
  }
  nlohmann::json answer;
  if (!base::parseJson(response.body, answer)) {
    base::log::line("json parse failed \r\n");
    return false;
  }
  if (base::intValue(base::objectWithKey(answer, "status")) != 1) {
    dm.showLoginInfo(kWrongPasswordText, showInfo);
    return false;
  }
  // Nulls inside the record are kept as empty texts.
  nlohmann::json user = base::nonull(base::objectWithKey(answer, "user"));
  if (base::intValue(base::objectWithKey(user, "status")) != 1) {
    dm.showLoginInfo(kNoPermissionText, showInfo);
    return false;
  }
  auto signedIn = Login::initWithDictionary(user);
  // The id names the user's folder: an answer without a usable one cannot
  // be signed in with.
  if (!user.is_object() || !FileManager::sharedManager().userFolderFor(signedIn->ID)) {
    base::log::line("sign-in answer without a usable user id");
    dm.showLoginInfo(kLoginErrorText, showInfo);
    return false;
  }

  dm.login = signedIn;
  auto& defaults = base::UserDefaults::standard();
  defaults.setValue("user_" + signedIn->ID, user);
  defaults.setString("system_uuid", answerText(base::objectWithKey(answer, "system_uuid")));
  defaults.setBool("is_class_teacher", base::boolValue(base::objectWithKey(answer, "is_class_teacher")));
  defaults.setString("host", baseUrl);
  // Each write is made; the first that fails says why the sign-in is refused.
  int why = 0;
  auto kept = [&why](bool ok) {
    if (!ok && why == 0) why = errno != 0 ? errno : EIO;
    return ok;
  };
  errno = 0;
  kept(defaults.synchronize());
  errno = 0;
  kept(FileManager::sharedManager().createAllDirectory(signedIn->ID));
  std::string folder = FileManager::sharedManager().QoDownloadPath();
  errno = 0;
  kept(base::files::writeFileAtomically(base::files::join(folder, "json/login.json"), response.body));
  if (why != 0) {
    const char* text = DataManager::writeFailureText(why);
    base::log::format("sign-in refused: what it keeps cannot be written (%s)", text);
    dm.showLoginInfo(text, showInfo);
    return false;
  }
  return true;
}

}  // namespace

void DataManager::doLogin(const std::string& name, const std::string& password, bool showInfo, BoolBlock finish) {
  auto answer = [finish](bool ok) {
    if (finish) finish(ok);
  };
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    auto& defaults = base::UserDefaults::standard();
    auto rememberedName = defaults.getString("username");
    auto rememberedPassword = PasswordKeychain::password();
    const bool ok = rememberedName && rememberedPassword && name == *rememberedName &&
                    password == *rememberedPassword && adoptRememberedUser(*this);
    if (!ok) showLoginInfo(kNoNetworkText, showInfo);
    dispatch::main([answer, ok] { answer(ok); });
    return;
  }

  const std::string baseUrl = context_.settings().baseUrl();
  const double timeout = std::max(0.0, context_.settings().getDouble(base::Settings::kLoginTimeout, kLoginTimeout));
  auto request = std::make_shared<net::HttpRequest>(base::strings::escapeUrl(baseUrl + "/device/login.do"));
  request->addField("username", name);
  request->addField("password", UtilManager::sharedManager().encryptWithText(password));
  request->timeout = timeout;
  // One outcome: the answer, the failure or the time-out, whichever is first.
  auto decided = std::make_shared<bool>(false);
  auto decide = [this, decided, baseUrl, showInfo, answer](net::HttpRequest& r) {
    if (*decided) return;
    *decided = true;
    answer(signInWithAnswer(*this, r.response, baseUrl, showInfo));
  };
  request->onFinished = decide;
  request->onFailed = decide;
  net::HttpClient::shared().start(request);
  if (timeout <= 0) return;
  // The time-out counts on the main loop's clock from the moment the
  // request went out, however the connection trickles.
  dispatch::after(timeout, [request, decided, decide, timeout] {
    if (*decided) return;
    request->cancel();
    request->response = net::HttpResponse{};
    request->response.error.code = net::HttpError::Code::TimedOut;
    request->response.error.message = "no answer within " + base::strings::format("%g", timeout) + " s";
    decide(*request);
  });
}

void DataManager::showLoginInfo(const std::string& text, bool flag) {
  if (!flag) return;
  dispatch::after(kLoginInfoDelay, [text] { ShowManager::sharedManager().showInfo(text); });
}

void DataManager::doLogOut() {
  // Cancelled requests drop their callbacks: no finish or failure handling
  // runs, so the rows keep the state they had when they were cut off.
  dataPackageQueue->cancelAll();
  netWorkQueue->cancelAll();
  downloadCourseList.clear();
}
