#pragma once
// A named document of the academy (the study handbook, a calendar): the
// screen asks the server for the document's current file ("pdf.do?name=",
// answer cached as "json/file_<type>.json"), fetches that file once per
// document type into the user's "file" folder (DataManager's named-document
// fetch, which keeps the name under the user default "filename_<type>") and
// shows the local copy.
//
//   auto page = std::make_shared<FileViewController>();
//   page->setName("handbook");
//   page->setType(1);
//   navigation->pushViewController(page, true);
//
// A document at a fixed address (the class rules) skips the lookup:
//   page->setAddress(address);   // with a type of its own
//
// A file already held under the answer's name is shown without a fetch
// when it is still there; otherwise it is fetched again. A failed fetch, no
// network, or no answer at all shows the file held before (the page stays
// white without one). Only files of the academy's host are fetched, and
// only the "file" folder's documents are shown.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/WebView.h"
#include "shell/BaseViewController.h"

class FileViewController : public BaseViewController, public ui::WebViewDelegate {
 public:
  std::shared_ptr<ui::WebView> webView;
  std::string name;
  int32_t type = 0;

  void setName(const std::string& documentName) { name = documentName; }
  void setType(int32_t documentType) { type = documentType; }
  // A fixed address of the document: no lookup by name.
  std::string address;
  void setAddress(const std::string& documentAddress) { address = documentAddress; }

  void viewDidLoad() override;
  void goBack();
  // The lookup, then the file.
  void loadJsonData();
  // The file at `fileAddress`: the copy held when it is there, else fetched.
  void fetchDocument(const std::string& fileAddress);
  // Shows "file/<name>" of the user folder (nothing for a name that is not
  // a plain name or a file that is not there).
  void reloadData(const std::string& fileName);

  bool shouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                  ui::WebViewNavigationType navigationType) override;

 private:
  std::string storedName() const;
  std::string fileFolder() const;
};
