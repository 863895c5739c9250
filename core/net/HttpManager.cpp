/*
 * Turns a GetModel or PostModel into a net::HttpRequest started on the shared HttpClient. Each
 * asynchronous call first asks the current signin::Action whether it may send, then (GET and
 * upload) whether the network is enabled, and puts up its spinner or progress overlay. It wraps
 * the caller's callbacks in ForAction so they run as continuations of that action, and sets
 * onFinished and onFailed to close the overlay and report with the timing each kind uses. The
 * synchronous calls skip the action and the wrapping and block on HttpClient::send.
 */
#include "core/net/HttpManager.h"

#include <memory>

#include "core/net/MemberAction.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace {

// Marks the request a POST and adds each param as a form field, in the order the params hold them.
void addFields(net::HttpRequest& request, const PostModel& model) {
  request.method = net::HttpMethod::Post;
  for (const auto& [name, value] : model.params) request.addField(name, value);
}

// The spinner of a request that asked for one (kNoTicket otherwise).
ShowManager::Ticket spinnerFor(bool flag) {
  return flag ? ShowManager::sharedManager().showWithInfo(HttpManager::kLoadingText) : ShowManager::kNoTicket;
}

// A failed request closes its own loading overlay and reports its error a
// moment later.
std::function<void(net::HttpRequest&)> closeOverlayAndFailLater(ShowManager::Ticket spinner,
                                                                HttpManager::FailBlock failure) {
  // The error is copied out of the request now, so the delayed call holds its own value rather
  // than a reference into the finished request.
  return [spinner, failure](net::HttpRequest& r) {
    ShowManager::sharedManager().dismiss(spinner);
    net::HttpError error = r.response.error;
    dispatch::after(HttpManager::kFailureDelay, [failure, error] {
      if (failure) failure(&error);
    });
  };
}

// The caller's callbacks of a request of `action`, run as continuations of
// it (signin::Action::bind): an answer or failure that lands after the
// action's sign-in passed reaches nobody, and only takes down the
// request's own overlay.
struct ForAction {
  signin::Action action;
  std::string what;
  ShowManager::Ticket overlay = ShowManager::kNoTicket;

  HttpManager::StatusBlock success(HttpManager::StatusBlock block) const {
    // The wrapper captures a copy of this ForAction, since the local one in the calling method is
    // gone by the time the answer lands; it closes the overlay if the action has passed, then
    // calls the block bound to the action.
    return [self = *this, block = action.bind(what, std::move(block))](const std::string& body, int status) {
      self.closeWhenPassed();
      block(body, status);
    };
  }
  HttpManager::FailBlock failure(HttpManager::FailBlock block) const {
    return [self = *this, block = action.bind(what, std::move(block))](const net::HttpError* error) {
      self.closeWhenPassed();
      block(error);
    };
  }
  // While the action still stands, the overlay is left for the request's own callbacks or the
  // caller to close.
  void closeWhenPassed() const {
    if (!action.stands()) ShowManager::sharedManager().dismiss(overlay);
  }
};

// The body-only forms drop the status.
HttpManager::StatusBlock withoutStatus(HttpManager::SuccessBlock success) {
  // A null body-only callback makes the wrapper do nothing.
  return [success = std::move(success)](const std::string& body, int) {
    if (success) success(body);
  };
}

}  // namespace

HttpManager::HttpManager(base::AppContext& context) : context_(context) {}

HttpManager& HttpManager::sharedManager() { return base::AppContext::current().single<HttpManager>(); }

void HttpManager::logFailure(const std::string& what, const net::HttpError* error) {
  base::log::line(what + " failed: " + (error ? error->describe() : std::string("not sent: no network")));
}

void HttpManager::doGetJson(const GetModel& model, SuccessBlock success, FailBlock failure) {
  doGetJson(model, withoutStatus(std::move(success)), std::move(failure));
}

void HttpManager::doPostJson(const PostModel& model, SuccessBlock success, FailBlock failure) {
  doPostJson(model, withoutStatus(std::move(success)), std::move(failure));
}

void HttpManager::doGetJson(const GetModel& model, StatusBlock success, FailBlock failure) {
  const signin::Action action = signin::Action::current();
  // A refused send returns with neither callback called.
  if (!action.maySend("GET " + model.urlStr)) return;
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    // Offline: the failure runs at once on the calling thread, before any spinner is shown.
    if (failure) failure(nullptr);
    return;
  }
  // The ticket is taken before the wrapping so that ForAction can close this very overlay.
  const ShowManager::Ticket spinner = spinnerFor(model.flag);
  const ForAction asked{action, "GET " + model.urlStr, spinner};
  success = asked.success(std::move(success));
  failure = asked.failure(std::move(failure));
  base::log::line("get urlstr = " + model.urlStr);
  auto request = std::make_shared<net::HttpRequest>(base::strings::escapeUrl(model.urlStr));
  request->resendable = model.resendable;
  // Any answer, error statuses included, goes to success at once with its body and status.
  request->onFinished = [success](net::HttpRequest& r) {
    if (success) success(r.response.body, r.response.status);
  };
  request->onFailed = closeOverlayAndFailLater(spinner, std::move(failure));
  net::HttpClient::shared().start(request);
}

