#pragma once
// What one POST or image upload of the request layer (HttpManager) sends.
//
//   PostModel post;                         // a plain form POST
//   post.urlStr = base + "/device/comment!send.do";
//   post.params["content"] = text;
//
//   auto upload = PostModel::initWithType(2);   // images under "image0", "image1", ...
//   upload->setImageArray(images);              // JPEG files under "upload/"
//   HttpManager::sharedManager().doUploadImage(*upload, ...);
//
// Image files are written below the signed-in user's folder, in a folder of
// the model's own under "upload/" (uploadFolder), so two uploads in flight
// never share a file; the request layer removes that folder once the upload
// has ended. The multipart file names stay "image0.jpg", "image1.jpg", ...

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

class PostModel {
 public:
  static constexpr double kJpegQuality = 0.1;

  // A plain form POST: no imageDict.
  PostModel() = default;
  // An upload of image layout `type`: 0 one image under "image", 1 one image
  // under "image0", 2 any number under "image%d" from 0. imageDict empty.
  static std::shared_ptr<PostModel> initWithType(int64_t type);

  // Writes the images as JPEG files (quality 0.1) into uploadFolder (made
  // on first use) and enters each written file in imageDict by the layout
  // of `type`. An image whose file cannot be written gets no entry; any
  // other type does nothing.
  void setImageArray(const std::vector<std::shared_ptr<ui::Image>>& images);

  bool flag = false;  // show the spinner during a form POST
  int64_t type = 0;
  std::string urlStr;
  std::map<std::string, std::string> params;  // form fields
  // File fields of an upload: field name -> absolute path of a JPEG file.
  // nullopt for a plain form POST.
  std::optional<std::map<std::string, std::string>> imageDict;
  // The absolute folder of this model's image files; empty until written.
  std::string uploadFolder;
};
