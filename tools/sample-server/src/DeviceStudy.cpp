// Demo handlers of study and offline: the named documents ("pdf"), from
// "documents.json". The call answers the current file of a document as an
// address below the base address:
//   {"status": 1, "name": "handbook", "url": "/course/doc/handbook-2024.pdf"}
// and {"status": 0} for a name it does not know.

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

#include "DemoHandlers.h"
#include "SampleServer.h"
#include "platform/base/Files.h"

namespace sample {

namespace {
using json = nlohmann::json;
}  // namespace

void installStudyHandlers(Server& server) {
  auto documents = std::make_shared<std::map<std::string, std::string>>();
  const auto text = base::files::readFile(base::files::join(server.dataDir(), "documents.json"));
  const json data = json::parse(text.value_or("{}"), nullptr, false);
  if (data.is_object() && data.contains("documents") && data["documents"].is_object())
    for (const auto& [name, url] : data["documents"].items())
      if (url.is_string()) (*documents)[name] = url.get<std::string>();

  server.handle("pdf", [documents](const RecordedRequest& r) {
    const std::string name = r.param("name");
    auto it = documents->find(name);
    if (it == documents->end()) return jsonValueResponse(json{{"status", 0}});
    return jsonValueResponse(json{{"status", 1}, {"name", name}, {"url", it->second}});
  });
}

}  // namespace sample
