// The one translation unit that sees cpp-httplib.

#include "SampleServer.h"
#include "DemoHandlers.h"
#include "RequestJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"

#ifndef SAMPLE_SERVER_DATA_DIR
#define SAMPLE_SERVER_DATA_DIR "data"
#endif

namespace sample {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";
// Each open connection holds a thread (also while idle between keep-alive
// requests), so the limit is generous; threads are made only when needed.
constexpr size_t kMaxServerThreads = 64;
// Connections waiting to be accepted (the system caps it at somaxconn).
constexpr int kListenBacklog = 1024;
constexpr size_t kFileChunk = 256 * 1024;

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isDefault(const Control& c) {
  return c.status == 0 && c.delaySeconds <= 0 && c.dropAfterBytes < 0 && !c.cut && !c.actThenCut && !c.notJson &&
         !c.bareOne && !c.plain && c.bytesPerSecond <= 0 && !c.heldUntil.valid() && !c.answerHeldUntil.valid() &&
         c.withoutKeys.empty();
}

bool isJsonType(const std::string& contentType) { return startsWith(lowerCase(contentType), "application/json"); }

std::optional<std::string> gzip(const std::string& in) {
  z_stream zs{};
  // 16 + 15 window bits: a gzip wrapper (with a zero time stamp, so equal
  // bodies give equal bytes).
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[16384];
  int ret;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    ret = deflate(&zs, Z_FINISH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (ret == Z_OK);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) return std::nullopt;
  return out;
}

std::string errorPage(int status) {
  static const std::map<int, std::string> reasons = {
      {400, "Bad Request"},           {401, "Unauthorized"}, {403, "Forbidden"},
      {404, "Not Found"},             {500, "Internal Server Error"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"},   {504, "Gateway Timeout"},
  };
  auto it = reasons.find(status);
  std::string title = std::to_string(status) + (it != reasons.end() ? " " + it->second : std::string());
  return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n";
}

std::string contentTypeFor(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {"txt", kTextType},          {"srt", kTextType},          {"xml", "text/xml; charset=utf-8"},
      {"html", kHtmlType},         {"htm", kHtmlType},          {"json", kJsonType},
      {"mp4", "video/mp4"},        {"mp3", "audio/mpeg"},       {"pdf", "application/pdf"},
      {"zip", "application/zip"},  {"png", "image/png"},        {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
  };
  std::string name = base::files::lastComponent(path);
  auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    auto it = types.find(lowerCase(name.substr(dot + 1)));
    if (it != types.end()) return it->second;
  }
  return "application/octet-stream";
}

// A single range "bytes=N-" or "bytes=N-M". Anything else (several ranges,
// suffix ranges, N > M) is not understood and the whole file is answered.
struct ByteRange {
  uint64_t first = 0;
  std::optional<uint64_t> last;
};

std::optional<uint64_t> parseNumber(const std::string& s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

std::optional<ByteRange> parseRange(const std::string& header) {
  const std::string unit = "bytes=";
  if (!startsWith(header, unit)) return std::nullopt;
  std::string spec = header.substr(unit.size());
  auto dash = spec.find('-');
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return std::nullopt;
  auto first = parseNumber(spec.substr(0, dash));
  if (!first) return std::nullopt;
  ByteRange r{*first, std::nullopt};
  std::string rest = spec.substr(dash + 1);
  if (!rest.empty()) {
    r.last = parseNumber(rest);
    if (!r.last || *r.last < r.first) return std::nullopt;
  }
  return r;
}

// The validators of a course file: a strong entity tag made of its size and
// modification time, and that time as an HTTP date.
struct Validators {
  std::string etag;
  std::string lastModified;
};

Validators validatorsOf(const struct stat& st, uint64_t laterBy = 0) {
  Validators v;
  const time_t seconds = st.st_mtim.tv_sec + static_cast<time_t>(laterBy);
  char tag[64];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(seconds) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));
  v.etag = tag;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  v.lastModified = date;
  return v;
}

