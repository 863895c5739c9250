/*
 * Loads pages into a web view and reads them as text. loadRequest, clickLink, followLink, reload
 * and the back/forward moves all go through navigate, which lets the delegate veto, cancels any
 * load under way and updates the history; startFetch then reads a file address, a cached body or
 * an HTTP response. Every result is posted to the main run loop and dropped unless generation_
 * still matches, so only the newest load can reach finishWith, failWith or redirect. finishWith
 * parses the body with libxml2's HTML parser (or reads a PDF) into title, lines and links, which
 * describe prints; URLCache is a map shared through the application context and guarded by its
 * mutex.
 */
#include "platform/ui/WebView.h"

#include <libxml/HTMLparser.h>
#include <libxml/uri.h>

#include <algorithm>
#include <cctype>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/pdf/Document.h"
#include "platform/ui/Describe.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/URLCache.h"

namespace ui {

// --- URLCache

URLCache& URLCache::shared() { return base::AppContext::current().single<URLCache>(); }

// A later store for the same address replaces the earlier body.
void URLCache::store(const std::string& url, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_[url] = body;
}

// Hands back a copy of the body, or nullopt when the address was never stored or was removed.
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

// `ref` against the page's address, as a browser follows it.
std::string resolve(const std::string& base, const std::string& ref) {
  xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(ref.c_str()), reinterpret_cast<const xmlChar*>(base.c_str()));
  if (!built) return ref;
  std::string out(reinterpret_cast<const char*>(built));
  xmlFree(built);
  return out;
}

// Appends `text` to `out` with its white space run together; `space`
// carries a pending space from one piece of text to the next.
void appendRunTogether(std::string& out, bool& space, const xmlChar* text) {
  // A space is only recorded once out already has text, and it is only written before the next
  // non-space character. So leading and trailing white space never appear: "  a \n b " gives "a
  // b".
  for (const xmlChar* c = text; c && *c; ++c) {
    if (std::isspace(*c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(*c);
  }
}

// The text of an element with its white space run together.
std::string textOf(xmlNode* node) {
  // The content joins the text of every descendant; null content gives an empty string.
  xmlChar* raw = xmlNodeGetContent(node);
  if (!raw) return "";
  std::string out;
  bool space = false;
  appendRunTogether(out, space, raw);
  xmlFree(raw);
  return out;
}

std::optional<std::string> attribute(xmlNode* node, const char* name) {
  // An absent attribute gives nullopt, while one that is present but empty gives "", so callers
  // can tell the two apart.
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

// links, linkTexts and linksOpenNewWindow are filled together and share one index; frames has
// indexes of its own.
struct Page {
  std::string title;
  // What a person reads on the page: one line per paragraph, heading, list
  // item, cell or line break, white space run together.
  std::vector<std::string> lines;
  std::vector<std::string> links, linkTexts, frames;
  std::vector<bool> linksOpenNewWindow;  // target="_blank"
};

// Elements that start a line of their own.
bool isBlock(const std::string& name) {
  // Names are compared exactly, by a linear search over this list.
  static const char* const kBlocks[] = {"address", "article", "aside", "blockquote", "br", "caption", "dd", "div",
                                        "dl", "dt", "figcaption", "footer", "form", "h1", "h2", "h3", "h4", "h5",
                                        "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section",
                                        "table", "td", "th", "tr", "ul"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// The text a person reads below `root`, in lines (see Page::lines). Walked
// with a stack of its own: a page's nesting decides nothing here.
std::vector<std::string> readableLines(xmlNode* root) {
  std::vector<std::string> lines;
  std::string line;
  bool space = false;
  // Empty lines are never kept, so nested or adjacent blocks produce no blank lines.
  auto endLine = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
    space = false;
  };
  // (node, leaving): a block ends its line when the walk leaves it.
  std::vector<std::pair<xmlNode*, bool>> stack{{root, false}};
  // Each element is popped twice. On entry, its leaving marker is pushed first and its children
  // are pushed in reverse above it, so the first child is popped next. Example: <p>a<br>b</p> ends
  // the line "a" when entering br, adds "b", and ends "b" when leaving p, giving ["a","b"].
  while (!stack.empty()) {
    auto [n, leaving] = stack.back();
    stack.pop_back();
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      appendRunTogether(line, space, n->content);
      continue;
    }
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(n->name);
    // Skipped elements add no text and end no line, and their subtrees are never walked.
    if (name == "head" || name == "script" || name == "style" || name == "noscript" || name == "template") continue;
    const bool block = isBlock(name);
    if (leaving) {
      if (block) endLine();
      continue;
    }
    if (block) endLine();
    stack.push_back({n, true});
    std::vector<xmlNode*> children;
    for (xmlNode* c = n->children; c; c = c->next) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, false});
  }
  // Flushes text that no block closed, such as text directly under body.
  endLine();
  return lines;
}

// A PDF shows its pages: each page's text as one line, white space run
// together.
Page readPdf(const std::string& body) {
  Page page;
  auto texts = pdf::Document::pageTexts(body);
  // A body that does not open as a PDF still gives one line, so the view is never silently blank.
  if (!texts) {
    page.lines.push_back("(a PDF document that does not open)");
    return page;
  }
  const std::string count = std::to_string(texts->size());
  for (size_t k = 0; k < texts->size(); ++k) {
    std::string line;
    bool space = false;
    for (char c : (*texts)[k]) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        space = !line.empty();
        continue;
      }
      if (space) line += ' ';
      space = false;
      line += c;
    }
    // Example: for a three-page document whose second page is "  Hello\n world ", the line is
    // "page 2/3: Hello world". A PDF page has no title and no links.
    page.lines.push_back("page " + std::to_string(k + 1) + "/" + count + ": " + line);
  }
  return page;
}

