#pragma once
// What a web view is asked to load.

#include <string>

namespace ui {

enum class URLRequestCachePolicy {
  UseProtocolCachePolicy,
  ReloadIgnoringLocalCacheData,
  ReloadIgnoringLocalAndRemoteCacheData,
  ReturnCacheDataElseLoad,
  ReturnCacheDataDontLoad
};

struct URLRequest {
  std::string url;
  URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
  double timeout = 60;
  // A page that is only read (the client's own pages, a lesson page): its
  // fetch may be sent again over a new connection when a kept-alive one
  // closes as it is reused (net::HttpRequest::resendable). A link a person
  // follows inside a page may act on the server (an exam's submission), so
  // it goes out once.
  bool resendable = false;

  URLRequest() = default;
  explicit URLRequest(std::string address, URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy,
                      double timeoutSeconds = 60)
      : url(std::move(address)), cachePolicy(policy), timeout(timeoutSeconds) {}
};

}  // namespace ui
