#pragma once
// Private to platform/net: one libcurl transfer of a request, shared by the
// network thread (asynchronous requests) and HttpClient::send (synchronous
// ones). It owns the easy handle, streams a download to its file, keeps the
// resume rules, throttles progress and turns the outcome into an
// HttpResponse. Not thread-safe: one thread drives it at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/ResumeRecord.h"

typedef void CURL;

namespace net::internal {

class Transfer {
 public:
  using Clock = std::chrono::steady_clock;
  // (upload?, progress) — called on the thread driving the transfer.
  using ProgressSink = std::function<void(bool upload, const TransferProgress&)>;

  // Copies what it needs from the request (call on the starting thread).
  // `totalTimeout`: the longest the whole transfer may take (0: no limit).
  Transfer(const HttpRequest& request, double defaultTimeout, double totalTimeout, ProgressSink sink);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Checks the address and files, builds the easy handle. False: the
  // transfer cannot run; finish() then answers the error.
  bool prepare();
  // Called on the driving thread just before the handle runs: measures a
  // partial file and sets the Range header.
  void begin();
  CURL* easy() const { return easy_; }

  // True when nothing moved for longer than the time-out, or the transfer
  // has run longer than its total limit (marks it timed out).
  bool checkTimeout(Clock::time_point now);

  // The handle ended with this libcurl result: closes files, moves a whole
  // download into place and answers the response, moved out (call once).
  HttpResponse finish(int curlCode);
  // Cancelled: closes and cleans up files, no response.
  void abandon();

 private:
  enum class Mode { Undecided, File, Memory };

  static size_t onWrite(char* data, size_t size, size_t count, void* self);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);
  static int onBeforeSending(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);

  bool decideMode();
  bool roomForBody(bool append);
  bool openFile(bool append);
  bool writeOut(const char* data, size_t n);
  void closeFile();
  void removePartial();
  bool lengthDeclared() const;
  bool moveIntoPlace();
  void fail(HttpError::Code code, std::string message);
  void reportDownload(int64_t done, int64_t total, bool force);
  void reportUpload(int64_t done, int64_t total);
  void touch() { lastActivity_ = Clock::now(); }

  // What the request asked for.
  std::string url_;
  HttpMethod method_;
  std::vector<std::pair<std::string, std::string>> fields_;
  std::vector<HttpRequest::FilePart> files_;
  std::vector<std::pair<std::string, std::string>> headers_;
  double timeout_;
  double totalTimeout_;
  bool acceptGzip_;
  bool followRedirects_;
  bool resendable_;
  std::string destination_;
  std::string temporary_;
  bool allowResume_;
  bool wantsDownloadProgress_;
  bool wantsUploadProgress_;
  ProgressSink sink_;

  // libcurl state.
  CURL* easy_ = nullptr;
  void* headerList_ = nullptr;  // curl_slist*
  void* mime_ = nullptr;        // curl_mime*
  long sends_ = 0;              // times the request went out (once per redirect hop unless resendable)
  std::string postBody_;
  char errorBuffer_[256] = {0};

  // Outcome.
  HttpResponse response_;
  HttpError preset_;  // an error found before or during the transfer
  bool timedOut_ = false;
  bool overTotal_ = false;  // timed out by the total limit
  Clock::time_point began_;
  Clock::time_point lastActivity_;

  // Download state.
  Mode mode_ = Mode::Undecided;
  std::string partPath_;     // the file the body grows in
  bool privatePart_ = false; // made by us (removed unless resumable)
  int64_t resumeFrom_ = 0;   // bytes of the partial file when the request began
  int64_t base_ = 0;         // bytes already in the file before this answer's body
  int fd_ = -1;
  int64_t written_ = 0;      // bytes of this answer's body in the file
  bool diskFull_ = false;    // a write ran out of space
  bool completedByRange_ = false;
  ResumeRecord record_;      // validators of the file the partial file belongs to

  // Progress state.
  double lastDownFraction_ = -1;
  Clock::time_point lastDownReport_;
  double lastUpFraction_ = -1;
  Clock::time_point lastUpReport_;
  bool upDone_ = false;
  int64_t lastDlNow_ = -1, lastUlNow_ = -1;
};

}  // namespace net::internal
