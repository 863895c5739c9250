#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpClient.h"

namespace net::internal {
namespace {

constexpr size_t kMemoryBodyCap = 1 << 20; // body kept of a download's non-2xx answer
constexpr double kReportStep = 0.01;       // progress reports: at least 1 % apart...
constexpr double kReportInterval = 0.1;    // ...and at most ten a second

bool plainUrlBytes(const std::string& url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return !url.empty();
}

// "bytes A-B/L" -> A (or -1); "bytes */L" -> total L (or -1).
void parseContentRange(const std::string& value, int64_t* start, int64_t* total) {
  *start = -1;
  *total = -1;
  std::string v = base::strings::trim(value);
  if (!base::strings::startsWith(base::strings::toLower(v), "bytes")) return;
  v = base::strings::trim(v.substr(5));
  size_t slash = v.find('/');
  if (slash == std::string::npos) return;
  std::string range = v.substr(0, slash);
  std::string length = v.substr(slash + 1);
  char* end = nullptr;
  if (!length.empty() && length != "*") {
    long long l = std::strtoll(length.c_str(), &end, 10);
    if (end && *end == '\0' && l >= 0) *total = l;
  }
  if (range != "*") {
    size_t dash = range.find('-');
    if (dash != std::string::npos && dash > 0) {
      std::string first = range.substr(0, dash);
      long long a = std::strtoll(first.c_str(), &end, 10);
      if (end && *end == '\0' && a >= 0) *start = a;
    }
  }
}

HttpError::Code codeFor(CURLcode code) {
  switch (code) {
    case CURLE_OK: return HttpError::Code::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpError::Code::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return HttpError::Code::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Code::TimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpError::Code::ConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::Code::TooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return HttpError::Code::Tls;
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
      return HttpError::Code::File;
    default:
      return HttpError::Code::Other;
  }
}

const char* guessType(const std::string& path) {
  std::string ext = base::strings::toLower(path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.')));
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".txt") return "text/plain";
  if (ext == ".json") return "application/json";
  if (ext == ".xml") return "application/xml";
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

}  // namespace

Transfer::Transfer(const HttpRequest& request, double defaultTimeout, double totalTimeout, ProgressSink sink)
    : url_(request.url),
      method_(request.method),
      fields_(request.fields),
      files_(request.files),
      headers_(request.headers),
      timeout_(request.timeout ? *request.timeout : defaultTimeout),
      totalTimeout_(totalTimeout > 0 ? totalTimeout : 0),
      acceptGzip_(request.acceptGzip),
      followRedirects_(request.followRedirects),
      resendable_(request.resendable),
      destination_(request.destinationPath),
      temporary_(request.temporaryPath),
      allowResume_(request.allowResume && !request.temporaryPath.empty()),
      wantsDownloadProgress_(static_cast<bool>(request.onDownloadProgress)),
      wantsUploadProgress_(static_cast<bool>(request.onUploadProgress)),
      sink_(std::move(sink)) {
  if (timeout_ < 0) timeout_ = 0;
}

Transfer::~Transfer() {
  closeFile();
  if (easy_) curl_easy_cleanup(easy_);
  if (headerList_) curl_slist_free_all(static_cast<curl_slist*>(headerList_));
  if (mime_) curl_mime_free(static_cast<curl_mime*>(mime_));
}

void Transfer::fail(HttpError::Code code, std::string message) {
  if (preset_.isError()) return;
  preset_.code = code;
  preset_.message = std::move(message);
}

bool Transfer::prepare() {
  // Only absolute http(s) addresses made of plain bytes: an address holding
  // spaces or non-ASCII text has not been escaped and is refused, not guessed at.
  if (!plainUrlBytes(url_)) {
    fail(HttpError::Code::InvalidUrl, "address holds spaces, control or non-ASCII bytes: " + url_);
    return false;
  }
  {
    CURLU* u = curl_url();
    CURLUcode rc = curl_url_set(u, CURLUPART_URL, url_.c_str(), 0);
    char* scheme = nullptr;
    char* host = nullptr;
    if (rc == CURLUE_OK) curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    if (rc == CURLUE_OK) curl_url_get(u, CURLUPART_HOST, &host, 0);
    std::string s = scheme ? base::strings::toLower(scheme) : "";
    bool ok = rc == CURLUE_OK && (s == "http" || s == "https") && host && *host;
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    if (!ok) {
      fail(HttpError::Code::InvalidUrl, "not an absolute http or https address: " + url_);
      return false;
    }
  }
  for (const auto& f : files_) {
    if (!base::files::isFile(f.path) || access(f.path.c_str(), R_OK) != 0) {
      fail(HttpError::Code::File, "cannot read the file to upload: " + f.path);
      return false;
    }
  }

  easy_ = curl_easy_init();
  if (!easy_) {
    fail(HttpError::Code::Other, "cannot make a transfer");
    return false;
  }
  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(HttpClient::kMaxRedirects));
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy from the environment
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::onBeforeSending);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
  if (timeout_ > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ * 1000.0 + 0.5) + 1L);
  }
  // A resumed download continues raw bytes: an encoded body could not be
  // appended to what is there, so it never asks for one.
  if (acceptGzip_ && !allowResume_) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");

  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers_) {
    list = curl_slist_append(list, (name + ": " + value).c_str());
  }
  if (method_ == HttpMethod::Post) {
    list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    if (!files_.empty()) {
      curl_mime* mime = curl_mime_init(e);
      for (const auto& [name, value] : fields_) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.data(), value.size());
      }
      for (const auto& f : files_) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, f.field.c_str());
        curl_mime_filedata(part, f.path.c_str());
        curl_mime_filename(part, base::files::lastComponent(f.path).c_str());
        curl_mime_type(part, f.contentType.empty() ? guessType(f.path) : f.contentType.c_str());
      }
      mime_ = mime;
      curl_easy_setopt(e, CURLOPT_MIMEPOST, mime);
    } else {
      for (const auto& [name, value] : fields_) {
        if (!postBody_.empty()) postBody_ += '&';
        postBody_ += base::strings::encodeQueryValue(name);
        postBody_ += '=';
        postBody_ += base::strings::encodeQueryValue(value);
      }
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody_.c_str());
    }
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  headerList_ = list;
  return true;
}