// 1 GiB of zeros as a zip archive of about 1 MB: one MiB deflated once and
// ended with a full flush (no reference to earlier data), repeated.
std::string zipBomb() {
  const uInt mib = 1u << 20;
  std::string zeros(mib, '\0');
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string block(deflateBound(&zs, mib) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
  zs.avail_in = mib;
  zs.next_out = reinterpret_cast<Bytef*>(block.data());
  zs.avail_out = static_cast<uInt>(block.size());
  deflate(&zs, Z_FULL_FLUSH);
  block.resize(block.size() - zs.avail_out);
  char end[16];
  zs.next_out = reinterpret_cast<Bytef*>(end);
  zs.avail_out = sizeof end;
  deflate(&zs, Z_FINISH);
  std::string finish(end, sizeof end - zs.avail_out);
  deflateEnd(&zs);
  uLong crc = crc32(0, nullptr, 0);
  for (int i = 0; i < 1024; ++i) crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), mib);
  std::string data;
  data.reserve(block.size() * 1024 + finish.size());
  for (int i = 0; i < 1024; ++i) data += block;
  data += finish;

  auto le = [](std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const std::string name = "zeros.bin";
  const uint64_t size = 1ull << 30;
  std::string zip;
  le(zip, 0x04034b50, 4); le(zip, 20, 2); le(zip, 0, 2); le(zip, 8, 2); le(zip, 0, 4);
  le(zip, crc, 4); le(zip, data.size(), 4); le(zip, size, 4); le(zip, name.size(), 2); le(zip, 0, 2);
  zip += name;
  zip += data;
  const uint64_t central = zip.size();
  le(zip, 0x02014b50, 4); le(zip, (3 << 8) | 20, 2); le(zip, 20, 2); le(zip, 0, 2); le(zip, 8, 2); le(zip, 0, 4);
  le(zip, crc, 4); le(zip, data.size(), 4); le(zip, size, 4); le(zip, name.size(), 2); le(zip, 0, 2);
  le(zip, 0, 2); le(zip, 0, 2); le(zip, 0, 2); le(zip, 0100644u << 16, 4); le(zip, 0, 4);
  zip += name;
  const uint64_t centralSize = zip.size() - central;
  le(zip, 0x06054b50, 4); le(zip, 0, 2); le(zip, 0, 2); le(zip, 1, 2); le(zip, 1, 2);
  le(zip, centralSize, 4); le(zip, central, 4); le(zip, 0, 2);
  return zip;
}

// A JSON object answer with one more member nested `levels` deep.
std::string withDeepMember(const std::string& json, size_t levels) {
  size_t close = json.rfind('}');
  if (json.empty() || json.front() != '{' || close == std::string::npos) return json;
  std::string member = "\"nested\":" + std::string(levels, '[') + std::string(levels, ']');
  bool empty = json.find_first_not_of(" \t\r\n", 1) == close;
  return json.substr(0, close) + (empty ? "" : ",") + member + json.substr(close);
}

// A JSON object answer without the named members (anything else as it is).
std::string withoutMembers(const std::string& body, const std::vector<std::string>& keys) {
  nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (!value.is_object()) return body;
  for (const std::string& key : keys) value.erase(key);
  return value.dump();
}

// Every cue time of a caption file made 10^15 hours long.
std::string hugeTimes(const std::string& srt) {
  std::string out;
  size_t at = 0;
  while (true) {
    size_t arrow = srt.find("-->", at);
    if (arrow == std::string::npos) break;
    size_t lineStart = srt.rfind('\n', arrow);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    size_t lineEnd = srt.find('\n', arrow);
    if (lineEnd == std::string::npos) lineEnd = srt.size();
    out += srt.substr(at, lineStart - at);
    out += "1000000000000000:00:00,000 --> 1000000000000000:00:05,000";
    at = lineEnd;
  }
  return out + srt.substr(at);
}

// An open file and the part of it to send.
struct FileSource {
  int fd = -1;
  uint64_t start = 0;
  uint64_t length = 0;
  std::vector<char> buffer;
  ~FileSource() {
    if (fd >= 0) ::close(fd);
  }
};

// One answer, before it is handed to httplib.
struct Outgoing {
  int status = 200;
  std::string contentType = kJsonType;
  std::string body;
  std::shared_ptr<FileSource> file;  // set: the body comes from here
  std::vector<std::pair<std::string, std::string>> headers;
};

Outgoing fromResponse(Response r) {
  Outgoing out;
  out.status = r.status;
  out.contentType = std::move(r.contentType);
  out.body = std::move(r.body);
  out.headers = std::move(r.headers);
  return out;
}

