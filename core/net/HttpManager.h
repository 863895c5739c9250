#pragma once
// The request layer for the screens' one-off calls: an asynchronous GET or
// form POST whose raw answer body goes back to the caller, a multipart image
// upload with a progress overlay, and a synchronous GET and POST for the few
// places that must wait for the server. It does not parse answers.
//
//   GetModel get(base + "/device/version_check.do?version=1.0&device=1");
//   get.flag = true;                                   // spinner while it runs
//   HttpManager::sharedManager().doGetJson(get,
//       [](const std::string& body) { ShowManager::sharedManager().dismiss(); ... },
//       [](const net::HttpError* error) { ... });      // nullptr: offline
//
// Timing of the callbacks (all on the main thread, except the offline
// failures, which run at once on the calling thread):
//   GET      success at once; failure: its spinner closed, failure 0.2 s later
//   POST     its spinner closed, then success or failure 0.2 s later
//   upload   success at once, after a last progress report of exactly 1.0
//            (which closes the progress overlay); failure: overlay closed,
//            failure at once
// A GET goes out once unless its model marks it a plain read
// (GetModel::resendable); a POST and an upload always go out once.
// A request takes down only the overlay it put up itself (ShowManager
// tickets): without `flag` it closes nothing, and a spinner that was dropped
// because another overlay was up leaves that one alone.
// An answer with an HTTP error status counts as completed: success gets its
// body; the StatusBlock forms also get the HTTP status, so that a screen can
// keep an error page out of what it shows or stores. The asynchronous GET
// and POST percent-escape urlStr (an address already escaped stays as it
// is); the upload and the synchronous calls use it unchanged. No
// compression of its own, and no time-out but the one a synchronous caller
// asks for: the HTTP client's defaults apply.
//
// THREADS: every operation may be started from any thread; the synchronous
// ones block the calling thread until the answer or the client's time-out.

#include <functional>
#include <optional>
#include <string>

#include "core/net/GetModel.h"
#include "core/net/PostModel.h"

namespace base {
class AppContext;
}
namespace net {
struct HttpError;
}

class HttpManager {
 public:
  using SuccessBlock = std::function<void(const std::string& body)>;
  using StatusBlock = std::function<void(const std::string& body, int status)>;
  // The client's error, or nullptr when the request was not sent (offline).
  using FailBlock = std::function<void(const net::HttpError* error)>;

  static constexpr const char* kLoadingText = "加载中,请稍后...";
  static constexpr const char* kUploadingText = "上传中...";
  static constexpr double kFailureDelay = 0.2;

  explicit HttpManager(base::AppContext& context);
  static HttpManager& sharedManager();

  // One log line for a request that failed: what was asked and why
  // ("version check failed: not sent: no network").
  static void logFailure(const std::string& what, const net::HttpError* error);

  // Asynchronous GET; offline: failure(nullptr) at once, nothing sent.
  void doGetJson(const GetModel& model, SuccessBlock success, FailBlock failure);
  void doGetJson(const GetModel& model, StatusBlock success, FailBlock failure);
  // Asynchronous form POST of params; sent without a reachability test.
  void doPostJson(const PostModel& model, SuccessBlock success, FailBlock failure);
  void doPostJson(const PostModel& model, StatusBlock success, FailBlock failure);
  // Asynchronous multipart POST of params and imageDict, with the progress
  // overlay "上传中..."; offline: failure(nullptr) at once, nothing sent.
  // The model's image folder is removed once the upload has ended.
  void doUploadImage(const PostModel& model, SuccessBlock success, FailBlock failure);
  void doUploadImage(const PostModel& model, StatusBlock success, FailBlock failure);
  // Synchronous GET: the answer body (an error page's too), or nullopt when
  // no answer came. `status`, when given, receives the HTTP status (0
  // without an answer). `timeout`: seconds without a byte moving before it
  // gives up; unset, the client's default.
  std::optional<std::string> doGetJsonSync(const GetModel& model, int* status = nullptr,
                                           std::optional<double> timeout = std::nullopt);
  // Synchronous form POST; shows the spinner when flag is set and closes
  // it afterwards. Reports nothing. `timeout` as for the GET.
  void doPostJsonSync(const PostModel& model, std::optional<double> timeout = std::nullopt);

 private:
  base::AppContext& context_;
};