void Transfer::begin() {
  touch();
  began_ = lastActivity_;
  lastDownReport_ = lastUpReport_ = Clock::time_point{};
  if (!destination_.empty()) {
    if (allowResume_) {
      partPath_ = temporary_;
      int64_t size = base::files::fileSize(partPath_);
      // Only a partial file whose validators were kept is continued, and only
      // while the server's file still has them (If-Range): otherwise the
      // answer is the whole new file and the partial file starts again.
      auto kept = size > 0 ? ResumeRecord::load(partPath_) : std::nullopt;
      if (kept && !kept->ifRange().empty()) {
        record_ = *kept;
        resumeFrom_ = size;
      }
    } else if (!temporary_.empty()) {
      partPath_ = temporary_;
    }
    if (resumeFrom_ > 0) {
      auto* list = static_cast<curl_slist*>(headerList_);
      list = curl_slist_append(list, ("Range: bytes=" + std::to_string(resumeFrom_) + "-").c_str());
      list = curl_slist_append(list, ("If-Range: " + record_.ifRange()).c_str());
      headerList_ = list;
    }
  }
  // The caller's own headers go with every request, not only downloads.
  if (headerList_) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headerList_));
}

// -- callbacks ---------------------------------------------------------------

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t n = size * count;
  t->touch();
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (base::strings::startsWith(line, "HTTP/")) {
    // A new answer (after a redirect or an interim 100): its headers only.
    t->response_.headers.clear();
    size_t sp = line.find(' ');
    t->response_.status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return n;
  std::string name = base::strings::toLower(base::strings::trim(line.substr(0, colon)));
  std::string value = base::strings::trim(line.substr(colon + 1));
  auto it = t->response_.headers.find(name);
  if (it == t->response_.headers.end()) {
    t->response_.headers.emplace(name, value);
  } else {
    it->second += ", " + value;
  }
  return n;
}

bool Transfer::decideMode() {
  if (mode_ != Mode::Undecided) return true;
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  if (destination_.empty() || status < 200 || status >= 300) {
    mode_ = Mode::Memory;
    return true;
  }
  mode_ = Mode::File;
  if (status == 206) {
    int64_t start = -1, total = -1;
    parseContentRange(response_.header("Content-Range").value_or(""), &start, &total);
    // Appending anything but the rest of the very same file would corrupt
    // it: drop the partial file so the next attempt starts clean.
    if (start != resumeFrom_) {
      fail(HttpError::Code::RangeMismatch,
           "answer range starts at " + std::to_string(start) + ", partial file holds " + std::to_string(resumeFrom_));
      removePartial();
      return false;
    }
    if (resumeFrom_ > 0 && !record_.matches(response_, total)) {
      fail(HttpError::Code::RangeMismatch, "the rest of another version of the file");
      removePartial();
      return false;
    }
    base_ = resumeFrom_;
    if (!roomForBody(resumeFrom_ > 0)) return false;
    return openFile(resumeFrom_ > 0);
  }
  base_ = 0;  // 200 and other 2xx: the whole body, from the start
  if (!roomForBody(false)) return false;
  if (allowResume_) {
    // What a later attempt needs to continue this body, kept before any of it.
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    record_ = ResumeRecord::fromAnswer(response_, length);
    base::files::createDirectories(base::files::parentPath(partPath_));
    if (record_.ifRange().empty()) {
      ResumeRecord::remove(partPath_);
    } else if (!record_.save(partPath_)) {
      fail(HttpError::Code::File, "cannot write beside " + partPath_);
      return false;
    }
  }
  return openFile(false);
}

