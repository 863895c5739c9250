// Demo handler of the pictures the demo data names below "<base>/upload/":
// banners, course logos, avatars and subject pictures. Each name found in a
// JSON file of the data folder ("/upload/logo/1002_2.jpg") is answered with
// the one picture of its kind, data/upload/<kind>.jpg; any other name is not
// found (404). The class album below "<base>/upload/photo/" has a handler of
// its own (DeviceCommunity.cpp).

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>

#include "DemoHandlers.h"
#include "SampleServer.h"
#include "platform/base/Files.h"

namespace sample {

namespace {

using json = nlohmann::json;

// The folders below "/upload/" served from one picture each.
const std::set<std::string>& pictureKinds() {
  static const std::set<std::string> kinds = {"banner", "logo", "avatar", "subject"};
  return kinds;
}

// Every text of `value` that names a picture of one of those folders.
void collectNames(const json& value, std::set<std::string>& names) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.rfind("/upload/", 0) != 0) return;
    const size_t slash = text.find('/', 8);
    if (slash != std::string::npos && pictureKinds().count(text.substr(8, slash - 8))) names.insert(text);
  } else if (value.is_structured()) {
    for (const json& item : value) collectNames(item, names);
  }
}

}  // namespace

void installPictureHandlers(Server& server) {
  auto names = std::make_shared<std::set<std::string>>();
  for (const std::string& file : base::files::listDirectory(server.dataDir())) {
    if (file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0) continue;
    const auto text = base::files::readFile(base::files::join(server.dataDir(), file));
    collectNames(json::parse(text.value_or(""), nullptr, false), *names);
  }
  const std::string base = server.basePath();
  const std::string folder = base::files::join(server.dataDir(), "upload");
  server.handlePath(base + "/upload/", [names, base, folder](const RecordedRequest& r) {
    const std::string name = r.path.substr(base.size());
    if (!names->count(name)) return textResponse("not found", 404);
    const std::string kind = name.substr(8, name.find('/', 8) - 8);
    auto bytes = base::files::readFile(base::files::join(folder, kind + ".jpg"));
    if (!bytes) return textResponse("not found", 404);
    Response picture;
    picture.contentType = "image/jpeg";
    picture.body = std::move(*bytes);
    return picture;
  });
}

}  // namespace sample
