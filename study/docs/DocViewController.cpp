/*
 * Builds the document page's web view below the 64-point bar and loads either a remote address or
 * a file of the resource folder, each passing allowed() first. The same check runs again on every
 * navigation through decidePolicyForNavigation, so links inside a page are held to the rule of the
 * first load. On systems before 9.0 a local file is copied into the temporary www folder and
 * loaded from there. allowed() accepts that folder as well, so the copy location and the check
 * must change together.
 */
#include "study/docs/DocViewController.h"

#include <cstdlib>

#include "core/store/FileManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/net/UrlParts.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "shell/BaseViewController.h"

namespace {

std::string wwwFolder() { return base::files::join(base::AppContext::current().tmpDirectory(), "www"); }

// atof reads only the leading number, so "8.4.1" gives 8.4; a version string that does not start
// with a number gives 0 and counts as before 9.
bool beforeNine() { return std::atof(ui::Device::current().systemVersion.c_str()) < 9.0; }

// Inside `folder` by a path of plain names.
bool inside(const std::string& path, const std::string& folder) {
  // The trailing slash keeps a sibling such as "resource2/x" out. An empty folder would make the
  // prefix "/" and match any absolute path, hence the first test.
  return !folder.empty() && base::strings::startsWith(path, folder + "/") &&
         base::files::isSafeRelativePath(path.substr(folder.size() + 1));
}

}  // namespace

void DocViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  automaticallyAdjustsScrollViewInsets = false;
  const ui::Rect bounds = view()->bounds();
  // Automatic inset adjustment is off, so the web view is placed 64 points down by hand to clear
  // the navigation bar.
  webView1 = std::make_shared<ui::WebView>(ui::Rect{0, 64, bounds.width(), bounds.height() - 64});
  webView1->name = "webView";
  webView1->scrollView().setBackgroundColor(ui::Color::whiteColor());
  webView1->delegate = this;
  view()->addSubview(webView1);

  if (titleName == kRemoteTitle) {
    setTitle(titleName);
    ui::URLRequest document(fileName);
    document.resendable = true;  // a document is only read
    if (allowed(fileName)) webView1->loadRequest(document);
    else base::log::line("document refused: " + fileName);
  } else {
    setTitle(ui::Bundle::main().localizedString(isRules ? "StudentNotice" : "Infomation"));
    const std::string root = FileManager::sharedManager().QoDownloadPath();
    // Only a plain name is joined under resource/, so a name carrying folders is refused before
    // any path is built.
    if (!root.empty() && base::files::isSafeComponent(fileName)) {
      const std::string address = base::files::fileAddressOf(base::files::join(root, "resource/" + fileName));
      if (!beforeNine()) {
        webView1->loadRequest(ui::URLRequest(address));
      } else if (auto copy = fileURLForBuggyWKWebView8(address)) {
        webView1->loadRequest(ui::URLRequest(*copy));
      }
    } else {
      base::log::line("document refused: " + fileName);
    }
  }
  view()->setBackgroundColor(ui::Color::whiteColor());
  setGoBackButton(*this, &DocViewController::goBack);
}

std::optional<std::string> DocViewController::fileURLForBuggyWKWebView8(const std::string& fileURL) {
  auto path = base::files::pathOfFileAddress(fileURL);
  // This returns nullopt for an address that is not a file address or for a file that is not
  // there.
  if (!path || !base::files::isFile(*path)) return std::nullopt;
  const std::string folder = wwwFolder();
  base::files::createDirectories(folder);
  // Copies lie flat in www under their last component, so two documents of the same name share one
  // copy; the earlier copy is removed before copying.
  const std::string copy = base::files::join(folder, base::files::lastComponent(*path));
  base::files::removeAll(copy);
  if (!base::files::copyFile(*path, copy)) return std::nullopt;
  return base::files::fileAddressOf(copy);
}

void DocViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

bool DocViewController::allowed(const std::string& address) const {
  if (auto path = base::files::pathOfFileAddress(address)) {
    const std::string root = FileManager::sharedManager().QoDownloadPath();
    // A file address passes only inside resource (and only when there is a user folder) or among
    // the www copies. Any other address must be a web address on the base address's host.
    return (!root.empty() && inside(*path, base::files::join(root, "resource"))) || inside(*path, wwwFolder());
  }
  return net::isWebAddressOnHostOf(address, base::AppContext::current().settings().baseUrl());
}

bool DocViewController::decidePolicyForNavigation(ui::WebView&, const ui::URLRequest& request,
                                                  ui::WebViewNavigationType, bool) {
  // Allowed, a link meant for a new window opens in this page.
  if (allowed(request.url)) return true;
  // A refused navigation is logged and cancelled, and the page keeps what it already shows.
  base::log::line("document refused: " + request.url);
  return false;
}