bool Transfer::roomForBody(bool append) {
  curl_off_t length = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length <= 0) return true;  // unknown: only a failing write can tell
  // The file system the body grows on: the partial file's, else the
  // destination's (a private sibling is made there).
  std::string folder = base::files::parentPath(partPath_.empty() ? destination_ : partPath_);
  while (!folder.empty() && !base::files::isDirectory(folder) && folder != "/") folder = base::files::parentPath(folder);
  int64_t free = base::files::freeSpace(folder);
  if (free < 0) return true;  // not known: the writes will tell
  // A body that starts the file again takes the place of what is there.
  if (!append && !partPath_.empty()) free += std::max<int64_t>(0, base::files::fileSize(partPath_));
  if (static_cast<int64_t>(length) <= free) return true;
  // Refused before a byte is written: a partial file from before stays as
  // it was, for an attempt once there is room.
  fail(HttpError::Code::NoSpace, "the answer needs " + std::to_string(static_cast<int64_t>(length)) +
                                     " bytes, the file system has " + std::to_string(free) + " free");
  return false;
}

bool Transfer::openFile(bool append) {
  if (partPath_.empty()) {
    const std::string folder = base::files::parentPath(destination_);
    base::files::createDirectories(folder);
    auto file = base::files::createWorkingFile(folder, base::files::lastComponent(destination_), 0644);
    if (!file) {
      const int error = errno;
      fail(HttpError::Code::File, "cannot create a file beside " + destination_ + ": " + std::strerror(error));
      return false;
    }
    fd_ = file->fd;
    partPath_ = file->path;
    privatePart_ = true;
  } else {
    base::files::createDirectories(base::files::parentPath(partPath_));
    // A link in the partial file's place is never written through.
    fd_ = ::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? 0 : O_TRUNC), 0644);
    if (fd_ < 0) {
      const int error = errno;
      fail(HttpError::Code::File, "cannot open " + partPath_ + ": " + std::strerror(error));
      return false;
    }
    if (append) {
      // Exactly the bytes the Range asked to continue from.
      if (ftruncate(fd_, resumeFrom_) != 0 || lseek(fd_, resumeFrom_, SEEK_SET) != resumeFrom_) {
        const int error = errno;
        fail(HttpError::Code::File, "cannot continue " + partPath_ + ": " + std::strerror(error));
        return false;
      }
    }
  }
  return true;
}

bool Transfer::writeOut(const char* data, size_t n) {
  if (!base::files::writeAll(fd_, data, n)) {
    const int error = errno;
    diskFull_ = error == ENOSPC || error == EDQUOT;
    fail(diskFull_ ? HttpError::Code::NoSpace : HttpError::Code::File,
         "cannot write " + partPath_ + ": " + std::strerror(error));
    return false;
  }
  // Counted once they are in the file: progress never runs ahead of it.
  written_ += static_cast<int64_t>(n);
  return true;
}

size_t Transfer::onWrite(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t n = size * count;
  t->touch();
  if (!t->decideMode()) return 0;  // aborts the transfer (write error)
  if (t->mode_ == Mode::Memory) {
    if (t->destination_.empty()) {
      t->response_.body.append(data, n);
    } else if (t->response_.body.size() < kMemoryBodyCap) {
      t->response_.body.append(data, std::min(n, kMemoryBodyCap - t->response_.body.size()));
    }
    return n;
  }
  // Written as it comes (libcurl hands over at most its 256 KiB buffer at
  // a time): a process cut off loses nothing that reached this point.
  return t->writeOut(data, n) ? n : 0;
}