// httplib's own pool starts all its threads up front and joins them all at
// stop, which costs more than the rest of a short test. This one starts a
// thread only when no idle one can take the connection.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t maxThreads) : maxThreads_(maxThreads) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_ && threads_.size() < maxThreads_)
      threads_.emplace_back([this] { work(); });
    else
      cond_.notify_one();
  }

  // Called by httplib's accept loop once it has ended; no enqueue follows.
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shuttingDown_ = true;
    }
    cond_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      cond_.wait(lock, [this] { return !jobs_.empty() || shuttingDown_; });
      --idle_;
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool shuttingDown_ = false;
};

// Shuts down every connection accepted on `port` by this process (or only
// the one from `peerPort`), so workers waiting on an idle keep-alive
// connection return at once instead of after the keep-alive time-out.
void cutConnections(int port, int peerPort = -1) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    int localPort = -1;
    if (local.ss_family == AF_INET) localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    if (localPort != port) continue;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    int remotePort = -1;
    if (peer.ss_family == AF_INET) remotePort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6) remotePort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
    if (peerPort >= 0 && remotePort != peerPort) continue;
    ::shutdown(static_cast<int>(fd), SHUT_RDWR);
  }
  ::closedir(dir);
}

}  // namespace

std::string RecordedRequest::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

const RecordedRequest::File* RecordedRequest::file(const std::string& name) const {
  for (const File& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

Response jsonResponse(const std::string& jsonText, int status) { return Response{status, jsonText, kJsonType}; }

Response jsonValueResponse(const nlohmann::json& value, int status) {
  // Invalid UTF-8 from a handler is replaced rather than thrown on a server thread.
  return jsonResponse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), status);
}

Response gzippedJsonResponse(const std::string& jsonText, int status) {
  Response r = jsonResponse(jsonText, status);
  if (auto packed = gzip(r.body)) {
    r.body = std::move(*packed);
    r.headers.emplace_back("Content-Encoding", "gzip");
  }
  return r;
}

Response textResponse(const std::string& text, int status) { return Response{status, text, kTextType}; }

Response bareOneResponse() { return textResponse("1"); }

struct Server::Impl {
  Options options;
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> listenReturned{false};
  std::atomic<bool> stopping{false};
  bool started = false;
  int port = 0;
  int listenSocket = -1;  // the bound socket, once bound
  std::string error;  // why start() failed
  std::mutex lifeMutex;  // start and stop

  mutable std::mutex mutex;  // the members below
  std::map<std::string, Handler> handlers;
  std::map<std::string, Handler> pathHandlers;  // by path prefix
  std::map<std::string, Control> controls;
  std::vector<RecordedRequest> requests;

  std::mutex stateMutex;
  RequestJournal journal;
  std::atomic<uint64_t> versions{0};  // hostile "changing-file"

  bool hostile(const char* kind) const {
    return std::find(options.hostile.begin(), options.hostile.end(), kind) != options.hostile.end();
  }

  // The action of a device address below the base path ("/device/login.do"
  // gives "login"), or "" for any other address.
  static std::string deviceAction(const std::string& below);
  void serve(const httplib::Request& req, httplib::Response& res);
  RecordedRequest record(const httplib::Request& req) const;
  Control controlFor(const std::string& below, const std::string& action) const;
  void wait(double seconds) const;
  // Until `ready` is, or the server stops.
  void waitUntil(const std::shared_future<void>& ready) const;
  void list(const RecordedRequest& recorded);
  Outgoing answerDevice(const std::string& action, const RecordedRequest& request, const Control& control);
  Outgoing answerFile(const std::string& relative, const httplib::Request& req);
  // The handler of the longest prefix of `path`, or an empty one.
  Handler pathHandlerFor(const std::string& path) const;
  Outgoing notFound(const Control& control) const;
  Outgoing encodeJson(Outgoing out, const Control& control) const;
  void send(httplib::Response& res, Outgoing out, const Control& control) const;
};

namespace {

// Holds a body back to `bytesPerSecond`: before each piece, waits until the
// bytes sent so far fit the time since the first piece (a tenth of a second
// of data may go at once). Gives up waiting when the server stops.
class Pacer {
 public:
  Pacer(long bytesPerSecond, const std::atomic<bool>& stopping) : rate_(bytesPerSecond), stopping_(stopping) {}

