// The sign-in state of the service hub: signing in against the server (or
// offline against the remembered account), restoring a remembered sign-in,
// the account-status request, the sign-out and the end of every download
// at logout. Each sign-in or restore stages the member's state aside and
// commits it whole (commitSignIn), or changes nothing.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/model/Download.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/MemberAction.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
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
constexpr const char* kServerSlowText = "服务器响应超时, 请重试!";
constexpr const char* kNoServerText = "无法连接服务器, 请重试!";
constexpr double kLoginInfoDelay = 0.5;

// A user default from an answer value: texts as they are, numbers as their
// "%@" text, null and absence as the empty text.
std::string answerText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return base::textOf(value);
}

// The text of a write that failed, by errno (EIO when it told nothing).
const char* failedWrite(int error) { return DataManager::writeFailureText(error != 0 ? error : EIO); }

}  // namespace

// What a sign-in or restore will make the member's state, built aside: the
// record, the folder, the database (opened beside the one in use), the
// user defaults and the password it remembers.
struct DataManager::StagedSignIn {
  std::shared_ptr<Login> login;
  std::string folder;
  SqliteManager::Opened database;
  nlohmann::json defaults = nlohmann::json::object();
  std::optional<std::string> password;
};

namespace {

using Staged = DataManager::StagedSignIn;

// The remembered member ("userID", its record "user_%@"), staged; false
// when the remembered id cannot name a folder.
bool stageRemembered(Staged& staged) {
  auto& defaults = base::UserDefaults::standard();
  const std::string userID = defaults.getString("userID").value_or("");
  auto folder = FileManager::sharedManager().userFolderFor(userID);
  if (!folder) return false;
  nlohmann::json record = nlohmann::json::object();
  defaults.getValue("user_" + userID, record);
  staged.login = Login::initWithDictionary(base::nonull(record));
  staged.folder = *folder;
  return true;
}

// The member's own files, made before anything is committed: the folder
// tree, the answer as "json/login.json" (when given) and the database with
// its tables (the one in use while its member is signed in and signs in
// again: the silent sign-in, the re-verification). nullptr when all stand,
// else what the user is told.
const char* prepareFiles(Staged& staged, const std::string* answer) {
  errno = 0;
  if (!FileManager::sharedManager().createUserTree(staged.folder)) {
    const int why = errno;
    base::log::line("sign-in refused: the user's folders cannot be made");
    return failedWrite(why);
  }
  errno = 0;
  if (answer && !base::files::writeFileAtomically(base::files::join(staged.folder, "json/login.json"), *answer)) {
    const int why = errno;
    base::log::line("sign-in refused: json/login.json cannot be written");
    return failedWrite(why);
  }
  const std::string path =
      base::files::join(base::files::join(staged.folder, "db"), FileManager::kDatabaseFileName);
  staged.database = SqliteManager::sharedManager().openAside(path, DataManager::sharedManager().isSignedIn());
  switch (staged.database.tables) {
    case SqliteManager::Tables::Made:
      return nullptr;
    case SqliteManager::Tables::Full:
      base::log::line("sign-in refused: the user's database cannot be made: the disk is full");
      return DataManager::kNoSpaceText;
    case SqliteManager::Tables::Failed:
      break;
  }
  base::log::line("sign-in refused: the user's database cannot be made");
  return DataManager::kWriteFailedText;
}

// The quality defaults take 1 where they hold no value.
void fillQualities(nlohmann::json& changes) {
  for (const char* key : {"DownDefinition", "ChangeDefinition"})
    if (!base::UserDefaults::standard().has(key)) changes[key] = 1;
}

}  // namespace

std::string DataManager::databaseNotice(const SqliteManager::Opened& opened) {
  using Fault = SqliteManager::Fault;
  using Kept = SqliteManager::Kept;
  if (opened.fault == Fault::None) return "";
  const bool unwritable = opened.fault == Fault::Unwritable;
  if (opened.setAside.empty()) return unwritable ? kStudyNotWrittenText : kStudyNotKeptText;
  if (!unwritable && opened.study == Kept::Nothing) return kDatabaseResetText;
  return std::string(unwritable ? kDatabaseUnwritableRebuilt : kDatabaseDamagedRebuilt) +
         (opened.study == Kept::All    ? kStudyKeptText
          : opened.study == Kept::Part ? kStudyPartlyKeptText
                                       : kStudyLostText);
}