int Transfer::onProgress(void* self, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow) {
  auto* t = static_cast<Transfer*>(self);
  auto now = Clock::now();
  if (dlnow != t->lastDlNow_ || ulnow != t->lastUlNow_) {
    t->lastDlNow_ = dlnow;
    t->lastUlNow_ = ulnow;
    t->lastActivity_ = now;
  }
  if (t->checkTimeout(now)) return 1;
  if (t->wantsUploadProgress_ && ultotal > 0) t->reportUpload(ulnow, ultotal);
  if (t->wantsDownloadProgress_ && dltotal > 0 && t->mode_ == Mode::File) {
    // What is in the file, not what arrived: a progress kept by the caller
    // never claims more than the partial file holds.
    t->reportDownload(t->base_ + t->written_, t->base_ + dltotal, false);
  } else if (t->wantsDownloadProgress_ && dltotal > 0 && t->destination_.empty()) {
    long status = 0;
    curl_easy_getinfo(t->easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) t->reportDownload(dlnow, dltotal, false);
  }
  return 0;
}

// Called each time libcurl is about to send the request. When a kept-alive
// connection is cut before any answer (the server closed it just as it was
// reused), libcurl sends the same request again by itself, on the next kept
// connection and then a new one, up to five more times. A plain read marked
// resendable may go so. Any other request, GET or POST, the server may
// already have received and acted on (a sign-in, electing a course, a
// praise, a form): it goes out once per redirect hop and never again by
// itself; the cut connection is its failure, and the user decides whether
// to ask again.
int Transfer::onBeforeSending(void* self, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  long redirects = 0;
  curl_easy_getinfo(t->easy_, CURLINFO_REDIRECT_COUNT, &redirects);
  if (!t->resendable_ && t->sends_ > redirects) {
    t->fail(HttpError::Code::ConnectionLost, "the connection was cut before any answer; the request is not sent again");
    return CURL_PREREQFUNC_ABORT;
  }
  ++t->sends_;
  return CURL_PREREQFUNC_OK;
}

bool Transfer::checkTimeout(Clock::time_point now) {
  if (timedOut_) return true;
  if (totalTimeout_ > 0 && std::chrono::duration<double>(now - began_).count() > totalTimeout_) {
    timedOut_ = overTotal_ = true;
    return true;
  }
  if (timeout_ <= 0) return false;
  double idle = std::chrono::duration<double>(now - lastActivity_).count();
  if (idle > timeout_) {
    timedOut_ = true;
    return true;
  }
  return false;
}

void Transfer::reportDownload(int64_t done, int64_t total, bool force) {
  if (!wantsDownloadProgress_ || total <= 0 || !sink_) return;
  if (done > total) done = total;
  double fraction = static_cast<double>(done) / static_cast<double>(total);
  auto now = Clock::now();
  if (!force) {
    if (fraction < lastDownFraction_ + kReportStep) return;
    if (std::chrono::duration<double>(now - lastDownReport_).count() < kReportInterval) return;
  } else if (lastDownFraction_ >= 1.0) {
    return;
  }
  lastDownFraction_ = fraction;
  lastDownReport_ = now;
  sink_(false, TransferProgress{fraction, done, total});
}

void Transfer::reportUpload(int64_t done, int64_t total) {
  if (upDone_ || total <= 0 || !sink_) return;
  auto now = Clock::now();
  if (done >= total) {
    upDone_ = true;
    lastUpFraction_ = 1.0;
    sink_(true, TransferProgress{1.0, total, total});
    return;
  }
  double fraction = static_cast<double>(done) / static_cast<double>(total);
  if (fraction < lastUpFraction_ + kReportStep) return;
  if (std::chrono::duration<double>(now - lastUpReport_).count() < kReportInterval) return;
  lastUpFraction_ = fraction;
  lastUpReport_ = now;
  sink_(true, TransferProgress{fraction, done, total});
}

// -- the end -----------------------------------------------------------------

void Transfer::closeFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void Transfer::removePartial() {
  closeFile();
  if (partPath_.empty()) return;
  ::unlink(partPath_.c_str());
  if (allowResume_) ResumeRecord::remove(partPath_);
}

bool Transfer::lengthDeclared() const {
  curl_off_t length = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) return true;
  long version = 0;
  curl_easy_getinfo(easy_, CURLINFO_HTTP_VERSION, &version);
  if (version >= CURL_HTTP_VERSION_2_0) return true;  // framed: a cut stream is an error
  auto encoding = response_.header("Transfer-Encoding");
  return encoding && base::strings::toLower(*encoding).find("chunked") != std::string::npos;
}

