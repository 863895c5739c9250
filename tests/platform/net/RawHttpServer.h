#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for answers the sample server never
// gives: a 206 with a range that does not continue the partial file,
// redirect loops, redirects to other schemes, bodies trickled out slowly.
// Each connection gets one answer from the script, then is closed; one made
// with KeepAlive stays open after an answer that does not close it, for the
// next request on it (connections are served one at a time).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A loopback port free at the moment of asking, for servers that must be
// told their port (such as `openssl s_server`).
inline int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class RawHttpServer {
 public:
  // One chunk of the answer, written after waiting `delay` seconds.
  struct Piece {
    std::string bytes;
    double delay = 0;
  };
  // Request head (request line and headers) -> pieces of the raw answer.
  using Script = std::function<std::vector<Piece>(const std::string& head)>;
  // The same, also told how many requests its connection carried before.
  // No pieces: the connection is closed with no answer at all.
  using ConnectionScript = std::function<std::vector<Piece>(const std::string& head, int earlierOnConnection)>;
  struct KeepAlive {};

  explicit RawHttpServer(Script script)
      : RawHttpServer([script = std::move(script)](const std::string& head, int) { return script(head); }, false) {}
  // Connections stay open after an answer without "Connection: close"
  // (keptAliveAnswer).
  RawHttpServer(KeepAlive, ConnectionScript script) : RawHttpServer(std::move(script), true) {}
  ~RawHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
  }

  // A complete answer with a Content-Length.
  static std::string answer(int status, const std::string& reason, const std::vector<std::string>& headers,
                            const std::string& body) {
    return keptAliveAnswer(status, reason, headers, body, "Connection: close\r\n");
  }
  // The same, leaving the connection open for the next request.
  static std::string keptAliveAnswer(int status, const std::string& reason, const std::vector<std::string>& headers,
                                     const std::string& body, const std::string& connection = "") {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& h : headers) out += h + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n" + connection + "\r\n" + body;
    return out;
  }

 private:
  RawHttpServer(ConnectionScript script, bool keepAlive) : script_(std::move(script)), keepAlive_(keepAlive) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }

  // The next request on `c`, after `pending` (bytes read past the request
  // before): the first of a connection is what came within 2 s, up to the
  // end of its head; a later one is empty when the client closed the
  // connection. A connection that closes after one answer takes whatever
  // came with the head; a kept-alive one takes exactly the head, waits for
  // the body its Content-Length announces and drops it.
  std::string readRequest(int c, std::string& pending, bool first) {
    std::string head = std::move(pending);
    pending.clear();
    char buf[4096];
    auto more = [&](int waitMs) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, waitMs) != 1) return false;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      head.append(buf, static_cast<size_t>(n));
      return true;
    };
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!first && stop_) return "";
      if (!more(first ? 2000 : 20) && (first || !isOpen(c))) return first ? head : "";
    }
    const size_t end = head.find("\r\n\r\n");
    if (!keepAlive_ || end == std::string::npos) return head;
    const size_t bodyAt = end + 4;
    size_t length = 0;
    std::string lower = head.substr(0, bodyAt);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
      length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
    while (head.size() < bodyAt + length && more(2000)) {
    }
    if (head.size() > bodyAt + length) pending = head.substr(bodyAt + length);
    head.resize(std::min(head.size(), bodyAt));
    return head;
  }
  // False once the peer closed the connection.
  static bool isOpen(int c) {
    pollfd q{c, POLLIN, 0};
    if (::poll(&q, 1, 0) != 1) return true;
    char b;
    return ::recv(c, &b, 1, MSG_PEEK) > 0;
  }

  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string pending;
      for (int earlier = 0; !stop_; ++earlier) {
        std::string head = readRequest(c, pending, earlier == 0);
        if (earlier > 0 && head.empty()) break;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          heads_.push_back(head);
        }
        std::string sent;
        for (const auto& piece : script_(head, earlier)) {
          auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(piece.delay);
          while (!stop_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          if (stop_) break;
          if (::send(c, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) < 0) break;
          sent += piece.bytes;
        }
        if (!keepAlive_ || sent.empty() || sent.find("\r\nConnection: close\r\n") != std::string::npos) break;
      }
      ::shutdown(c, SHUT_RDWR);
      ::close(c);
    }
  }

  ConnectionScript script_;
  bool keepAlive_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
};

}  // namespace nettest
