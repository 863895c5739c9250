#pragma once
// A document page under a navigation bar with a back button (scene
// "DocViewController"): either a web page given by its address (the home
// page's web banners, title "推荐") or a document of the user's resource
// folder (the class rules with isRules, titled "学员须知"; others
// "资讯").
//
//   auto doc = std::make_shared<DocViewController>();
//   doc->setFileName(url);
//   doc->setTitleName(DocViewController::kRemoteTitle);
//   navigation->pushViewController(doc, true);
//
// Only pages of the academy itself open: an http or https address on the
// host of the base address, or a file of the resource folder by a plain
// name; anything else leaves the page white. A link that opens a new window
// opens here; links away from the academy do not open. On systems before
// 9.0 a local document is shown from a copy in the temporary "www" folder.
//
// THREADS: main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class DocViewController : public ui::ViewController, public ui::WebViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "DocViewController";
  static constexpr const char* kRemoteTitle = "推荐";

  std::shared_ptr<ui::WebView> webView1;
  std::string fileName;
  std::string titleName;
  bool isRules = false;

  void setFileName(const std::string& name) { fileName = name; }
  void setTitleName(const std::string& title) { titleName = title; }
  void setIsRules(bool rules) { isRules = rules; }

  void viewDidLoad() override;
  void goBack();
  // The copy in "<tmp>/www" of a reachable local file (replacing an earlier
  // one of the same name); nullopt when there is nothing to copy.
  std::optional<std::string> fileURLForBuggyWKWebView8(const std::string& fileURL);

  bool decidePolicyForNavigation(ui::WebView& webView, const ui::URLRequest& request,
                                 ui::WebViewNavigationType navigationType, bool targetFrameMissing) override;

 private:
  // An address this page may show: the academy's own web pages, or the
  // resource folder's files (and their "www" copies).
  bool allowed(const std::string& address) const;
};