const char* DataManager::commitSignIn(StagedSignIn& staged) {
  const std::string database = staged.database.queue ? staged.database.queue->path() : "";
  const std::string notice = databaseNotice(staged.database);
  // A damaged file the opening set aside stays set aside when the sign-in
  // is refused: the member hears of it at the sign-in that is kept.
  auto refuse = [&](const char* text) {
    if (!staged.database.setAside.empty()) resetsNotTold_[database] = notice;
    return text;
  };
  // The password first: should the defaults then fail, it goes back to the
  // one remembered before.
  std::optional<std::string> before;
  if (staged.password) {
    before = PasswordKeychain::password();
    errno = 0;
    if (!PasswordKeychain::setPassword(*staged.password)) {
      const int why = errno;
      base::log::line("sign-in refused: the password cannot be remembered");
      return refuse(failedWrite(why));
    }
  }
  errno = 0;
  if (!staged.defaults.empty() && !base::UserDefaults::standard().setAndSynchronize(staged.defaults)) {
    const int why = errno;
    if (staged.password && !(before ? PasswordKeychain::setPassword(*before) : PasswordKeychain::forget()))
      base::log::line("sign-in: the password remembered before could not be put back");
    base::log::line("sign-in refused: the user defaults cannot be written");
    return refuse(failedWrite(why));
  }
  // Everything is kept: the member's state changes as one, here. Another
  // member (or a member where none was) starts a new sign-in: answers of
  // the one before act no more. The member signed in already, signing in
  // again (silently, or re-verified), keeps theirs.
  const std::shared_ptr<Login> signedIn = login.load();
  const bool newMember = !signedIn_ || !signedIn || signedIn->ID != staged.login->ID;
  login = staged.login;
  FileManager::sharedManager().setQoDownloadPath(staged.folder);
  SqliteManager::sharedManager().setQueue(staged.database.queue, staged.login);
  if (auto untold = resetsNotTold_.find(database); untold != resetsNotTold_.end()) {
    databaseNotice_ = untold->second;
    resetsNotTold_.erase(untold);
  }
  if (!notice.empty()) databaseNotice_ = notice;
  signedIn_ = true;
  if (newMember) signin::changed();
  return nullptr;
}

void DataManager::signOut() {
  doLogOut();
  signedIn_ = false;
  signin::changed();
}

std::string DataManager::takeDatabaseNotice() { return std::exchange(databaseNotice_, std::string()); }