  // The largest piece to send now, at most `wanted`, after waiting for it.
  size_t take(size_t offset, size_t wanted) {
    if (rate_ <= 0) return wanted;
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
      first_ = offset;
    }
    const double burst = static_cast<double>(rate_) / 10.0;
    const size_t piece = std::max<size_t>(1, std::min<size_t>(wanted, static_cast<size_t>(burst)));
    const double due = static_cast<double>(offset - first_ + piece) - burst;
    const auto until = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(due / static_cast<double>(rate_)));
    while (!stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return piece;
  }

 private:
  long rate_;
  const std::atomic<bool>& stopping_;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
  size_t first_ = 0;
};

}  // namespace

RecordedRequest Server::Impl::record(const httplib::Request& req) const {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  for (const auto& [key, value] : req.headers) {
    // httplib adds the connection's addresses as pseudo headers.
    if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
    std::string k = lowerCase(key);
    auto it = r.headers.find(k);
    if (it == r.headers.end())
      r.headers.emplace(k, value);
    else
      it->second += ", " + value;
  }
  r.params.insert(req.params.begin(), req.params.end());
  for (const auto& [name, part] : req.files) {
    if (part.filename.empty())
      r.params.emplace(name, part.content);
    else
      r.files.push_back({part.name, part.filename, part.content_type, part.content});
  }
  r.body = req.body;
  return r;
}

Control Server::Impl::controlFor(const std::string& below, const std::string& action) const {
  std::lock_guard<std::mutex> lock(mutex);
  if (!action.empty()) {
    auto it = controls.find(action);
    if (it != controls.end()) return it->second;
  }
  const Control* best = nullptr;
  size_t bestLength = 0;
  for (const auto& [route, control] : controls) {
    if (!startsWith(route, "/") || !startsWith(below, route)) continue;
    if (!best || route.size() > bestLength) {
      best = &control;
      bestLength = route.size();
    }
  }
  return best ? *best : Control{};
}

void Server::Impl::wait(double seconds) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stopping && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

Outgoing Server::Impl::encodeJson(Outgoing out, const Control& control) const {
  if (!options.gzipJson || control.plain || !isJsonType(out.contentType)) return out;
  // An answer encoded already goes as it is.
  for (const auto& [name, value] : out.headers)
    if (base::strings::toLower(name) == "content-encoding") return out;
  if (auto packed = gzip(out.body)) {
    out.body = std::move(*packed);
    out.headers.emplace_back("Content-Encoding", "gzip");
  } else {
    base::log::line("sample server: gzip failed, answering plain");
  }
  return out;
}

Outgoing Server::Impl::notFound(const Control& control) const {
  return encodeJson(fromResponse(jsonResponse(R"({"status":0})", 404)), control);
}

Outgoing Server::Impl::answerDevice(const std::string& action, const RecordedRequest& request, const Control& control) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handlers.find(action);
    if (it != handlers.end()) handler = it->second;
  }
  if (!handler) return notFound(control);
  try {
    Outgoing out = fromResponse(handler(request));
    if (hostile("deep-json") && action != "login" && action != "version_check" && isJsonType(out.contentType)) {
      out.body = withDeepMember(out.body, 100000);
    }
    if (!control.withoutKeys.empty() && isJsonType(out.contentType))
      out.body = withoutMembers(out.body, control.withoutKeys);
    return encodeJson(std::move(out), control);
  } catch (const std::exception& e) {
    base::log::format("sample server: handler of %s failed: %s", action.c_str(), e.what());
  } catch (...) {
    base::log::format("sample server: handler of %s failed", action.c_str());
  }
  return Outgoing{500, kHtmlType, errorPage(500), nullptr, {}};
}

Server::Handler Server::Impl::pathHandlerFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex);
  const Handler* best = nullptr;
  size_t bestLength = 0;
  for (const auto& [prefix, handler] : pathHandlers) {
    if (!startsWith(path, prefix) || (best && prefix.size() <= bestLength)) continue;
    best = &handler;
    bestLength = prefix.size();
  }
  return best ? *best : Handler{};
}

