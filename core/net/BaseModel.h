#pragma once
// The base of the small list loaders (UserModel, NoticeModel): it carries
// only the request address.

#include <memory>
#include <string>

class BaseModel {
 public:
  BaseModel() = default;
  explicit BaseModel(std::string url) : urlStr(std::move(url)) {}
  virtual ~BaseModel() = default;

  // Stores the address.
  void initWithURLStr(const std::string& url) { urlStr = url; }

  std::string urlStr;  // the full request address
};
