#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Describe.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/URLCache.h"

namespace ui {

// --- URLCache

URLCache& URLCache::shared() { return base::AppContext::current().single<URLCache>(); }

void URLCache::store(const std::string& url, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_[url] = body;
}

std::optional<std::string> URLCache::find(const std::string& url) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pages_.find(url);
  if (it == pages_.end()) return std::nullopt;
  return it->second;
}

void URLCache::removeCachedResponse(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_.erase(url);
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_.clear();
}

size_t URLCache::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pages_.size();
}

// --- page reading

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string decodeEntities(std::string s) {
  s = base::strings::replaceAll(s, "&lt;", "<");
  s = base::strings::replaceAll(s, "&gt;", ">");
  s = base::strings::replaceAll(s, "&quot;", "\"");
  s = base::strings::replaceAll(s, "&#39;", "'");
  s = base::strings::replaceAll(s, "&nbsp;", " ");
  return base::strings::replaceAll(s, "&amp;", "&");
}

// The value of attribute `name` in the tag text, or nullopt.
std::optional<std::string> attribute(const std::string& tag, const std::string& name) {
  std::string l = lower(tag);
  size_t pos = 0;
  while ((pos = l.find(name, pos)) != std::string::npos) {
    bool boundary = pos > 0 && (std::isspace(static_cast<unsigned char>(l[pos - 1])) != 0);
    size_t p = pos + name.size();
    while (p < l.size() && std::isspace(static_cast<unsigned char>(l[p]))) ++p;
    if (!boundary || p >= l.size() || l[p] != '=') {
      pos += name.size();
      continue;
    }
    ++p;
    while (p < l.size() && std::isspace(static_cast<unsigned char>(l[p]))) ++p;
    if (p >= l.size()) return std::nullopt;
    char q = tag[p];
    if (q == '"' || q == '\'') {
      size_t end = tag.find(q, p + 1);
      if (end == std::string::npos) return std::nullopt;
      return decodeEntities(tag.substr(p + 1, end - p - 1));
    }
    size_t end = p;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
    return decodeEntities(tag.substr(p, end - p));
  }
  return std::nullopt;
}