// Reads the page with the HTML parser (network off, errors tolerated): its
// title, its text, its links with their texts, and its frames.
Page readPage(const std::string& url, const std::string& html) {
  // Detection uses only the first five bytes; a body shorter than that simply fails the
  // comparison.
  if (html.compare(0, 5, "%PDF-") == 0) return readPdf(html);
  Page page;
  // Without a declared character set the page is taken as UTF-8.
  std::string head = base::strings::toLower(html.substr(0, 4096));
  const char* encoding = head.find("charset") == std::string::npos ? "UTF-8" : nullptr;
  // NONET keeps the parser off the network, and RECOVER lets broken markup still build a tree.
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), url.c_str(), encoding,
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
  // A body that cannot be parsed gives an empty Page, so the view shows no title, no lines and no
  // links.
  if (!doc) return page;
  std::vector<xmlNode*> stack;
  if (xmlNode* root = xmlDocGetRootElement(doc)) {
    stack.push_back(root);
    page.lines = readableLines(root);
  }
  std::vector<xmlNode*> order;  // document order
  // A second walk collects the elements in pre-order (children are pushed reversed), so links keep
  // their order on the page.
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    if (n->type != XML_ELEMENT_NODE) continue;
    order.push_back(n);
    std::vector<xmlNode*> children;
    for (xmlNode* c = n->children; c; c = c->next) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  for (xmlNode* n : order) {
    const std::string name = reinterpret_cast<const char*>(n->name);
    // A title element whose text is empty leaves the title empty, and a later title element may
    // then fill it.
    if (name == "title" && page.title.empty()) {
      page.title = textOf(n);
    } else if (name == "a") {
      // Anchors without href are skipped entirely, which keeps the three link vectors the same
      // length.
      if (auto href = attribute(n, "href")) {
        page.links.push_back(resolve(url, *href));
        page.linkTexts.push_back(textOf(n));
        page.linksOpenNewWindow.push_back(attribute(n, "target").value_or("") == "_blank");
      }
    } else if (name == "iframe") {
      if (auto src = attribute(n, "src")) page.frames.push_back(resolve(url, *src));
    }
  }
  // Every value has already been copied into strings, so the tree can go.
  xmlFreeDoc(doc);
  return page;
}

}  // namespace

// --- WebView

WebView::WebView(Rect frame) : View(frame) {
  // The scroll view fills the bounds, and its frame is set again in layoutSubviews.
  scroll_ = std::make_shared<ScrollView>(bounds());
  scroll_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
  addSubview(scroll_);
}