void HttpManager::doPostJson(const PostModel& model, StatusBlock success, FailBlock failure) {
  const signin::Action action = signin::Action::current();
  // No reachability test here: a POST goes straight to the client.
  if (!action.maySend("POST " + model.urlStr)) return;
  const ShowManager::Ticket spinner = spinnerFor(model.flag);
  const ForAction asked{action, "POST " + model.urlStr, spinner};
  success = asked.success(std::move(success));
  failure = asked.failure(std::move(failure));
  base::log::line("post urlstr = " + model.urlStr);
  auto request = std::make_shared<net::HttpRequest>(base::strings::escapeUrl(model.urlStr));
  addFields(*request, model);
  // The spinner closes first; body and status are copied out because success runs only after the
  // 0.2 s delay.
  request->onFinished = [spinner, success](net::HttpRequest& r) {
    ShowManager::sharedManager().dismiss(spinner);
    std::string body = r.response.body;
    int status = r.response.status;
    dispatch::after(kFailureDelay, [success, body, status] {
      if (success) success(body, status);
    });
  };
  request->onFailed = closeOverlayAndFailLater(spinner, std::move(failure));
  net::HttpClient::shared().start(request);
}

void HttpManager::doUploadImage(const PostModel& model, SuccessBlock success, FailBlock failure) {
  doUploadImage(model, withoutStatus(std::move(success)), std::move(failure));
}

void HttpManager::doUploadImage(const PostModel& model, StatusBlock success, FailBlock failure) {
  // The files were written for this upload only.
  auto cleanUp = [folder = model.uploadFolder] {
    if (!folder.empty()) base::files::removeAll(folder);
  };
  const signin::Action action = signin::Action::current();
  if (!action.maySend("upload " + model.urlStr)) {
    cleanUp();
    return;
  }
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    cleanUp();
    if (failure) failure(nullptr);
    return;
  }
  // The progress overlay goes up whatever the model's flag says.
  const ShowManager::Ticket progress = ShowManager::sharedManager().showProgressWithInfo(kUploadingText);
  const ForAction asked{action, "upload " + model.urlStr, progress};
  success = asked.success(std::move(success));
  failure = asked.failure(std::move(failure));
  base::log::line("post image urlstr = " + model.urlStr);
  auto request = std::make_shared<net::HttpRequest>(model.urlStr);
  addFields(*request, model);
  if (model.imageDict)
    for (const auto& [field, path] : *model.imageDict) request->addFile(field, path);
  // The overlay closes itself at exactly 1.0; the last report is made sure
  // of here, so that a success text shown afterwards is not swallowed. The
  // reports reach only the upload's own overlay: one that was dropped never
  // moves (or closes) another.
  auto reachedEnd = std::make_shared<bool>(false);
  request->onUploadProgress = [progress, reachedEnd](const net::TransferProgress& p) {
    if (p.fraction >= 1.0) *reachedEnd = true;
    ShowManager::sharedManager().setProgress(progress, static_cast<float>(p.fraction));
  };
  request->onFinished = [progress, success, reachedEnd, cleanUp](net::HttpRequest& r) {
    cleanUp();
    // Example: a last report of 0.97 leaves the flag false, so 1.0 is set here and the overlay
    // closes before success runs.
    if (!*reachedEnd) ShowManager::sharedManager().setProgress(progress, 1.0f);
    if (success) success(r.response.body, r.response.status);
  };
  request->onFailed = [progress, failure, cleanUp](net::HttpRequest& r) {
    cleanUp();
    ShowManager::sharedManager().dismiss(progress);
    if (failure) failure(&r.response.error);
  };
  net::HttpClient::shared().start(request);
}

std::optional<std::string> HttpManager::doGetJsonSync(const GetModel& model, int* status,
                                                      std::optional<double> timeout) {
  // No action check, no spinner and no escaping: the model's address is sent as it stands.
  net::HttpRequest request(model.urlStr);
  request.timeout = timeout;
  request.resendable = model.resendable;
  const net::HttpResponse& response = net::HttpClient::shared().send(request);
  // A failed request gives status 0 and nullopt; an answer with any HTTP status gives its body.
  if (status) *status = response.failed() ? 0 : response.status;
  if (response.failed()) return std::nullopt;
  return response.body;
}

void HttpManager::doPostJsonSync(const PostModel& model, std::optional<double> timeout) {
  // The spinner, when asked for, stays up for the whole blocking send; the response is not looked
  // at.
  const ShowManager::Ticket spinner = spinnerFor(model.flag);
  base::log::line("post urlstr = " + model.urlStr);
  net::HttpRequest request(model.urlStr);
  request.timeout = timeout;
  addFields(request, model);
  net::HttpClient::shared().send(request);
  ShowManager::sharedManager().dismiss(spinner);
}