Outgoing Server::Impl::answerFile(const std::string& relative, const httplib::Request& req) {
  if (!base::files::isSafeRelativePath(relative)) return Outgoing{403, kHtmlType, errorPage(403), nullptr, {}};
  std::string path = base::files::join(base::files::join(options.dataDir, "course"), relative);
  auto src = std::make_shared<FileSource>();
  src->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (src->fd < 0 || ::fstat(src->fd, &st) != 0 || !S_ISREG(st.st_mode))
    return Outgoing{404, kHtmlType, errorPage(404), nullptr, {}};
  const uint64_t total = static_cast<uint64_t>(st.st_size);

  Outgoing out;
  out.contentType = contentTypeFor(path);
  if (hostile("zip-bomb") && endsWith(path, ".zip")) {
    static const std::string bomb = zipBomb();
    out.body = bomb;
    return out;
  }
  if (hostile("huge-numbers") && endsWith(path, ".srt")) {
    out.body = hugeTimes(base::files::readFile(path).value_or(""));
    return out;
  }
  out.headers.emplace_back("Accept-Ranges", "bytes");
  // A changing file looks one second newer at every answer.
  const Validators validators = validatorsOf(st, hostile("changing-file") ? ++versions : 0);
  out.headers.emplace_back("ETag", validators.etag);
  out.headers.emplace_back("Last-Modified", validators.lastModified);
  std::optional<ByteRange> range;
  if (req.has_header("Range")) range = parseRange(req.get_header_value("Range"));
  // A conditional range is served only while the file is the one the client
  // started from; otherwise the whole file is the answer.
  if (range && req.has_header("If-Range")) {
    std::string condition = req.get_header_value("If-Range");
    if (condition != validators.etag && condition != validators.lastModified) range.reset();
  }
  if (range && range->first >= total) {
    out.status = 416;
    out.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    return out;
  }
  src->start = 0;
  src->length = total;
  if (range) {
    uint64_t last = std::min(range->last.value_or(total - 1), total - 1);
    src->start = range->first;
    src->length = last - range->first + 1;
    out.status = 206;
    out.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(last) +
                                                  "/" + std::to_string(total));
  }
  out.file = src;
  return out;
}

void Server::Impl::send(httplib::Response& res, Outgoing out, const Control& control) const {
  const long dropAfterBytes = control.dropAfterBytes;
  res.status = out.status;
  for (const auto& [key, value] : out.headers) res.set_header(key, value);
  const size_t length = out.file ? static_cast<size_t>(out.file->length) : out.body.size();
  if (length == 0) {
    res.set_content("", out.contentType);
    return;
  }
  // The headers always announce the full length; past `limit` the provider
  // fails, and httplib closes the connection: the client sees a short body.
  const size_t limit =
      dropAfterBytes >= 0 && static_cast<size_t>(dropAfterBytes) < length ? static_cast<size_t>(dropAfterBytes) : length;
  // The bytes sent before the body is held (heldAfterBytes), then held.
  const size_t heldAfter = control.heldUntil.valid() && control.heldAfterBytes >= 0
                               ? static_cast<size_t>(control.heldAfterBytes)
                               : std::numeric_limits<size_t>::max();
  auto hold = [this, heldAfter, held = control.heldUntil](size_t offset, size_t wanted) {
    if (offset >= heldAfter) {
      waitUntil(held);
      return wanted;
    }
    return std::min(wanted, heldAfter - offset);
  };
  if (out.file) {
    auto src = out.file;
    src->buffer.resize(std::min<size_t>(kFileChunk, length));
    auto pacer = std::make_shared<Pacer>(control.bytesPerSecond, stopping);
    res.set_content_provider(length, out.contentType,
                             [src, limit, pacer, hold](size_t offset, size_t wanted, httplib::DataSink& sink) {
                               if (offset >= limit) return false;
                               size_t n = pacer->take(offset, hold(offset, std::min({wanted, limit - offset, src->buffer.size()})));
                               ssize_t got = ::pread(src->fd, src->buffer.data(), n,
                                                     static_cast<off_t>(src->start + offset));
                               if (got <= 0) return false;  // the file shrank under us
                               return sink.write(src->buffer.data(), static_cast<size_t>(got));
                             });
    return;
  }
  auto body = std::make_shared<const std::string>(std::move(out.body));
  auto pacer = std::make_shared<Pacer>(control.bytesPerSecond, stopping);
  res.set_content_provider(length, out.contentType,
                           [body, limit, pacer, hold](size_t offset, size_t wanted, httplib::DataSink& sink) {
                             if (offset >= limit) return false;
                             return sink.write(body->data() + offset,
                                               pacer->take(offset, hold(offset, std::min(wanted, limit - offset))));
                           });
}