WebView::~WebView() {
  // Queued callbacks also hold the view only weakly, so none run on it once it is gone.
  if (fetch_) fetch_->cancel();
}

void WebView::layoutSubviews() { scroll_->setFrame(bounds()); }

// The address asked for, which a redirect updates; it may differ from the page being shown.
std::optional<URLRequest> WebView::request() const { return current_; }

void WebView::loadRequest(const URLRequest& request) { navigate(request, WebViewNavigationType::Other, kPushHistory); }

void WebView::clickLink(const std::string& url, bool targetFrameMissing) {
  // A relative link is resolved against the current request; with no current request, url is used
  // as it stands.
  std::string absolute = current_ ? resolve(current_->url, url) : url;
  URLRequest r(absolute);
  navigate(r, WebViewNavigationType::LinkClicked, kPushHistory, targetFrameMissing);
}

bool WebView::followLink(size_t index) {
  // Refused while a load is under way and for indexes past the list; the flag comes from
  // target="_blank".
  if (loading_ || index >= links_.size()) return false;
  clickLink(links_[index], index < linksOpenNewWindow_.size() && linksOpenNewWindow_[index]);
  return true;
}

void WebView::reload() {
  // kKeepHistory leaves the history and its index as they are.
  if (current_) navigate(*current_, WebViewNavigationType::Reload, kKeepHistory);
}

void WebView::goBack() {
  if (!canGoBack()) return;
  // index_ only moves inside navigate, after the delegate has agreed.
  navigate(history_[static_cast<size_t>(index_ - 1)], WebViewNavigationType::BackForward, index_ - 1);
}

void WebView::goForward() {
  if (!canGoForward()) return;
  navigate(history_[static_cast<size_t>(index_ + 1)], WebViewNavigationType::BackForward, index_ + 1);
}

void WebView::navigate(const URLRequest& request, WebViewNavigationType type, long historyIndex,
                       bool targetFrameMissing) {
  // Held because a delegate call may drop the last other reference to this view.
  auto keep = sharedView();
  if (auto* d = delegate.get()) {
    // A veto from either call leaves everything untouched, including any load under way.
    if (!d->decidePolicyForNavigation(*this, request, type, targetFrameMissing)) return;
    if (!d->shouldStartLoadWithRequest(*this, request, type)) return;
  }
  // A load still under way is reported to the delegate as "cancelled" before the new one starts.
  cancelFetch(true);
  redirects_ = 0;
  if (historyIndex == kPushHistory) {
    // Pushing cuts off the forward entries: with history [A,B,C] at index 0, pushing D gives [A,D]
    // at index 1.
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
  // File and cache results are posted too, so the delegate always hears didStart before the finish
  // or failure.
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
  // File addresses skip the cache and redirects and are read straight from disk.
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
  // The cache is only read under these two policies; under any other policy the network is asked,
  // and the answer is still stored.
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
  req->resendable = request.resendable;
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
    // A 3xx without a usable Location header falls through and is shown (and cached) as a page.
    if (status >= 300 && status < 400 && location && !location->empty()) {
      self->redirect(request, resolve(url, *location));
      return;
    }
    self->redirects_ = 0;
    // The body is stored under the address asked for, while the response's own address, when it
    // has one, is the one shown.
    if (r.response.status >= 200 && r.response.status < 400) URLCache::shared().store(url, r.response.body);
    self->finishWith(r.response.url.empty() ? url : r.response.url, r.response.body);
  };
  req->onFailed = [weak, generation, resendable = request.resendable](net::HttpRequest& r) {
    auto v = weak.lock();
    if (!v) return;
    auto* self = static_cast<WebView*>(v.get());
    if (self->generation_ != generation) return;
    self->fetch_.reset();
    // The failure counts as possibly having acted when the request may not be resent and the error
    // says it may have reached the server.
    self->failWith(r.response.error.describe(), !resendable && r.response.error.mayHaveArrived());
  };
  // Kept so that cancelFetch and the destructor can cancel it.
  fetch_ = req;
  net::HttpClient::shared().start(req);
}

