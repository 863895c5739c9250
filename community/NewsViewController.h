#pragma once
// The news page, scene "NewsView": one page of the academy's portal in a web
// view (news lists, ranking, help, the detail page of an urgent notice). Its
// opener sets `url` and the title before pushing it. While a portal detail
// page is shown, back walks the web view's history (from a news item back to
// its list); otherwise back leaves the page.
//
// THREADS: main thread.

#include <memory>
#include <string>

#include "core/util/ShowManager.h"
#include "platform/ui/WebView.h"
#include "shell/BaseViewController.h"

class NewsViewController : public BaseViewController, public ui::WebViewDelegate {
 public:
  static constexpr const char* kLoadingText = "加载中,请稍后...";
  static constexpr const char* kDetailPage = "info!mobileDetail.action";

  // The page to show; set before the page loads.
  std::string url;
  void setUrl(const std::string& address) { url = address; }

  std::shared_ptr<ui::WebView> webView;
  // The last load started was a portal detail page.
  bool canGoBack = false;

  void viewDidLoad() override;
  // The back control.
  void goback();

  bool shouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                  ui::WebViewNavigationType navigationType) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;
  void didFailLoadWithError(ui::WebView& webView, const std::string& error) override;

 private:
  ShowManager::Ticket loading_ = ShowManager::kNoTicket;  // the first load's spinner
};