// Every opening tag named `name` (its text between "<" and ">").
std::vector<std::string> tags(const std::string& html, const std::string& name) {
  std::vector<std::string> out;
  std::string l = lower(html);
  std::string open = "<" + name;
  size_t pos = 0;
  while ((pos = l.find(open, pos)) != std::string::npos) {
    size_t after = pos + open.size();
    if (after < l.size() && !std::isspace(static_cast<unsigned char>(l[after])) && l[after] != '>') {
      pos = after;
      continue;
    }
    size_t end = l.find('>', after);
    if (end == std::string::npos) break;
    out.push_back(html.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  return out;
}

std::string resolve(const std::string& base, const std::string& ref) {
  if (ref.empty()) return base;
  auto colon = ref.find(':');
  auto slash = ref.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return ref;  // absolute
  auto schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return ref;
  size_t hostEnd = base.find('/', schemeEnd + 3);
  std::string origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
  if (base::strings::startsWith(ref, "//")) return base.substr(0, schemeEnd + 1) + ref;
  if (ref[0] == '/') return origin + ref;
  if (ref[0] == '#') return base.substr(0, base.find('#')) + ref;
  std::string dir = base.substr(0, base.find_first_of("?#"));
  auto last = dir.rfind('/');
  if (last == std::string::npos || last < schemeEnd + 3) return origin + "/" + ref;
  return dir.substr(0, last + 1) + ref;
}

}  // namespace

// --- WebView

WebView::WebView(Rect frame) : View(frame) {
  scroll_ = std::make_shared<ScrollView>(bounds());
  scroll_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
  addSubview(scroll_);
}

WebView::~WebView() {
  if (fetch_) fetch_->cancel();
}

void WebView::layoutSubviews() { scroll_->setFrame(bounds()); }

std::optional<URLRequest> WebView::request() const { return current_; }

void WebView::loadRequest(const URLRequest& request) { navigate(request, WebViewNavigationType::Other, kPushHistory); }

void WebView::clickLink(const std::string& url, bool targetFrameMissing) {
  std::string absolute = current_ ? resolve(current_->url, url) : url;
  URLRequest r(absolute);
  navigate(r, WebViewNavigationType::LinkClicked, kPushHistory, targetFrameMissing);
}

void WebView::reload() {
  if (current_) navigate(*current_, WebViewNavigationType::Reload, kKeepHistory);
}

void WebView::goBack() {
  if (!canGoBack()) return;
  navigate(history_[static_cast<size_t>(index_ - 1)], WebViewNavigationType::BackForward, index_ - 1);
}

void WebView::goForward() {
  if (!canGoForward()) return;
  navigate(history_[static_cast<size_t>(index_ + 1)], WebViewNavigationType::BackForward, index_ + 1);
}

void WebView::navigate(const URLRequest& request, WebViewNavigationType type, long historyIndex,
                       bool targetFrameMissing) {
  auto keep = sharedView();
  if (auto* d = delegate.get()) {
    if (!d->decidePolicyForNavigation(*this, request, type, targetFrameMissing)) return;
    if (!d->shouldStartLoadWithRequest(*this, request, type)) return;
  }
  cancelFetch(true);
  redirects_ = 0;
  if (historyIndex == kPushHistory) {
    if (index_ + 1 < static_cast<long>(history_.size())) history_.resize(static_cast<size_t>(index_ + 1));
    history_.push_back(request);
    index_ = static_cast<long>(history_.size()) - 1;
  } else if (historyIndex >= 0) {
    index_ = historyIndex;
  }
  current_ = request;
  loading_ = true;
  if (auto* d = delegate.get()) d->webViewDidStartLoad(*this);
  startFetch(request);
}

void WebView::startFetch(const URLRequest& request) {
  const uint64_t generation = ++generation_;
  std::weak_ptr<View> weak = sharedView();
  auto& loop = base::RunLoop::main();
  auto later = [&loop, weak, generation](std::function<void(WebView&)> fn) {
    loop.post([weak, generation, fn] {
      auto v = weak.lock();
      if (!v) return;
      auto* self = static_cast<WebView*>(v.get());
      if (self->generation_ != generation) return;
      fn(*self);
    });
  };
  const std::string url = request.url;
  if (auto path = base::files::pathOfFileAddress(url)) {
    auto body = base::files::readFile(*path);
    if (body) {
      later([url, b = *body](WebView& w) { w.finishWith(url, b); });
    } else {
      later([url](WebView& w) { w.failWith("file not found: " + url); });
    }
    return;
  }
  auto policy = request.cachePolicy;
  if (policy == URLRequestCachePolicy::ReturnCacheDataDontLoad || policy == URLRequestCachePolicy::ReturnCacheDataElseLoad) {
    if (auto cached = URLCache::shared().find(url)) {
      later([url, b = *cached](WebView& w) { w.finishWith(url, b); });
      return;
    }
    if (policy == URLRequestCachePolicy::ReturnCacheDataDontLoad) {
      later([](WebView& w) { w.failWith("the page is not in the cache and may not be loaded"); });
      return;
    }
  }
  auto req = std::make_shared<net::HttpRequest>(url);
  req->timeout = request.timeout;
  // Each hop of a redirect is a load the delegate is asked about, as a
  // link to that address would be.
  req->followRedirects = false;
  req->onFinished = [weak, generation, url, request](net::HttpRequest& r) {
    auto v = weak.lock();
    if (!v) return;
    auto* self = static_cast<WebView*>(v.get());
    if (self->generation_ != generation) return;
    self->fetch_.reset();
    const int status = r.response.status;
    auto location = r.response.header("location");
    if (status >= 300 && status < 400 && location && !location->empty()) {
      self->redirect(request, resolve(url, *location));
      return;
    }
    self->redirects_ = 0;
    if (r.response.status >= 200 && r.response.status < 400) URLCache::shared().store(url, r.response.body);
    self->finishWith(r.response.url.empty() ? url : r.response.url, r.response.body);
  };
  req->onFailed = [weak, generation](net::HttpRequest& r) {
    auto v = weak.lock();
    if (!v) return;
    auto* self = static_cast<WebView*>(v.get());
    if (self->generation_ != generation) return;
    self->fetch_.reset();
    self->failWith(r.response.error.describe());
  };
  fetch_ = req;
  net::HttpClient::shared().start(req);
}

void WebView::redirect(const URLRequest& from, const std::string& to) {
  auto keep = sharedView();
  if (++redirects_ > net::HttpClient::kMaxRedirects) {
    redirects_ = 0;
    failWith("too many redirects");
    return;
  }
  URLRequest next = from;
  next.url = to;
  if (auto* d = delegate.get()) {
    if (!d->decidePolicyForNavigation(*this, next, WebViewNavigationType::Other, false) ||
        !d->shouldStartLoadWithRequest(*this, next, WebViewNavigationType::Other)) {
      redirects_ = 0;
      failWith("the redirect to " + to + " was refused");
      return;
    }
  }
  current_ = next;
  if (index_ >= 0 && index_ < static_cast<long>(history_.size())) history_[static_cast<size_t>(index_)] = next;
  startFetch(next);
}

void WebView::finishWith(const std::string& url, const std::string& body) {
  auto keep = sharedView();
  html_ = body;
  title_.clear();
  links_.clear();
  std::string l = lower(body);
  if (auto t = l.find("<title"); t != std::string::npos) {
    auto start = l.find('>', t);
    auto end = l.find("</title", t);
    if (start != std::string::npos && end != std::string::npos && end > start) {
      title_ = base::strings::trim(decodeEntities(body.substr(start + 1, end - start - 1)));
    }
  }
  for (const auto& tag : tags(body, "a")) {
    if (auto href = attribute(tag, "href")) links_.push_back(resolve(url, *href));
  }
  // Frames of the page are asked about too (their content is not fetched).
  for (const auto& tag : tags(body, "iframe")) {
    if (auto src = attribute(tag, "src")) {
      if (auto* d = delegate.get()) d->shouldStartLoadWithRequest(*this, URLRequest(resolve(url, *src)), WebViewNavigationType::Other);
    }
  }
  loading_ = false;
  if (auto* d = delegate.get()) d->webViewDidFinishLoad(*this);
}

void WebView::failWith(const std::string& error) {
  auto keep = sharedView();
  loading_ = false;
  base::log::format("web view: the page did not load (%s)", error.c_str());
  if (auto* d = delegate.get()) d->didFailLoadWithError(*this, error);
}

void WebView::cancelFetch(bool report) {
  ++generation_;
  if (fetch_) {
    fetch_->cancel();
    fetch_.reset();
  }
  if (loading_) {
    loading_ = false;
    if (report) {
      if (auto* d = delegate.get()) d->didFailLoadWithError(*this, "cancelled");
    }
  }
}

void WebView::stopLoading() { cancelFetch(false); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  auto keep = sharedView();
  cancelFetch(true);
  current_ = URLRequest(baseURL);
  loading_ = true;
  if (auto* d = delegate.get()) d->webViewDidStartLoad(*this);
  const uint64_t generation = ++generation_;
  std::weak_ptr<View> weak = sharedView();
  base::RunLoop::main().post([weak, generation, html, baseURL] {
    auto v = weak.lock();
    if (!v) return;
    auto* self = static_cast<WebView*>(v.get());
    if (self->generation_ == generation) self->finishWith(baseURL, html);
  });
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
  scripts_.push_back(script);
  return "";
}

void WebView::describe(DescribeContext& context) const {
  std::string s = "web";
  if (!name.empty()) s += " @" + name;
  s += current_ ? " <" + current_->url + ">" : std::string(" (empty)");
  if (!title_.empty()) s += " " + DescribeContext::quote(title_);
  if (loading_) s += " (loading)";
  context.line(s);
  if (!links_.empty() && !loading_) {
    context.indent();
    size_t shown = std::min<size_t>(links_.size(), 10);
    for (size_t i = 0; i < shown; ++i) context.line("link " + links_[i]);
    if (links_.size() > shown) context.line("(" + std::to_string(links_.size() - shown) + " more links)");
    context.outdent();
  }
}

}  // namespace ui