void WebView::redirect(const URLRequest& from, const std::string& to) {
  auto keep = sharedView();
  // Each hop counts, and one beyond kMaxRedirects fails the load.
  if (++redirects_ > net::HttpClient::kMaxRedirects) {
    redirects_ = 0;
    failWith("too many redirects");
    return;
  }
  // The copy keeps the timeout, cache policy and resendability of the first request.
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
  // The redirect replaces the current history entry rather than pushing one, so going back skips
  // the address that redirected.
  if (index_ >= 0 && index_ < static_cast<long>(history_.size())) history_[static_cast<size_t>(index_)] = next;
  startFetch(next);
}

void WebView::finishWith(const std::string& url, const std::string& body) {
  auto keep = sharedView();
  // The previous page's state is replaced as a whole; notLoaded_ is cleared because this page did
  // show.
  shown_ = url;
  notLoaded_.clear();
  html_ = body;
  Page page = readPage(url, body);
  title_ = page.title;
  lines_ = page.lines;
  links_ = page.links;
  linkTexts_ = page.linkTexts;
  linksOpenNewWindow_ = page.linksOpenNewWindow;
  // Frames of the page are asked about too (their content is not fetched).
  for (const auto& frame : page.frames) {
    // The delegate's answer is not used, since frames are never fetched.
    if (auto* d = delegate.get()) d->shouldStartLoadWithRequest(*this, URLRequest(frame), WebViewNavigationType::Other);
  }
  loading_ = false;
  failureMayHaveActed_ = false;
  if (auto* d = delegate.get()) d->webViewDidFinishLoad(*this);
}

void WebView::failWith(const std::string& error, bool mayHaveActed) {
  auto keep = sharedView();
  loading_ = false;
  failureMayHaveActed_ = mayHaveActed;
  // The old page's title, lines and links stay, and an address counts as not loaded only when some
  // page was shown before it.
  if (current_ && !shown_.empty()) notLoaded_ = current_->url;
  base::log::format("web view: the page did not load (%s)", error.c_str());
  if (auto* d = delegate.get()) d->didFailLoadWithError(*this, error);
}

void WebView::cancelFetch(bool report) {
  // Raising generation_ first turns any callback already queued for the old load into a no-op.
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

// Unlike navigate, stopping sends the delegate no failure.
void WebView::stopLoading() { cancelFetch(false); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  auto keep = sharedView();
  // An HTML string is not put in the history, and the delegate is not asked whether to load it.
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
  // Loading, the address asked for; else that of the page a person sees,
  // and beside it one that did not load since (its page never showed).
  const std::string at = loading_ || shown_.empty() ? (current_ ? current_->url : "") : shown_;
  s += !at.empty() ? " <" + at + ">" : std::string(" (empty)");
  if (!title_.empty()) s += " " + DescribeContext::quote(title_);
  if (loading_) s += " (loading)";
  else if (!notLoaded_.empty()) s += " (did not load <" + notLoaded_ + ">)";
  context.line(s);
  // Lines and links are left out while loading, and each list is cut at its limit with a count of
  // the rest.
  if (!lines_.empty() && !loading_) {
    context.indent();
    size_t shown = std::min<size_t>(lines_.size(), kLinesShown);
    for (size_t i = 0; i < shown; ++i) context.line("text " + DescribeContext::quote(lines_[i]));
    if (lines_.size() > shown) context.line("(" + std::to_string(lines_.size() - shown) + " more lines)");
    context.outdent();
  }
  if (!links_.empty() && !loading_) {
    context.indent();
    size_t shown = std::min<size_t>(links_.size(), kLinksShown);
    for (size_t i = 0; i < shown; ++i) {
      std::string text = i < linkTexts_.size() ? linkTexts_[i] : "";
      // The number printed is the index followLink takes.
      context.line("link " + std::to_string(i) + (text.empty() ? "" : " " + DescribeContext::quote(text)) + " <" +
                   links_[i] + ">");
    }
    if (links_.size() > shown) context.line("(" + std::to_string(links_.size() - shown) + " more links)");
    context.outdent();
  }
}

}  // namespace ui
