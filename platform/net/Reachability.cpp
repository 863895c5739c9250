/*
 * Decides whether the network is up by trying a TCP connection to a probe host, and tracks changes
 * to that answer. probe() builds the target from the settings, connects, and logs only when the
 * result flips. currentStatus() prefers an override, then the monitor's last reported state, and
 * otherwise probes on the spot. startNotifier() records the starting state and runs monitorLoop()
 * on its own thread, feeding each probe to report(), which calls post() only on a change. All
 * shared state is guarded by mutex_, and probe() takes that mutex itself, so every caller releases
 * it before probing.
 */
#include "platform/net/Reachability.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"

namespace net {

namespace {

// Splits "host", "host:port", "[v6]" or "[v6]:port".
bool splitHostPort(const std::string& text, std::string* host, std::string* port) {
  std::string t = base::strings::trim(text);
  if (t.empty()) return false;
  // A bracketed IPv6 form: "[::1]:443" gives host "::1" and port "443", and "[::1]" gives an empty
  // port; a missing ']' fails.
  if (t[0] == '[') {
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    *host = t.substr(1, close - 1);
    *port = (close + 1 < t.size() && t[close + 1] == ':') ? t.substr(close + 2) : "";
  } else {
    size_t colon = t.rfind(':');
    // A single colon separates the port ("h:8080" gives h and 8080); with several colons, as in a
    // bare "::1", the whole text is the host and the port stays empty.
    if (colon != std::string::npos && t.find(':') == colon) {
      *host = t.substr(0, colon);
      *port = t.substr(colon + 1);
    } else {
      *host = t;
      port->clear();
    }
  }
  // Fails on an empty host, as in "[]" or ":80".
  return !host->empty();
}

// Host and port of an address ("http://h:8080/tm" -> h, 8080; default port by scheme).
bool hostPortOfUrl(const std::string& url, std::string* host, std::string* port) {
  CURLU* u = curl_url();
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* h = nullptr;
  char* p = nullptr;
  if (ok) ok = curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h;
  // CURLU_DEFAULT_PORT fills in the scheme's port when none is written, e.g. 443 for https.
  if (ok) ok = curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK && p;
  if (ok) {
    *host = h;
    // Brackets are dropped here; probeTarget() puts them back when it joins host and port.
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    *port = p;
  }
  // Both strings are freed on every path, including when a get failed and left them null.
  curl_free(h);
  curl_free(p);
  curl_url_cleanup(u);
  return ok;
}

bool tcpConnects(const std::string& host, const std::string& port, double timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
  bool connected = false;
  // One deadline covers all resolved addresses, so the whole attempt takes about `timeout`, not
  // that much for each address.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  for (addrinfo* a = found; a && !connected; a = a->ai_next) {
    // Non-blocking, so connect() returns at once with EINPROGRESS and poll() bounds the wait.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLOUT, 0};
      // Once the deadline has passed, later addresses are not waited for; a writable socket still
      // needs SO_ERROR to tell a connection from a refusal.
      if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      }
    }
    ::close(fd);
  }
  freeaddrinfo(found);
  return connected;
}

}  // namespace

const char* toString(NetworkStatus status) {
  switch (status) {
    case NetworkStatus::WiFi: return "wifi";
    case NetworkStatus::Cellular: return "cellular";
    // None, and any other value, reads "none".
    default: return "none";
  }
}

Reachability::Reachability(base::AppContext& context)
    : context_(context), alive_(std::make_shared<std::atomic<bool>>(true)) {
  // The hook holds its own copy of alive_, so if this object is destroyed first, teardown does
  // nothing.
  context.onTeardown([this, alive = alive_] {
    if (alive->load()) stopNotifier();
  });
}

Reachability::~Reachability() {
  // Marked dead before stopping, so notifications already queued on the main loop are dropped.
  alive_->store(false);
  stopNotifier();
}

Reachability& Reachability::shared() { return base::AppContext::current().single<Reachability>(); }

std::string Reachability::probeTarget() const {
  std::string host, port;
  std::string configured = context_.settings().get(base::Settings::kProbeHost);
  if (!base::strings::trim(configured).empty()) {
    // Unusable configured text gives "", which probe() treats as no network.
    if (!splitHostPort(configured, &host, &port)) return "";
    if (port.empty()) port = "80";
  } else if (!hostPortOfUrl(context_.settings().baseUrl(), &host, &port)) {
    return "";
  }
  // An IPv6 host is bracketed again so it can be split again, e.g. "::1" and "443" give
  // "[::1]:443".
  return host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
}

