/*
 * Shows the page at `url` in a web view below the bars, with a loading overlay that a finished or
 * failed load dismisses. shouldStartLoadWithRequest records, for each load started, whether it is
 * a portal detail page. goback reads that flag to choose between stepping back in the web view's
 * history and popping the page.
 */
#include "community/NewsViewController.h"

#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/URLRequest.h"

void NewsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  automaticallyAdjustsScrollViewInsets = false;

  // The back control of the page's layout.
  setGoBackButton(*this, &NewsViewController::goback, "goback")->accessibilityLabel = "返回";

  loading_ = ShowManager::sharedManager().showWithInfo(kLoadingText);
  const ui::Rect bounds = view()->bounds();
  // The web view starts 64 points down, below the bars, and takes the rest of the height.
  webView = std::make_shared<ui::WebView>(ui::Rect{0, 64, bounds.width(), bounds.height() - 64});
  webView->name = "webView";
  webView->scalesPageToFit = true;
  webView->delegate = this;
  view()->addSubview(webView);
  // Online the page is always fetched anew; offline only a cached copy shows.
  auto policy = UtilManager::sharedManager().isEnableNetWork()
                    ? ui::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData
                    : ui::URLRequestCachePolicy::ReturnCacheDataDontLoad;
  // The address is escaped before the request is made, so the opener can pass it unescaped.
  ui::URLRequest page(base::strings::escapeUrl(url), policy);
  page.resendable = true;  // a news page is only read
  webView->loadRequest(page);
}

void NewsViewController::goback() {
  // Both conditions are needed: the web view must have history, and the last load started must be
  // a detail page. On a list page, back leaves the page even if history exists.
  if (webView && webView->canGoBack() && canGoBack) {
    webView->goBack();
    return;
  }
  if (auto* nav = navigationController()) nav->popViewController(true);
}

bool NewsViewController::shouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                    ui::WebViewNavigationType) {
  base::log::line("url = " + request.url);
  // Each load started overwrites the flag, so it follows the last request only. A news item's
  // detail address sets it true; its list sets it false again.
  canGoBack = request.url.find(kDetailPage) != std::string::npos;
  // Every load is let through; the delegate only watches the addresses.
  return true;
}

void NewsViewController::webViewDidFinishLoad(ui::WebView&) { ShowManager::sharedManager().dismiss(loading_); }

void NewsViewController::didFailLoadWithError(ui::WebView&, const std::string&) {
  ShowManager::sharedManager().dismiss(loading_);
}