std::string Server::Impl::deviceAction(const std::string& below) {
  const std::string devicePrefix = "/device/", deviceSuffix = ".do";
  if (!startsWith(below, devicePrefix) || !endsWith(below, deviceSuffix) ||
      below.size() <= devicePrefix.size() + deviceSuffix.size())
    return "";
  std::string action = below.substr(devicePrefix.size(), below.size() - devicePrefix.size() - deviceSuffix.size());
  return action.find('/') == std::string::npos ? action : "";
}

void Server::Impl::serve(const httplib::Request& req, httplib::Response& res) {
  // Byte ranges are answered here: this httplib applies a Range header to any
  // answer without checking it against the size. The request object is not
  // const in httplib; only the handler signature is.
  const_cast<httplib::Request&>(req).ranges.clear();

  RecordedRequest recorded = record(req);
  const std::string& base = options.basePath;
  std::string below;
  if (startsWith(req.path, base + "/")) below = req.path.substr(base.size());

  const std::string action = deviceAction(below);

  const Control control = below.empty() ? Control{} : controlFor(below, action);
  // A late answer is made before its request is listed, so whoever sees the
  // request knows the answer holds the state of that moment.
  const bool answerHeld = control.answerHeldUntil.valid();
  if (!answerHeld) list(recorded);
  if (control.delaySeconds > 0) wait(control.delaySeconds);
  if (control.heldUntil.valid() && control.heldAfterBytes < 0) waitUntil(control.heldUntil);
  if (hostile("silent")) wait(24 * 3600.0);  // until the server stops
  if (control.cut) {
    if (answerHeld) list(recorded);
    // The answer httplib writes after this goes nowhere.
    cutConnections(port, req.remote_port);
    return;
  }

  Outgoing out;
  if (control.status != 0)
    out = Outgoing{control.status, kHtmlType, errorPage(control.status), nullptr, {}};
  else if (control.bareOne)
    out = fromResponse(bareOneResponse());
  else if (control.notJson)
    out = Outgoing{200, kHtmlType, "<html><body><p>Service temporarily unavailable</p></body></html>\n", nullptr, {}};
  else if (!action.empty()) {
    out = answerDevice(action, recorded, control);
    // Replaying gives every handler the same requests in the same order, so
    // refused ones are kept too: they are refused again.
    if (journal.isOpen()) journal.append(recorded);
  }
  else if (startsWith(below, "/course/"))
    out = answerFile(below.substr(std::string("/course/").size()), req);
  else if (below == "/resource/rules.pdf")  // the class rules, at their fixed address
    out = answerFile("rules.pdf", req);
  else if (Handler page = pathHandlerFor(req.path))
    out = encodeJson(fromResponse(page(recorded)), control);
  else
    out = notFound(control);
  if (answerHeld) {
    list(recorded);
    waitUntil(control.answerHeldUntil);
  }
  if (control.actThenCut) {
    cutConnections(port, req.remote_port);
    return;
  }
  send(res, std::move(out), control);
}

void Server::Impl::list(const RecordedRequest& recorded) {
  std::lock_guard<std::mutex> lock(mutex);
  requests.push_back(recorded);
}

void Server::Impl::waitUntil(const std::shared_future<void>& ready) const {
  while (!stopping && ready.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
  }
}

Server::Server() : Server(Options{}) {}

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
  if (options.dataDir.empty()) {
    // Installed: <prefix>/share/orvane/sample-data; else the source tree's.
    options.dataDir = base::files::installedPath(SAMPLE_SERVER_INSTALLED_DATA);
    if (options.dataDir.empty()) options.dataDir = SAMPLE_SERVER_DATA_DIR;
  }
  std::string& base = options.basePath;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!base.empty() && base.front() != '/') base.insert(base.begin(), '/');
  impl_->options = std::move(options);

  handle("datetime", [](const RecordedRequest&) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return textResponse(text);
  });
  // The demo answers of the device interface (DemoHandlers.h).
  installDemoHandlers(*this);
}

Server::~Server() { stop(); }