void DataManager::verifyUserPermissions(BoolBlock finish) {
  auto& defaults = base::UserDefaults::standard();
  auto host = defaults.getString("host");
  auto staged = std::make_shared<Staged>();
  if (!host || *host != context_.settings().baseUrl() || !stageRemembered(*staged)) {
    if (finish) finish(false);
    ShowManager::sharedManager().showInfo(kRestoreFailedText);
    return;
  }
  // The remembered member becomes the signed-in one only once it stands.
  auto decide = [this, staged, finish](bool ok) {
    if (ok) {
      const char* refused = prepareFiles(*staged, nullptr);
      if (!refused) refused = commitSignIn(*staged);
      if (refused) {
        if (finish) finish(false);
        ShowManager::sharedManager().showInfo(refused);
        return;
      }
    }
    if (finish) finish(ok);
  };
  if (UtilManager::sharedManager().isEnableNetWork()) {
    verifyUserPermissionsWith(defaults.getString("userID").value_or(""), decide);
    return;
  }
  if (staged->login->status.intValue() == 1) {
    decide(true);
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
  // A sign-out or another sign-in while the answer is out: the state is
  // theirs now, and this late answer neither restores the remembered
  // member over it nor signs anybody out.
  const signin::Action asked = signin::Action::current();
  request->onFinished = asked.bind("the account status check", [finish](net::HttpRequest& r) {
    if (base::intValue(nlohmann::json(r.response.body)) == 1) {
      if (finish) finish(true);
      return;
    }
    if (finish) finish(false);
    ShowManager::sharedManager().showInfo(kNoPermissionText);
  });
  // The server could not be asked: the remembered sign-in stands.
  request->onFailed = asked.bind("the account status check", [finish](net::HttpRequest&) {
    if (finish) finish(true);
  });
  net::HttpClient::shared().start(request);
}

namespace {

// The sign-in's request for the name and password: sent, and its one
// outcome (the answer, the failure or the time-out, whichever is first)
// handed to `decide` on the main loop, while the sign-in it was sent from
// stands: one that comes after a sign-out or another member's sign-in
// decides nothing and tells nobody.
void sendLogin(base::AppContext& context, const std::string& name, const std::string& password,
               std::function<void(net::HttpRequest&)> decide) {
  const std::string baseUrl = context.settings().baseUrl();
  const double timeout =
      std::max(0.0, context.settings().getDouble(base::Settings::kLoginTimeout, DataManager::kLoginTimeout));
  auto request = std::make_shared<net::HttpRequest>(base::strings::escapeUrl(baseUrl + "/device/login.do"));
  request->addField("username", name);
  request->addField("password", UtilManager::sharedManager().encryptWithText(password));
  request->timeout = timeout;
  auto decided = std::make_shared<bool>(false);
  auto once = [decided, decide = signin::Action::current().bind("the sign-in (login.do)", std::move(decide))](
                  net::HttpRequest& r) {
    if (*decided) return;
    *decided = true;
    decide(r);
  };
  request->onFinished = once;
  request->onFailed = once;
  net::HttpClient::shared().start(request);
  if (timeout <= 0) return;
  // The time-out counts on the main loop's clock from the moment the
  // request went out, however the connection trickles.
  dispatch::after(timeout, [request, decided, once, timeout] {
    if (*decided) return;
    request->cancel();
    request->response = net::HttpResponse{};
    request->response.error.code = net::HttpError::Code::TimedOut;
    request->response.error.message = "no answer within " + base::strings::format("%g", timeout) + " s";
    once(*request);
  });
}

// What a sign-in whose request failed says: the server did not answer in
// time, the server cannot be reached, or (a cut connection...) the sign-in
// failed.
const char* loginFailureText(const net::HttpError& error) {
  switch (DataManager::unansweredBy(error)) {
    case DataManager::Unanswered::TimedOut:
      return kServerSlowText;
    case DataManager::Unanswered::NoServer:
      return kNoServerText;
    default:
      return kLoginErrorText;
  }
}

// The answer of a request that came, as JSON, or nullopt (logged) for a
// failed request, an empty body or one that is not JSON.
std::optional<nlohmann::json> loginAnswer(const net::HttpResponse& response) {
  if (response.failed()) {
    base::log::line("sign-in (login.do) failed: " + response.error.describe());
    return std::nullopt;
  }
  if (response.body.empty()) {
    base::log::line("return json data is nil");
    return std::nullopt;
  }
  nlohmann::json answer;
  if (!base::parseJson(response.body, answer)) {
    base::log::line("json parse failed \r\n");
    return std::nullopt;
  }
  return answer;
}

}  // namespace

void DataManager::checkPassword(const std::string& name, const std::string& password,
                                std::function<void(PasswordCheck)> finish) {
  // A member's look (a password change read back): never sent while nobody
  // is signed in, and answered only while the member's sign-in stands.
  if (!signin::Action::current().maySend("the password check")) return;
  sendLogin(context_, name, password, [finish](net::HttpRequest& r) {
    auto answer = loginAnswer(r.response);
    if (!finish) return;
    if (!answer) {
      finish(PasswordCheck::NoAnswer);
      return;
    }
    finish(base::intValue(base::objectWithKey(*answer, "status")) == 1 ? PasswordCheck::Accepted
                                                                       : PasswordCheck::Refused);
  });
}

void DataManager::doLogin(const std::string& name, const std::string& password, bool showInfo, BoolBlock finish,
                          bool remember) {
  auto answer = [finish](bool ok) {
    if (finish) finish(ok);
  };
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    auto& defaults = base::UserDefaults::standard();
    auto rememberedName = defaults.getString("username");
    auto rememberedPassword = PasswordKeychain::password();
    Staged staged;
    bool ok = rememberedName && rememberedPassword && name == *rememberedName && password == *rememberedPassword &&
              stageRemembered(staged);
    if (!ok) {
      showLoginInfo(kNoNetworkText, showInfo);
    } else {
      // The remembered account signs in again: only "NotLogin" is new.
      if (remember) staged.defaults["NotLogin"] = true;
      const char* refused = prepareFiles(staged, nullptr);
      if (!refused) refused = commitSignIn(staged);
      // Signed in without asking the server: the member is told that they
      // work offline.
      if (refused) ok = false;
      showLoginInfo(refused ? refused : DataManager::kOfflineSignInText, showInfo);
    }
    dispatch::main([answer, ok] { answer(ok); });
    return;
  }

  const std::string baseUrl = context_.settings().baseUrl();
  sendLogin(context_, name, password, [this, baseUrl, name, password, showInfo, remember, answer](net::HttpRequest& r) {
    const net::HttpResponse& response = r.response;
    auto json = loginAnswer(response);
    if (!json) {
      // No answer: the server, not the account, failed; the network itself
      // is up (else the sign-in went offline). An empty or unreadable
      // answer says nothing.
      if (response.failed()) showLoginInfo(loginFailureText(response.error), showInfo);
      answer(false);
      return;
    }
    const std::optional<std::string> aside = PasswordKeychain::aside(name);
    if (base::intValue(base::objectWithKey(*json, "status")) != 1) {
      // The remembered password refused: a change whose answer never came
      // may have made the one kept aside the server's.
      if (aside && *aside != password && password == PasswordKeychain::password()) {
        base::log::line("sign-in: the remembered password was refused; trying the new password of a change "
                        "whose answer never came");
        doLogin(name, *aside, showInfo, answer, remember);
        return;
      }
      if (aside && *aside == password) PasswordKeychain::clearAside(name);  // the server does not hold it
      showLoginInfo(kWrongPasswordText, showInfo);
      answer(false);
      return;
    }
    // Nulls inside the record are kept as empty texts.
    nlohmann::json user = base::nonull(base::objectWithKey(*json, "user"));
    if (base::intValue(base::objectWithKey(user, "status")) != 1) {
      showLoginInfo(kNoPermissionText, showInfo);
      answer(false);
      return;
    }
    Staged staged;
    staged.login = Login::initWithDictionary(user);
    // The id names the user's folder: an answer without a usable one cannot
    // be signed in with.
    auto folder = FileManager::sharedManager().userFolderFor(staged.login->ID);
    if (!user.is_object() || !folder) {
      base::log::line("sign-in answer without a usable user id");
      showLoginInfo(kLoginErrorText, showInfo);
      answer(false);
      return;
    }
    staged.folder = *folder;
    staged.defaults["user_" + staged.login->ID] = user;
    staged.defaults["system_uuid"] = answerText(base::objectWithKey(*json, "system_uuid"));
    staged.defaults["is_class_teacher"] = base::boolValue(base::objectWithKey(*json, "is_class_teacher"));
    staged.defaults["host"] = baseUrl;
    fillQualities(staged.defaults);
    if (remember) {
      staged.defaults["username"] = name;
      staged.defaults["userID"] = staged.login->ID;
      staged.defaults["NotLogin"] = true;
      staged.password = password;
    }
    const char* refused = prepareFiles(staged, &response.body);
    if (!refused) refused = commitSignIn(staged);
    if (refused) {
      base::log::format("sign-in refused: what it keeps cannot be written (%s)", refused);
      showLoginInfo(refused, showInfo);
      answer(false);
      return;
    }
    // The server holds the password kept aside: it is the remembered one
    // now (kept with the commit when remembered), and no longer aside.
    if (aside && *aside == password) {
      if (!remember && !PasswordKeychain::followServer(password))
        base::log::line("sign-in: the password the server holds cannot be stored yet: it is remembered for this run");
      PasswordKeychain::clearAside(name);
    }
    answer(true);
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
