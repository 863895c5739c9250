#pragma once
// What one GET of the request layer (HttpManager) sends: the full address
// (the base address followed by the path and query) and whether the
// asynchronous GET shows the loading spinner while it runs.

#include <string>

class GetModel {
 public:
  GetModel() = default;
  explicit GetModel(std::string url) : urlStr(std::move(url)) {}

  std::string urlStr;
  bool flag = false;  // show the spinner during an asynchronous GET
};
