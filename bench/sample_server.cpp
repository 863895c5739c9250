// The sample server's own answer times, which every test and every terminal
// run waits on (bench/SideBySide.h, figures without a peer):
//
//   requests one after another on one kept-alive connection: the median
//     time of one (goal under 5 ms; an answer written in pieces without
//     TCP_NODELAY waits for the client's delayed acknowledgement, 40 ms);
//   50 new connections at once, each with one request: the slowest answer,
//     median over the rounds (goal under 500 ms; a short listen backlog
//     drops connections, which the client then retries a second or more
//     later);
//   the whole enrolment list of a member with 5,000 enrolments of 5,000
//     courses ("user_course!all", ORVANE_BENCH_ENROLMENTS): median time
//     (goal under 500 ms).
//
// The server runs in this process on 127.0.0.1; the requests are written on
// plain sockets (with TCP_NODELAY, as libcurl sets it), so the figures are
// the server's. The enrolment data is generated into a temporary folder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "SampleServer.h"
#include "bench/SideBySide.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace {

using benchsupport::median;

// One HTTP/1.1 connection to 127.0.0.1:port.
class Connection {
 public:
  explicit Connection(int port) : port_(port) { open(); }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // GETs `path` and reads the whole answer (by its Content-Length); the
  // length of the body, or -1 when the request failed. A connection the
  // server closed after its last answer is opened again first.
  long get(const std::string& path) {
    if (fd_ < 0) open();
    if (fd_ < 0) return -1;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return -1;
    std::string data;
    size_t headerEnd = std::string::npos;
    long length = -1;
    bool closing = false;
    char buffer[65536];
    while (true) {
      if (headerEnd == std::string::npos) {
        headerEnd = data.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
          const size_t at = data.find("Content-Length: ");
          if (at == std::string::npos || at > headerEnd) return -1;
          length = std::atol(data.c_str() + at + 16);
          closing = data.find("Connection: close") < headerEnd;
        }
      }
      if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + static_cast<size_t>(length)) {
        if (closing) {
          ::close(fd_);
          fd_ = -1;
          ++reopened;
        }
        return length;
      }
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return -1;
      data.append(buffer, static_cast<size_t>(n));
    }
  }

  int reopened = 0;  // connections the server closed after an answer

 private:
  void open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  int port_;
  int fd_ = -1;
};

double secondsOf(const std::function<bool()>& work) { return benchsupport::seconds(work); }

// The enrolment data: `count` courses and one member enrolled in each.
bool writeEnrolmentData(const std::string& dir, int count) {
  using json = nlohmann::json;
  json courses = json::array();
  json enrolments = json::array();
  for (int i = 0; i < count; ++i) {
    courses.push_back({{"id", 100000 + i},
                       {"course_no", "c" + std::to_string(i)},
                       {"course_name", "课程 " + std::to_string(i)},
                       {"courseware_type", 1},
                       {"period", 45},
                       {"logo", "/upload/logo/" + std::to_string(i) + ".jpg"},
                       {"teacher", "讲师"},
                       {"create_time", "2025-01-01 08:00:00"}});
    enrolments.push_back({{"id", 500000 + i},
                          {"course_id", 100000 + (count - 1 - i)},
                          {"status", 0},
                          {"progress", 0.25},
                          {"complete_year", ""},
                          {"elective_time", "2025-02-01 08:00:00"},
                          {"user_course_type", 1}});
  }
  json catalogue = {{"courses", courses}, {"enrolments", {{"10001", enrolments}}}};
  const auto demo = base::files::readFile(std::string(ORVANE_SOURCE_DIR) + "/tools/sample-server/data/demo.json");
  return demo && base::files::createDirectories(dir) &&
         base::files::writeFileAtomically(dir + "/catalogue.json", catalogue.dump()) &&
         base::files::writeFileAtomically(dir + "/demo.json", *demo);
}

}  // namespace

int main() {
  using namespace benchsupport;
  base::log::setThreshold(base::log::Level::Warning);  // the server's routine lines
  const int rounds = std::max(5, pairCount());
  int status = 0;

  {
    sample::Server server;
    if (!server.start()) {
      std::fprintf(stderr, "bench_sample_server: the server did not start: %s\n", server.startError().c_str());
      return 1;
    }
    const int port = server.port();
    const std::string path = "/tm/device/datetime.do";

    // Requests in turn on one connection.
    std::vector<double> times;
    {
      Connection c(port);
      for (int i = 0; i < 200 && status == 0; ++i) {
        const double t = secondsOf([&] { return c.get(path) > 0; });
        if (t < 0) status = 1;
        if (i > 0) times.push_back(t);  // the first one opens the connection
      }
      if (c.reopened > 0) std::printf("  (the server closed the connection %d times in 200 requests)\n", c.reopened);
    }
    if (status == 0) report("one request on a kept-alive connection (median)", median(times) * 1000, " ms", below(5));

    // 50 connections at once.
    std::vector<double> slowest;
    for (int round = 0; round < rounds && status == 0; ++round) {
      std::vector<double> each(50, -1);
      std::vector<std::thread> threads;
      for (size_t i = 0; i < each.size(); ++i)
        threads.emplace_back([&, i] {
          each[i] = secondsOf([&] {
            Connection c(port);
            return c.get(path) > 0;
          });
        });
      for (auto& t : threads) t.join();
      double worst = 0;
      for (double t : each) {
        if (t < 0) status = 1;
        worst = std::max(worst, t);
      }
      slowest.push_back(worst);
    }
    if (status == 0) report("slowest of 50 new connections at once (median of rounds)", median(slowest) * 1000, " ms",
                             below(500));
  }

  // The enrolment list.
  const char* countText = std::getenv("ORVANE_BENCH_ENROLMENTS");
  const int count = countText && std::atoi(countText) > 0 ? std::atoi(countText) : 5000;
  char work[] = "/tmp/orvane-bench-server-XXXXXX";
  if (!::mkdtemp(work)) return 1;
  if (status == 0 && writeEnrolmentData(std::string(work) + "/data", count)) {
    sample::Server::Options options;
    options.dataDir = std::string(work) + "/data";
    sample::Server server(options);
    if (server.start()) {
      Connection c(server.port());
      std::vector<double> times;
      long expected = -1;
      for (int i = 0; i <= rounds && status == 0; ++i) {
        long got = 0;
        const double t = secondsOf([&] { return (got = c.get("/tm/device/user_course!all.do?user_id=10001")) > 1000; });
        if (t < 0 || (expected >= 0 && got != expected)) status = 1;
        expected = got;
        if (i > 0) times.push_back(t);
      }
      if (status == 0)
        report(std::to_string(count) + " enrolments answered (user_course!all, median)", median(times) * 1000, " ms",
               below(500));
    } else {
      status = 1;
    }
  } else {
    status = 1;
  }
  base::files::removeAll(work);
  if (status != 0) std::fprintf(stderr, "bench_sample_server: a request failed\n");
  return status;
}
