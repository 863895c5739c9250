#pragma once
// The image download-and-cache service: an image address is fetched once
// through the HTTP client into a cache folder under the home
// (Library/Caches/images), and answered from that folder afterwards.
//
//   auto& cache = net::ImageCache::shared();     // single of the AppContext
//   auto token = cache.load(url,
//       [](const net::ImageCache::Result& r) { if (r.ok()) show(r.data); },
//       [](int64_t received, int64_t expected) { ... });
//   cache.cancel(token);                         // that caller hears nothing
//   cache.clearDisk();                           // the settings screen
//
// - Keyed by the address exactly as given. Only a 200 answer with a body is
//   kept; anything else is a failure and nothing is stored.
// - Loads of one address that overlap share one request; each caller gets
//   its own completion.
// - Completion and progress run on the main run loop, also for an answer from
//   the cache (at the loop's next turn, never inside load()).
// - Which image a reused view finally shows is the view's business: it keeps
//   the token of its latest load and cancels the earlier one.
//
// Threads: main thread, except cachedPath() and diskSize() (any thread).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpResponse.h"

namespace base {
class AppContext;
}

namespace net {

class HttpRequest;

class ImageCache {
 public:
  struct Result {
    std::string url;
    std::string path;        // the cached file ("" on failure)
    std::string data;        // its bytes ("" on failure)
    bool fromCache = false;  // answered without a request
    int status = 0;          // HTTP status when a request was made
    HttpError error;         // transport error, when the request failed
    bool ok() const { return !path.empty(); }
  };
  using Completion = std::function<void(const Result&)>;
  using Progress = std::function<void(int64_t received, int64_t expected)>;
  using Token = uint64_t;

  explicit ImageCache(base::AppContext& context);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  static ImageCache& shared();

  // "<home>/Library/Caches/images".
  std::string directory() const;
  // The cached file of the address, when there is one.
  std::optional<std::string> cachedPath(const std::string& url) const;

  // Answers the image of the address: from the cache when there, else
  // fetched. Returns a token for cancel() (never 0).
  Token load(const std::string& url, Completion completion, Progress progress = {});
  // The load of that token calls back no more; the request stops when no
  // other load waits for it.
  void cancel(Token token);

  // Removes every cached image (loads under way go on, and store their answer).
  void clearDisk();
  // Bytes the cache folder holds.
  int64_t diskSize() const;

 private:
  struct Waiter {
    Token token;
    Completion completion;
    Progress progress;
  };
  struct Fetch {
    std::shared_ptr<HttpRequest> request;
    std::vector<Waiter> waiters;
  };
  std::string fileFor(const std::string& url) const;
  void finish(const std::string& url, Result result);

  base::AppContext& context_;
  std::map<std::string, Fetch> fetches_;
  std::map<Token, Completion> immediate_;  // answers from the cache, not yet delivered
  Token nextToken_ = 1;
  std::shared_ptr<bool> alive_;
};

}  // namespace net
