#pragma once
// What a web view is asked to load.

#include <optional>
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
  // Seconds without a byte moving before the load fails; unset: the
  // setting "http_timeout", as for every request.
  std::optional<double> timeout;
  // A page that is only read (the client's own pages, a lesson page): its
  // fetch may be sent again over a new connection when a kept-alive one
  // closes as it is reused (net::HttpRequest::resendable). A link a person
  // follows inside a page may act on the server (an exam's submission), so
  // it goes out once.
  bool resendable = false;

  URLRequest() = default;
  explicit URLRequest(std::string address, URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy)
      : url(std::move(address)), cachePolicy(policy) {}
};

}  // namespace ui