bool Transfer::moveIntoPlace() {
  base::files::createDirectories(base::files::parentPath(destination_));
  // Flushed to disk, then renamed over the destination.
  if (!base::files::moveReplacing(partPath_, destination_)) {
    const int error = errno;  // why the move failed (the files helpers keep it)
    fail(HttpError::Code::File, "cannot move " + partPath_ + " to " + destination_ + ": " + std::strerror(error));
    return false;
  }
  if (allowResume_) ResumeRecord::remove(partPath_);
  return true;
}

void Transfer::abandon() {
  closeFile();
  // A resumable partial file is kept for the next attempt; any other is
  // not, nor one that filled its file system.
  if (mode_ == Mode::File && (!allowResume_ || diskFull_)) removePartial();
}

HttpResponse Transfer::finish(int code) {
  CURLcode rc = static_cast<CURLcode>(code);
  if (easy_) {
    char* effective = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      response_.url = effective;
    }
    long status = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
      response_.status = static_cast<int>(status);
    }
  }
  if (response_.url.empty()) response_.url = url_;
  auto encoding = response_.header("Content-Encoding");
  response_.gzipped = encoding && base::strings::toLower(*encoding).find("gzip") != std::string::npos;

  if (rc == CURLE_OK && !preset_.isError() && !timedOut_) {
    if (!destination_.empty()) {
      if (mode_ == Mode::Undecided && !decideMode()) {
        // falls through to the failure below
      }
      if (!preset_.isError() && mode_ == Mode::File) {
        int64_t start = -1, total = -1;
        if (response_.status == 206) {
          parseContentRange(response_.header("Content-Range").value_or(""), &start, &total);
        }
        if (!lengthDeclared()) {
          // Without a declared length the end of the connection ends the
          // body, so a cut could not be told from the whole file.
          fail(HttpError::Code::UnknownLength, "the answer declared no length; not kept as a whole file");
          removePartial();
        } else if (total >= 0 && base_ + written_ != total) {
          // A range that stops short of the end is not the whole file; what
          // came is the file's next bytes, kept for the next attempt.
          fail(HttpError::Code::ConnectionLost, "the answer ends at " + std::to_string(base_ + written_) + " of " +
                                                    std::to_string(total) + " bytes");
        } else {
          closeFile();
          if (moveIntoPlace()) reportDownload(base_ + written_, base_ + written_, true);
        }
      } else if (!preset_.isError() && response_.status == 416 && resumeFrom_ > 0) {
        int64_t start = -1, total = -1;
        parseContentRange(response_.header("Content-Range").value_or(""), &start, &total);
        if (total == resumeFrom_ && record_.matches(response_, total)) {
          // The partial file already was the whole file.
          if (moveIntoPlace()) {
            completedByRange_ = true;
            response_.status = 200;
            response_.body.clear();
            reportDownload(resumeFrom_, resumeFrom_, true);
          }
        } else {
          // Longer than the file, or the file changed: start again next time.
          removePartial();
        }
      }
    }
    if (!preset_.isError()) {
      if (wantsUploadProgress_ && !upDone_ && sink_) {
        upDone_ = true;
        int64_t sent = lastUlNow_ > 0 ? lastUlNow_ : 0;
        sink_(true, TransferProgress{1.0, sent, sent});
      }
      if (destination_.empty() && wantsDownloadProgress_ && response_.status >= 200 && response_.status < 300 &&
          lastDownFraction_ >= 0) {
        reportDownload(1, 1, true);
      }
      return std::move(response_);  // the transfer ends here: the body is not copied
    }
  }

  // Failed: keep a resumable partial file, drop any other, and drop one that
  // filled its file system (kept, it would hold the disk full for
  // everything else; the next attempt starts again).
  closeFile();
  if (mode_ == Mode::File && (!allowResume_ || privatePart_ || diskFull_)) removePartial();

  HttpResponse failed = std::move(response_);
  if (preset_.isError()) {
    failed.error = preset_;
  } else if (timedOut_ || rc == CURLE_OPERATION_TIMEDOUT) {
    failed.error.code = HttpError::Code::TimedOut;
    failed.error.message = overTotal_ ? "no whole answer within " + base::strings::format("%g", totalTimeout_) + " s"
                                      : "nothing moved for " + base::strings::format("%g", timeout_) + " s";
  } else {
    failed.error.code = codeFor(rc);
    if (failed.error.code == HttpError::Code::None) failed.error.code = HttpError::Code::Other;
    failed.error.message = errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_easy_strerror(rc));
  }
  return failed;
}

}  // namespace net::internal