bool Server::start() {
  std::lock_guard<std::mutex> lock(impl_->lifeMutex);
  if (impl_->started) return false;
  impl_->started = true;

  Impl* impl = impl_.get();
  auto serve = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
  impl->http.Get(".*", serve);
  impl->http.Post(".*", serve);
  impl->http.new_task_queue = [] { return new GrowingPool(kMaxServerThreads); };
  // A connection cut by the client (or by a test's control) must fail the
  // write that meets it, not end the process.
  ::signal(SIGPIPE, SIG_IGN);

  // The library's default asks for SO_REUSEPORT, with which a second server
  // silently shares a port already in use; plain SO_REUSEADDR only lets a
  // restarted server take its port back from connections closing down.
  //
  // TCP_NODELAY: an answer goes out in pieces (headers, then the body); with
  // Nagle's algorithm the body waited for the client's delayed
  // acknowledgement of the headers, 40 ms on every request after the first
  // on a kept-alive connection. Accepted connections inherit it.
  impl->http.set_tcp_nodelay(true);
  impl->http.set_socket_options([impl](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    impl->listenSocket = sock;
  });
  const Options& o = impl->options;
  if (!o.journalPath.empty()) {
    // The answers are not sent anywhere: replaying only rebuilds the state.
    const bool opened = impl->journal.open(o.journalPath, [impl](const RecordedRequest& r) {
      const std::string& base = impl->options.basePath;
      if (!startsWith(r.path, base + "/")) return;
      const std::string action = Impl::deviceAction(r.path.substr(base.size()));
      if (!action.empty()) impl->answerDevice(action, r, Control{});
    });
    if (!opened) {
      impl->error = "the journal " + o.journalPath + " cannot be read";
      return false;
    }
  }
  errno = 0;
  int port = o.port == 0 ? impl->http.bind_to_any_port(o.host) : (impl->http.bind_to_port(o.host, o.port) ? o.port : -1);
  if (port <= 0) {
    const std::string why = errno == EADDRINUSE ? "the port is in use" : errno ? std::strerror(errno) : "the address cannot be used";
    // Told once, by whoever started the server (startError()).
    impl->error = "cannot listen on " + o.host + " port " + std::to_string(o.port) + ": " + why;
    return false;
  }
  // The library listens with a backlog of 5: a burst of new connections
  // (a test's requests at once) overflowed it, and each dropped connection
  // was retried by its client a second or more later. Listening again
  // changes the backlog of the bound socket.
  if (impl->listenSocket >= 0) ::listen(impl->listenSocket, kListenBacklog);
  impl->port = port;
  impl->thread = std::thread([impl] {
    impl->http.listen_after_bind();
    impl->listenReturned = true;
  });
  // Wait for the accept loop, so that stop() right after start() finds it.
  while (!impl->http.is_running() && !impl->listenReturned)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!impl->http.is_running()) {
    impl->thread.join();
    base::log::line("sample server: the accept loop did not start");
    return false;
  }
  return true;
}

void Server::stop() {
  std::lock_guard<std::mutex> lock(impl_->lifeMutex);
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->http.stop();
  cutConnections(impl_->port);
  impl_->thread.join();
}

int Server::port() const { return impl_->port; }

std::string Server::startError() const { return impl_->error; }

std::string Server::baseUrl() const {
  std::string host = impl_->options.host;
  if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
  if (host == "::") host = "::1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(impl_->port) + impl_->options.basePath;
}

std::string Server::basePath() const { return impl_->options.basePath; }

std::string Server::dataDir() const { return impl_->options.dataDir; }

void Server::handle(const std::string& action, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->handlers[action] = std::move(handler);
}

void Server::handlePath(const std::string& prefix, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->pathHandlers[prefix] = std::move(handler);
}

void Server::setControl(const std::string& route, Control control) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (isDefault(control))
    impl_->controls.erase(route);
  else
    impl_->controls[route] = control;
}

void Server::clearControls() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->controls.clear();
}

std::vector<RecordedRequest> Server::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

void Server::clearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->requests.clear();
}

std::vector<RecordedRequest> Server::requestsFor(const std::string& action) const {
  const std::string path = impl_->options.basePath + "/device/" + action + ".do";
  std::vector<RecordedRequest> found;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (const RecordedRequest& r : impl_->requests)
    if (r.path == path) found.push_back(r);
  return found;
}

std::mutex& Server::stateMutex() { return impl_->stateMutex; }

}  // namespace sample
