#pragma once
// Pages web views have loaded, by address (kept in memory), for the cache
// policies that answer from it.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

class URLCache {
 public:
  URLCache() = default;
  static URLCache& shared();

  void store(const std::string& url, const std::string& body);
  std::optional<std::string> find(const std::string& url) const;
  void removeCachedResponse(const std::string& url);
  void removeAllCachedResponses();
  size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> pages_;
};

}  // namespace ui
