// The demo data reaches nothing outside the machine: every address it holds
// is a path the sample server itself answers, so that a demo run (and a test
// that shows the demo data) never looks up another host.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "tests/sample-server/Curl.h"

namespace {

using json = nlohmann::json;

// "scheme://" anywhere, or a text that starts "//": an address naming a host.
const std::regex& hostAddress() {
  static const std::regex pattern(R"([A-Za-z][A-Za-z0-9+.-]*://|^//)");
  return pattern;
}

struct Found {
  std::set<std::string> paths;                    // texts that start with "/"
  std::map<std::string, std::string> withHost;  // address -> the file it is in
};

void walk(const json& value, const std::string& file, Found& found) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (std::regex_search(text, hostAddress()))
      found.withHost[text] = file;
    else if (!text.empty() && text[0] == '/')
      found.paths.insert(text);
  } else if (value.is_structured()) {
    for (const json& item : value) walk(item, file, found);
  }
}

// The HTTP status of each address, by one curl run.
std::map<std::string, int> statuses(const std::vector<std::string>& urls) {
  std::string arguments = "-w '%{http_code} %{url_effective}\\n'";
  for (const std::string& url : urls) arguments += " -o /dev/null '" + url + "'";
  // curl prints its last line's status itself: drop it from the body.
  const curltest::Fetched fetched = curltest::curl(arguments);
  std::map<std::string, int> out;
  std::string lines = fetched.body + "\n" + std::to_string(fetched.status);
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    const size_t space = line.find(' ');
    if (space != std::string::npos) out[line.substr(space + 1)] = std::atoi(line.c_str());
    start = end + 1;
  }
  return out;
}

TEST(DemoDataTest, EveryAddressInTheDemoDataIsServedByTheSampleServer) {
  sample::Server server;
  ASSERT_TRUE(server.start()) << server.startError();
  Found found;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.dataDir())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string ext = entry.path().extension().string();
    // Media, pictures, PDF documents and packages are not read for addresses:
    // their encoders write their own names into them.
    if (ext != ".json" && ext != ".xml" && ext != ".html" && ext != ".srt" && ext != ".txt") continue;
    const auto text = base::files::readFile(path);
    ASSERT_TRUE(text) << path;
    ++files;
    if (ext == ".json") {
      const json data = json::parse(*text, nullptr, false);
      ASSERT_FALSE(data.is_discarded()) << path;
      walk(data, path, found);
    } else {
      for (std::sregex_iterator it(text->begin(), text->end(), hostAddress()), end; it != end; ++it)
        found.withHost[text->substr(static_cast<size_t>(it->position()), 60)] = path;
    }
  }
  EXPECT_GE(files, 5u);
  for (const auto& [address, file] : found.withHost)
    ADD_FAILURE() << file << " names a host (the sample server's address is known only when it runs): " << address;

  // A path is below the base address ("/upload/...", "/course/...") or on
  // the server's root ("/portal/...").
  ASSERT_GE(found.paths.size(), 20u);
  const std::string base = server.baseUrl();
  const std::string root = base.substr(0, base.size() - server.basePath().size());
  std::vector<std::string> belowBase;
  for (const std::string& p : found.paths) belowBase.push_back(base + p);
  const auto first = statuses(belowBase);
  std::vector<std::string> onRoot;
  for (const std::string& p : found.paths)
    if (first.count(base + p) == 0 || first.at(base + p) != 200) onRoot.push_back(root + p);
  if (onRoot.empty()) return;
  const auto second = statuses(onRoot);
  for (const std::string& url : onRoot)
    EXPECT_EQ(second.count(url) ? second.at(url) : 0, 200) << "not served: " << url.substr(root.size());
}

}  // namespace
