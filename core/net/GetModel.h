#pragma once
// What one GET of the request layer (HttpManager) sends: the full address
// (the base address followed by the path and query), whether the
// asynchronous GET shows the loading spinner while it runs, and whether it
// is a plain read that may be sent again (net::HttpRequest::resendable).
// The device interface acts on GETs as well ("clazz!sign", "photo!zan"):
// such a GET keeps the default and goes out once.

#include <string>

class GetModel {
 public:
  GetModel() = default;
  explicit GetModel(std::string url) : urlStr(std::move(url)) {}
  // A GET that only reads (a list, a page, the server's time).
  static GetModel plainRead(std::string url) {
    GetModel model(std::move(url));
    model.resendable = true;
    return model;
  }

  std::string urlStr;
  bool flag = false;        // show the spinner during an asynchronous GET
  bool resendable = false;  // a plain read: may go again over a new connection
};
