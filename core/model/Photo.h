#pragma once
// A class album photo (server answers and rows of the "photo" table).
//
// Thumbnail rule: with a non-empty url, sfilename is "s_" + filename and surl
// is the url's part before its last "/", then "/", then sfilename: the
// thumbnail lies beside the photo. A url without any "/" gives surl equal to
// sfilename (the thumbnail in the same place as the photo).

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Photo {
 public:
  Photo() = default;
  // Keys: "id", "user_id", "realname", "title", "zan_count", "zan", "url",
  // "create_time"; filename, surl and sfilename follow from url.
  static std::shared_ptr<Photo> initWithDictionary(const nlohmann::json& dict);

  // sfilename and surl from url and filename by the rule above (both left
  // as they are when url is empty). Readers of "photo" rows set filename
  // from "file_name" and call this.
  void setThumbnail();

  int64_t ID = 0;  // the server's photo id
  int64_t userID = 0;
  std::string realname;
  std::string title;
  int32_t zanCount = 0;   // thumbs-up count
  int32_t zan = 0;        // 1 when the user gave a thumbs-up
  std::string url;        // path below the base address
  std::string createTime;
  std::string filename;
  std::string surl;
  std::string sfilename;
};
