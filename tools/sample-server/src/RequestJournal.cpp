/*
 * Stores recorded requests as one JSON line each and reads them back: encode and decode convert
 * between a RecordedRequest and a line, writing bodies and file contents as lowercase hex. open
 * replays each readable line of an existing journal and then keeps the same file open for
 * appending, and append writes and flushes one line per request under the same mutex.
 */
#include "RequestJournal.h"

#include <nlohmann/json.hpp>

#include <fstream>

#include "platform/base/Log.h"

namespace sample {

using nlohmann::json;

namespace {

// File parts may be binary (photos), which JSON text cannot hold: hex.
std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // Two digits per byte, high half first: byte 60 gives '3' then 'c'.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Accepts only the lowercase digits toHex writes. An odd length fails before `bytes` is touched;
// any other character fails midway, leaving it partly filled.
bool fromHex(const std::string& text, std::string& bytes) {
  if (text.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  bytes.clear();
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

RequestJournal::~RequestJournal() {
  if (file_) std::fclose(file_);
}

std::string RequestJournal::encode(const RecordedRequest& r) {
  json params = json::array();
  // Each param is written as a two-element array [key, value].
  for (const auto& [key, value] : r.params) params.push_back({key, value});
  json files = json::array();
  for (const auto& f : r.files)
    files.push_back({{"name", f.name}, {"filename", f.filename}, {"type", f.contentType}, {"hex", toHex(f.content)}});
  json line = {{"method", r.method}, {"path", r.path}, {"query", r.query}, {"headers", r.headers},
               {"params", params}, {"files", files}, {"body", toHex(r.body)}};
  // Texts the client sent are not always UTF-8; keep what can be kept.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool RequestJournal::decode(const std::string& text, RecordedRequest& r) {
  json line = json::parse(text, nullptr, false);
  if (!line.is_object()) return false;
  try {
    // Reset first so that nothing from an earlier decode stays. On failure the request may be left
    // partly filled.
    r = RecordedRequest{};
    r.method = line.at("method").get<std::string>();
    r.path = line.at("path").get<std::string>();
    r.query = line.at("query").get<std::string>();
    r.headers = line.at("headers").get<std::map<std::string, std::string>>();
    // A pair with fewer than two members throws from at(), which the catch below turns into false.
    for (const json& p : line.at("params")) r.params.emplace(p.at(0).get<std::string>(), p.at(1).get<std::string>());
    for (const json& f : line.at("files")) {
      RecordedRequest::File file{f.at("name").get<std::string>(), f.at("filename").get<std::string>(),
                                 f.at("type").get<std::string>(), {}};
      if (!fromHex(f.at("hex").get<std::string>(), file.content)) return false;
      r.files.push_back(std::move(file));
    }
    return fromHex(line.at("body").get<std::string>(), r.body);
  } catch (const json::exception&) {
    return false;
  }
}

bool RequestJournal::open(const std::string& path, const std::function<void(const RecordedRequest&)>& replay) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second open fails without replaying anything.
  if (file_) return false;
  std::ifstream in(path);
  std::string text;
  size_t number = 0, replayed = 0;
  while (std::getline(in, text)) {
    ++number;
    // Blank lines are skipped but still counted, so logged line numbers match the file.
    if (text.empty()) continue;
    RecordedRequest request;
    if (!decode(text, request)) {
      base::log::format("sample server: journal %s line %zu is not a request, skipped", path.c_str(), number);
      continue;
    }
    replay(request);
    ++replayed;
  }
  // Opened only after the replay, so replayed requests are not written again. Mode "a" creates a
  // missing file; a missing journal then replays nothing.
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) {
    base::log::format("sample server: cannot write the journal %s", path.c_str());
    return false;
  }
  if (replayed) base::log::format("sample server: replayed %zu requests of %s", replayed, path.c_str());
  return true;
}

void RequestJournal::append(const RecordedRequest& request) {
  // Encoding happens before the lock, so only the write is serialized.
  const std::string line = encode(request) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  // Until open has succeeded, requests are dropped.
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace sample
