#pragma once
// A web page: it fetches the page through the HTTP client (or reads a file
// address) and tells its delegate: shouldStart (for the page and for each
// frame inside it), didStart, didFinish or didFail. Nothing is rendered and
// no script runs; the page's title and links (with their texts) are read
// with the HTML parser, so a person (or a test) can follow them.
//
// Navigation: a history of pages; goBack asks shouldStart again for the page
// it returns to. Cache policies: "return cache data, don't load" answers from
// URLCache or fails; "return cache data else load" prefers the cache; the
// others load (and store what they get).
//
// A load started while another is under way cuts the earlier one, which
// then fails with "cancelled". A server redirect is followed only after the
// delegate was asked about its address (shouldStart, navigation type
// Other); a refused one fails the load. A page asked for as resendable
// (URLRequest::resendable) stays so through its redirects, back, forward
// and reload; a link followed inside a page goes out once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/URLRequest.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace net {
class HttpRequest;
}

namespace ui {

class ScrollView;
class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate : public Delegate {
 public:
  virtual bool shouldStartLoadWithRequest(WebView& webView, const URLRequest& request,
                                          WebViewNavigationType navigationType) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView& webView) {}
  virtual void webViewDidFinishLoad(WebView& webView) {}
  virtual void didFailLoadWithError(WebView& webView, const std::string& error) {}
  // The navigation-policy question of the newer kind of web view; a link
  // that names no frame (targetFrameMissing) loads in this view when allowed.
  virtual bool decidePolicyForNavigation(WebView& webView, const URLRequest& request,
                                         WebViewNavigationType navigationType, bool targetFrameMissing) {
    return true;
  }
};

class WebView : public View {
 public:
  explicit WebView(Rect frame = {});
  ~WebView() override;

  Weak<WebViewDelegate> delegate;
  bool scalesPageToFit = false;
  ScrollView& scrollView() { return *scroll_; }

  void loadRequest(const URLRequest& request);
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void reload();
  void stopLoading();
  bool isLoading() const { return loading_; }
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const { return index_ + 1 < static_cast<long>(history_.size()); }
  void goBack();
  void goForward();

  // The request of the page shown (or loading), if any.
  std::optional<URLRequest> request() const;
  // The address of the page on show: the one that loaded last ("" before
  // any). A load that fails leaves that page on show while request()
  // names the failed one.
  const std::string& shownURL() const { return shown_; }
  const std::string& title() const { return title_; }
  const std::string& pageText() const { return html_; }
  // What a person reads on the page, a line per paragraph, heading, list
  // item, cell or line break (scripts and styles left out).
  const std::vector<std::string>& lines() const { return lines_; }
  // The screen description shows this many lines of it (then how many more).
  static constexpr size_t kLinesShown = 20;
  // Absolute addresses of the page's links, in page order, and the text a
  // person reads on each (same order).
  const std::vector<std::string>& links() const { return links_; }
  const std::vector<std::string>& linkTexts() const { return linkTexts_; }
  // The screen description lists this many links (then how many more).
  static constexpr size_t kLinksShown = 20;
  // A person follows a link of the page (any address may be given).
  void clickLink(const std::string& url, bool targetFrameMissing = false);
  // A person taps the page's link `index` (a link with target="_blank" names
  // no frame). False when the page has no such link or is still loading.
  bool followLink(size_t index);
  // The load that failed last reached the server and may have been acted
  // on there, its answer lost (a link followed that submits a form, an
  // exam): not a plain read, and not refused before it reached it. False
  // once a load has finished since.
  bool lastFailureMayHaveActed() const { return failureMayHaveActed_; }
  // No script runs here: answers "" and records the script.
  std::string stringByEvaluatingJavaScript(const std::string& script);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

  void layoutSubviews() override;
  void describe(DescribeContext& context) const override;

 private:
  static constexpr long kPushHistory = -1;
  static constexpr long kKeepHistory = -2;
  void navigate(const URLRequest& request, WebViewNavigationType type, long historyIndex, bool targetFrameMissing = false);
  void startFetch(const URLRequest& request);
  // A redirect answer of the load of `from`: the delegate is asked about
  // `to` as about a new load; refused (or past the limit) the load fails.
  void redirect(const URLRequest& from, const std::string& to);
  void finishWith(const std::string& url, const std::string& body);
  void failWith(const std::string& error, bool mayHaveActed = false);
  void cancelFetch(bool report);

  std::shared_ptr<ScrollView> scroll_;
  std::vector<URLRequest> history_;
  long index_ = -1;
  std::optional<URLRequest> current_;
  bool loading_ = false;
  std::shared_ptr<net::HttpRequest> fetch_;
  uint64_t generation_ = 0;
  int redirects_ = 0;
  bool failureMayHaveActed_ = false;
  std::string shown_;
  std::string notLoaded_;  // the address whose load failed since, if any
  std::string html_;
  std::string title_;
  std::vector<std::string> lines_;
  std::vector<std::string> links_;
  std::vector<std::string> linkTexts_;
  std::vector<bool> linksOpenNewWindow_;
  std::vector<std::string> scripts_;
};

}  // namespace ui
