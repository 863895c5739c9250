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

  URLRequest() = default;
  explicit URLRequest(std::string address, URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy,
                      double timeoutSeconds = 60)
      : url(std::move(address)), cachePolicy(policy), timeout(timeoutSeconds) {}
};

}  // namespace ui
