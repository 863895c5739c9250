/*
 * Drives the named-document screen in three steps. loadJsonData asks the server which file the
 * document currently is, fetchDocument reuses the held copy or downloads it, and reloadData loads
 * a file of the user's file folder into the web view. Each asynchronous answer reaches the screen
 * through a weak pointer, so a screen already popped is left alone. The user default
 * "filename_<type>" ties the steps together: it names the file last held, and every failure falls
 * back to it.
 */
#include "study/docs/FileViewController.h"

#include <any>

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/JsonList.h"
#include "core/store/FileManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/net/UrlParts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

void FileViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  automaticallyAdjustsScrollViewInsets = false;
  view()->setBackgroundColor(ui::Color::whiteColor());
  setGoBackButton(*this, &FileViewController::goBack);
  const ui::Rect bounds = view()->bounds();
  webView = std::make_shared<ui::WebView>(ui::Rect{0, 64, bounds.width(), bounds.height() - 64});
  webView->name = "webView";
  webView->scrollView().setBackgroundColor(ui::Color::whiteColor());
  webView->scalesPageToFit = true;
  webView->delegate = this;
  view()->addSubview(webView);
  if (address.empty())
    loadJsonData();
  else
    fetchDocument(address);
}

void FileViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

std::string FileViewController::storedName() const {
  // value_or gives an empty name when this type has never stored one.
  return base::UserDefaults::standard().getString("filename_" + std::to_string(type)).value_or("");
}

std::string FileViewController::fileFolder() const {
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  // An empty result means there is no user folder; reloadData and shouldStartLoadWithRequest both
  // treat that as nothing to show.
  return root.empty() ? "" : base::files::join(root, "file");
}

void FileViewController::loadJsonData() {
  const std::string base = base::AppContext::current().settings().baseUrl();
  // The name is encoded as a query value, so a space or "&" in it cannot break the query.
  const std::string url = base + "/device/pdf.do?name=" + base::strings::encodeQueryValue(name);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, "file_" + std::to_string(type) + ".json", true, jsontype::kDocument,
      [weak, base](const std::optional<JsonList>& list) {
        auto self = ui::lockAs<FileViewController>(weak);
        if (!self) return;
        // Only the answer list's first element is read, and only when it holds JSON; any_cast on a
        // pointer yields nullptr for another type instead of throwing.
        const nlohmann::json* answer = list && !list->empty() ? std::any_cast<nlohmann::json>(&list->front()) : nullptr;
        // Without an answer, or one that names no file (its "url" missing or
        // null), there is no file to ask for: the one held shows.
        const std::string address = answer ? modelfields::textField(*answer, "url") : std::string();
        if (address.empty()) {
          self->reloadData(self->storedName());
          return;
        }
        // At the next turn, once the list's spinner is down: the fetch's
        // own progress overlay then shows.
        dispatch::main([weak, url = base + address] {
          if (auto again = ui::lockAs<FileViewController>(weak)) again->fetchDocument(url);
        });
      });
}

void FileViewController::fetchDocument(const std::string& fileAddress) {
  std::string fileName = fileAddress.substr(0, fileAddress.find_first_of("?#"));
  fileName = base::files::lastComponent(fileName);
  const std::string stored = storedName();
  // A held file is reused only when the stored name matches and the file still exists; a deleted
  // file is fetched again.
  if (fileName == stored && base::files::isFile(base::files::join(fileFolder(), stored))) {
    reloadData(stored);
    return;
  }
  // Only a document of the academy's own host is fetched.
  const std::string base = base::AppContext::current().settings().baseUrl();
  if (!net::isWebAddressOnHostOf(fileAddress, base)) {
    base::log::line("document refused: " + fileAddress);
    reloadData(stored);
    return;
  }
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // On success the fetched name is shown. On failure the stored name is read again when the
  // callback runs, so the page shows whatever file is held at that moment.
  DataManager::sharedManager().downloadFile(fileAddress, type, [weak, fileName](bool ok) {
    auto self = ui::lockAs<FileViewController>(weak);
    if (self) self->reloadData(ok ? fileName : self->storedName());
  });
}

void FileViewController::reloadData(const std::string& fileName) {
  const std::string folder = fileFolder();
  // Each of these checks returns quietly, leaving whatever the web view showed before.
  if (folder.empty() || !base::files::isSafeComponent(fileName)) return;
  const std::string path = base::files::join(folder, fileName);
  if (!base::files::isFile(path)) return;
  webView->loadRequest(ui::URLRequest(base::files::fileAddressOf(path)));
}

bool FileViewController::shouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                    ui::WebViewNavigationType) {
  const std::string folder = fileFolder();
  auto path = base::files::pathOfFileAddress(request.url);
  // Only a plain name directly under the folder passes: "file/a.pdf" loads, while deeper paths and
  // web addresses are refused. This also stops links inside the document from leaving it.
  const bool inside = path && !folder.empty() && base::strings::startsWith(*path, folder + "/") &&
                      base::files::isSafeComponent(path->substr(folder.size() + 1));
  if (!inside) base::log::line("document refused: " + request.url);
  return inside;
}
