#pragma once
// One HTTP request: what to send, where a downloaded body goes, the caller's
// tag and user info, the callbacks, and (once it ended) its HttpResponse.
//
//   auto r = std::make_shared<net::HttpRequest>(url);
//   r->timeout = 60;
//   r->onFinished = [](net::HttpRequest& r) { use(r.response.status, r.response.body); };
//   r->onFailed = [](net::HttpRequest& r) { log(r.response.error.describe()); };
//   net::HttpClient::shared().start(r);           // or queue.add(r)
//
//   net::HttpRequest s(url);                      // synchronous, any thread
//   const net::HttpResponse& answer = net::HttpClient::shared().send(s);
//
// POST: addField() makes it a form POST ("application/x-www-form-urlencoded",
// UTF-8, every byte outside A-Z a-z 0-9 - . _ ~ percent-encoded); addFile()
// makes it "multipart/form-data", each file part named by the last component
// of its path and read from disk as the request is sent.
//
// File downloads: with `destinationPath` set, the body of a 2xx answer is
// streamed to `temporaryPath` (or a private sibling of the destination) and
// moved over the destination only when it arrived whole. Other answers
// (404, 500...) never touch the destination or a partial file; their body is
// kept in response.body. A 2xx answer that declares no length (neither
// Content-Length nor chunked framing) fails with UnknownLength and nothing is
// kept: its end could not be told from a cut connection.
// The body goes to the file as it arrives, so a process cut off loses
// nothing it had received, and download progress counts the bytes in the
// file. A 2xx answer whose declared length (the rest, for a 206) exceeds the
// free space of the file system it would grow on fails with NoSpace before a
// byte is written (a partial file from before stays as it was); a write
// that runs out of space fails with NoSpace as well, and the partial file
// that filled the file system is removed, resumable or not.
//
// With `allowResume`, the validators of the answer a download starts with
// (a strong ETag, else Last-Modified, and the length) are kept beside the
// partial file ("<temporaryPath>.resume"). A partial file of N bytes with
// kept validators sends "Range: bytes=N-" and "If-Range: <validator>":
//   206 whose Content-Range starts at N   appended to the partial file
//   206 starting elsewhere, or carrying   failed (RangeMismatch), partial removed
//     another ETag or length
//   206 ending short of the file's end    failed (ConnectionLost), what came kept
//   200 (the file changed, or Range       the partial file starts again from 0
//     ignored)
//   416 with "bytes */N"                  the partial file is the whole file:
//                                         moved into place, reported as status 200
//   416 otherwise                         finished with 416, partial removed
// A partial file without kept validators (the server sent none) is not
// continued: the download starts again from 0. A resumable partial file
// survives failure (but a full disk), cancel and the end of the process; the
// partial file of a download that does not resume is removed when it fails or
// is cancelled.
// removePartialDownload(temporaryPath) drops a partial file with its
// validators.
//
// Threads: set every field before starting the request and do not change it
// afterwards. Callbacks run on the main run loop, in this order: progress
// reports, then exactly one of onFinished / onFailed; after that the request
// lets go of every callback (so captures holding the request do not keep it
// alive). cancel() on the main thread guarantees that no callback runs
// afterwards, even one already posted to the loop. (A download whose transfer
// had already ended when it was cancelled may have reached its destination.)

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpResponse.h"

namespace net {

class HttpClient;
class RequestQueue;
namespace internal {
struct RequestAccess;
}

enum class HttpMethod { Get, Post };

// Removes a resumable download's partial file and what is kept beside it.
void removePartialDownload(const std::string& temporaryPath);

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
 public:
  using Callback = std::function<void(HttpRequest&)>;
  using ProgressCallback = std::function<void(const TransferProgress&)>;

  HttpRequest() = default;
  explicit HttpRequest(std::string address) : url(std::move(address)) {}
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // ---- what is sent -------------------------------------------------------
  // Used exactly as given (no escaping here: see base::strings::escapeUrl).
  // Only absolute http and https addresses; anything else fails with
  // InvalidUrl, as does an address holding spaces, control or non-ASCII bytes.
  std::string url;
  HttpMethod method = HttpMethod::Get;
  struct FilePart {
    std::string field;
    std::string path;
    std::string contentType;  // empty: guessed from the extension
  };
  std::vector<std::pair<std::string, std::string>> fields;  // form fields, in order
  std::vector<FilePart> files;                              // multipart file parts
  std::vector<std::pair<std::string, std::string>> headers; // extra request headers

