#include "platform/net/ImageCache.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Origin.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace net {

namespace {

// Two independent 64-bit FNV-1a hashes of the address: a 32-digit file name
// that any address maps to and that needs no escaping.
std::string keyOf(const std::string& url) {
  uint64_t a = 0xcbf29ce484222325ull;
  uint64_t b = 0x84222325cbf29ce4ull;
  for (unsigned char c : url) {
    a = (a ^ c) * 0x100000001b3ull;
    b = (b ^ c) * 0x100000001b3ull;
    b ^= b >> 29;
  }
  return base::strings::format("%016llx%016llx", static_cast<unsigned long long>(a),
                               static_cast<unsigned long long>(b));
}

}  // namespace

ImageCache::ImageCache(base::AppContext& context) : context_(context), alive_(std::make_shared<bool>(true)) {
  context.single<HttpClient>();  // made first, so it outlives this cache
}

ImageCache::~ImageCache() {
  *alive_ = false;
  for (auto& [url, fetch] : fetches_) {
    if (fetch.request) fetch.request->cancel();
  }
}

ImageCache& ImageCache::shared() { return base::AppContext::current().single<ImageCache>(); }

std::string ImageCache::directory() const {
  return base::files::join(base::files::join(context_.libraryDirectory(), "Caches"), "images");
}

std::string ImageCache::fileFor(const std::string& url) const { return base::files::join(directory(), keyOf(url)); }

std::optional<std::string> ImageCache::cachedPath(const std::string& url) const {
  if (url.empty()) return std::nullopt;
  std::string path = fileFor(url);
  if (base::files::fileSize(path) > 0) return path;
  return std::nullopt;
}

ImageCache::Token ImageCache::load(const std::string& url, Completion completion, Progress progress) {
  Token token = nextToken_++;
  auto alive = alive_;

  if (auto path = cachedPath(url)) {
    Result r;
    r.url = url;
    r.path = *path;
    r.fromCache = true;
    r.data = base::files::readFile(*path).value_or("");
    if (r.data.empty()) r.path.clear();
    immediate_[token] = std::move(completion);
    context_.mainLoop().post([this, alive, token, r = std::move(r)] {
      if (!*alive) return;
      auto it = immediate_.find(token);
      if (it == immediate_.end()) return;  // cancelled
      Completion done = std::move(it->second);
      immediate_.erase(it);
      if (done) done(r);
    });
    return token;
  }

  Fetch& fetch = fetches_[url];
  fetch.waiters.push_back(Waiter{token, std::move(completion), std::move(progress)});
  if (fetch.request) return token;  // already on its way

  base::files::createDirectories(directory());
  auto request = std::make_shared<HttpRequest>(url);
  request->destinationPath = fileFor(url);
  request->resendable = true;  // a picture is only read
  request->onDownloadProgress = [this, alive, url](const TransferProgress& p) {
    if (!*alive) return;
    auto it = fetches_.find(url);
    if (it == fetches_.end()) return;
    auto waiters = it->second.waiters;  // a progress handler may cancel
    for (auto& w : waiters) {
      if (w.progress) w.progress(p.done, p.total);
    }
  };
  auto ended = [this, alive, url](HttpRequest& r) {
    if (!*alive) return;
    Result result;
    result.url = url;
    result.status = r.response.status;
    result.error = r.response.error;
    if (!r.response.failed() && r.response.status == 200) {
      std::string path = fileFor(url);
      result.data = base::files::readFile(path).value_or("");
      if (!result.data.empty()) {
        result.path = path;
      } else {
        base::files::removeAll(path);  // an empty answer is no image
      }
    } else if (!r.response.failed()) {
      // Another status: whatever a redirect chain left is not kept.
      base::files::removeAll(fileFor(url));
    }
    finish(url, std::move(result));
  };
  request->onFinished = ended;
  request->onFailed = ended;
  fetch.request = request;
  // A picture is no answer of the screen's work: it fills in when it comes,
  // and a slow picture host holds up none of the screen's own steps. (The
  // terminal waits for the pictures on show by themselves, through the
  // image views still loading: Automation::loadingPictures.)
  base::OriginScope noOrigin(nullptr);
  context_.single<HttpClient>().start(request);
  return token;
}

void ImageCache::finish(const std::string& url, Result result) {
  auto it = fetches_.find(url);
  if (it == fetches_.end()) return;
  std::vector<Waiter> waiters = std::move(it->second.waiters);
  fetches_.erase(it);
  if (!result.ok()) {
    std::string why = result.error.isError() ? result.error.describe() : "status " + std::to_string(result.status);
    base::log::format("image load failed: %s (%s)", url.c_str(), why.c_str());
  }
  for (auto& w : waiters) {
    if (w.completion) w.completion(result);
  }
}

void ImageCache::cancel(Token token) {
  if (immediate_.erase(token) > 0) return;
  for (auto it = fetches_.begin(); it != fetches_.end(); ++it) {
    auto& waiters = it->second.waiters;
    auto w = std::find_if(waiters.begin(), waiters.end(), [&](const Waiter& x) { return x.token == token; });
    if (w == waiters.end()) continue;
    waiters.erase(w);
    if (waiters.empty()) {
      if (it->second.request) it->second.request->cancel();
      fetches_.erase(it);
    }
    return;
  }
}

void ImageCache::clearDisk() {
  base::files::removeAll(directory());
}

int64_t ImageCache::diskSize() const { return base::files::directorySize(directory()); }

}  // namespace net