NetworkStatus Reachability::probe() const {
  std::string host, port;
  const std::string target = probeTarget();
  const NetworkStatus status = splitHostPort(target, &host, &port) && !port.empty() &&
                                       tcpConnects(host, port, kProbeTimeout)
                                   ? NetworkStatus::WiFi
                                   : NetworkStatus::None;
  // A request never sent for want of a network leaves no line of its own:
  // the probe says where it tried, once each time the answer changes.
  std::optional<NetworkStatus> before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    before = probed_;
    probed_ = status;
  }
  // Logs the first failing probe and each change into None; a recovery is logged only after a
  // None, so a first probe that succeeds logs nothing.
  if (status == NetworkStatus::None && before != status) {
    base::log::warning("network: %s does not accept a connection: no network", target.empty() ? "(no probe host)" : target.c_str());
  } else if (status != NetworkStatus::None && before == NetworkStatus::None) {
    base::log::format("network: %s accepts connections again", target.c_str());
  }
  return status;
}

NetworkStatus Reachability::currentStatus() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (override_) return *override_;
    // reported_ counts only while the monitor runs; after stopNotifier() a query probes again.
    if (monitoring_ && reported_) return *reported_;
  }
  return probe();
}

void Reachability::report(NetworkStatus status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<NetworkStatus> before = reported_;
    reported_ = status;
    // The monitor's first probe only sets the state it starts from.
    if (!before || *before == status) return;
  }
  post(status);
}

void Reachability::post(NetworkStatus status) {
  // Delivered on the main loop, whatever thread noticed the change.
  auto alive = alive_;
  // The sender is used only as an identity, and the alive check keeps a destroyed object from
  // being reported.
  const void* sender = this;
  context_.mainLoop().post([alive, sender, status] {
    if (!alive->load()) return;
    base::Notification n;
    n.name = kChangedNotification;
    n.sender = sender;
    n.object = status;
    base::NotificationCenter::defaultCenter().post(n);
  });
}

void Reachability::startNotifier(double interval) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (monitoring_) return;
  }
  // The state it starts from is known when this returns; it is not posted.
  NetworkStatus first = probe();
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked again because another caller may have started the monitor while the probe ran
  // unlocked.
  if (monitoring_) return;
  // Under an override, reported_ keeps the value setOverride() gave it.
  if (!override_) reported_ = first;
  monitoring_ = true;
  stop_ = false;
  if (interval <= 0) interval = 5.0;
  // Started under the lock, so the thread waits on mutex_ until this call returns.
  monitor_ = std::thread([this, interval] { monitorLoop(interval); });
}

void Reachability::stopNotifier() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!monitoring_) return;
    stop_ = true;
  }
  // Notify and join happen without the lock, because monitorLoop() needs mutex_ to see stop_.
  wake_.notify_all();
  if (monitor_.joinable()) monitor_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared only after the join, so a concurrent startNotifier() returns early instead of
  // assigning to a joinable monitor_.
  monitoring_ = false;
}

bool Reachability::isNotifierRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return monitoring_;
}

void Reachability::monitorLoop(double interval) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Returns early when stop_ is set, otherwise after `interval` seconds.
    wake_.wait_for(lock, std::chrono::duration<double>(interval), [this] { return stop_; });
    if (stop_) return;
    // While an override is set, the loop keeps waking but does not probe.
    if (override_) continue;
    lock.unlock();
    NetworkStatus s = probe();
    lock.lock();
    // An override set while probing wins over what the probe saw.
    if (override_ || stop_) continue;
    lock.unlock();
    report(s);
    lock.lock();
  }
}

void Reachability::setOverride(NetworkStatus status) {
  std::optional<NetworkStatus> before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The earlier state is the active override, else the last reported state; a probe supplies it
    // only when neither is known.
    before = override_ ? override_ : reported_;
  }
  if (!before) before = probe();  // not known yet: what the network says now
  {
    std::lock_guard<std::mutex> lock(mutex_);
    override_ = status;
    reported_ = status;
  }
  // Posts only on a real change: an override of WiFi over a reported WiFi posts nothing.
  if (*before != status) post(status);
}

void Reachability::clearOverride() {
  NetworkStatus before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without an override there is nothing to clear and no probe is made.
    if (!override_) return;
    before = *override_;
  }
  NetworkStatus now = probe();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    override_.reset();
    reported_ = now;
  }
  // E.g. clearing a Cellular override while the probe finds WiFi posts WiFi.
  if (before != now) post(now);
}

std::optional<NetworkStatus> Reachability::override() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return override_;
}

}  // namespace net