  // Adds a form field and makes the request a POST.
  void addField(const std::string& name, const std::string& value);
  // Adds a file part (multipart) and makes the request a POST.
  void addFile(const std::string& field, const std::string& path, const std::string& contentType = "");

  // Seconds without any byte moving (connecting included) after which the
  // request fails with TimedOut. Unset: the setting "http_timeout"
  // (HttpClient::defaultTimeout); 0: no time-out.
  std::optional<double> timeout;
  // The longest the whole request may take, from its start to the last byte
  // of its answer, in seconds: past it, it fails with TimedOut however
  // steadily bytes come (a server trickling its answer would otherwise hold
  // it for ever). Unset: HttpClient::totalTimeoutFor decides (a limit for an
  // answer or a page, none for a download to a file or an upload); 0: none.
  std::optional<double> totalTimeout;
  // Sends "Accept-Encoding: gzip" and inflates the answer; response.gzipped
  // tells whether it came gzip-encoded. On by default, as the platform's
  // client did. Off: nothing is asked for, and an answer that comes encoded
  // anyway is left as it came. A resumable download never asks for it (an
  // encoded body could not continue a partial file).
  bool acceptGzip = true;
  // Follows redirects itself (http and https only, at most
  // HttpClient::kMaxRedirects). Off: a redirect is the answer (status 3xx
  // with its "location" header), for a caller that decides about each hop.
  bool followRedirects = true;
  // Asks the request to go on while the application is in the background.
  // Recorded only: a headless client has no background to go to.
  bool continueInBackground = false;
  // A plain read (a list, a page, a picture, a file): libcurl may send it
  // again by itself when a kept-alive connection closes as it is reused,
  // before any answer. Off (the default), the request goes out once per
  // redirect hop: the server may have acted on it (this interface acts on
  // GETs too: electing, a praise, a deletion), so the cut connection is
  // its failure (ConnectionLost), and only the user asks again.
  bool resendable = false;

  // ---- file downloads -----------------------------------------------------
  std::string destinationPath;  // non-empty: the body goes to this file
  std::string temporaryPath;    // where it grows; empty: a private sibling
  bool allowResume = false;     // continue a partial temporaryPath (needs temporaryPath)

  // ---- the caller's own ---------------------------------------------------
  int64_t tag = 0;
  std::map<std::string, std::any> userInfo;

  // ---- callbacks (main run loop) -----------------------------------------
  Callback onFinished;                 // an answer came, whatever its status
  Callback onFailed;                   // no complete answer; response.error says why
  // Fraction of the whole body received: at most about ten reports a
  // second, each at least 1 % above the previous one, and 1.0 once the body
  // is in (before onFinished). None while the length is unknown.
  ProgressCallback onDownloadProgress;
  // Fraction of the request body sent; the last report is exactly 1.0, made
  // once the whole body is sent.
  ProgressCallback onUploadProgress;

  // ---- results ------------------------------------------------------------
  // Filled on the main loop just before onFinished / onFailed runs, or by
  // HttpClient::send before it returns.
  HttpResponse response;

  // Drops every callback, stops the transfer and takes the request out of its
  // queue at once. Nothing is called back afterwards. A partial resumable
  // download stays at its temporary path. Harmless on an ended request.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }
  // True once onFinished/onFailed was delivered (or send returned).
  bool isDone() const { return done_.load(); }
  // True from start/add until it is done or cancelled.
  bool isStarted() const { return started_.load(); }

  // The queue holding it, or nullptr.
  RequestQueue* queue() const;

 private:
  friend class HttpClient;
  friend class RequestQueue;
  friend struct internal::RequestAccess;
  struct Link;  // ties the request to the client engine and its queue

  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> started_{false};
  std::shared_ptr<Link> link_;
};

}  // namespace net
