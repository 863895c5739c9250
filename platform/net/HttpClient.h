#pragma once
// The HTTP client (libcurl): asynchronous requests on one network thread
// with their callbacks on the main run loop, and synchronous requests on the
// calling thread.
//
//   auto& client = net::HttpClient::shared();     // single of the AppContext
//   client.start(request);                        // any thread; returns at once
//   net::HttpRequest r(url);
//   client.send(r);                               // blocks this thread only
//
// Every request: http and https only (redirects too, at most kMaxRedirects),
// certificates and host names verified for https, no proxy from the
// environment. See HttpRequest.h for downloads, resume and callbacks, and
// RequestQueue.h for one-at-a-time queues.
//
// The client stops when its AppContext is torn down: running transfers are
// cut and nothing more is delivered.

#include <cstddef>
#include <memory>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace base {
class AppContext;
}

namespace net {

class HttpClient {
 public:
  static constexpr int kMaxRedirects = 5;

  explicit HttpClient(base::AppContext& context);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The client of the current application context.
  static HttpClient& shared();

  // Starts the request on the network thread and returns at once. Its
  // callbacks run on the main loop of this context. A request starts at most
  // once; starting it again (or starting a cancelled one) does nothing.
  // Any thread.
  void start(const std::shared_ptr<HttpRequest>& request);

  // Performs the request on the calling thread and returns its response
  // (also left in request.response). No callback of the request runs, except
  // that progress callbacks are called on this thread. Any thread, the main
  // one included (which then waits).
  const HttpResponse& send(HttpRequest& request);

  // The setting "http_timeout" in seconds (60 when unset; 0: none).
  double defaultTimeout() const;
  // The longest the request may take in all, in seconds (0: no limit): its
  // own totalTimeout when set. Otherwise a request for an answer or a page
  // (its body kept in memory, no file sent) has the setting
  // "answer_timeout", or twice its time-out when that is empty; a download
  // to a file or an upload, whose progress shows, has none.
  double totalTimeoutFor(const HttpRequest& request) const;

  // Transfers on the network thread right now (started, not yet ended).
  // An ended transfer's answer is on the main loop by the time it leaves
  // this count: at 0, running the loop delivers every answer.
  size_t activeTransfers() const;
  // Blocks the calling thread until no transfer is on the network thread
  // (each ended one's answer then waits on the main loop) or `seconds` have
  // passed; true in the first case.
  bool waitForTransfers(double seconds) const;

  struct Engine;  // the network thread and its transfers

 private:
  base::AppContext& context_;
  std::shared_ptr<Engine> engine_;
};

}  // namespace net
