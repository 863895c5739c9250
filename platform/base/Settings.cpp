#include "platform/base/Settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/Log.h"

#ifndef ORVANE_SETTINGS_FILE
#define ORVANE_SETTINGS_FILE "resources/settings.conf"
#endif
#ifndef ORVANE_RESOURCE_DIR
#define ORVANE_RESOURCE_DIR "resources"
#endif

extern char** environ;

namespace base {

namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string envName(const std::string& key) {
  std::string out = "ORVANE_";
  for (char c : key) out.push_back((c == '-' || c == '.') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

}  // namespace

std::string Settings::installedFile() {
  if (const char* env = std::getenv("ORVANE_SETTINGS"); env && *env) return env;
  return ORVANE_SETTINGS_FILE;
}

std::string Settings::resourceDirectory() {
  if (const char* env = std::getenv("ORVANE_RESOURCES"); env && *env) return env;
  return ORVANE_RESOURCE_DIR;
}

bool Settings::isSecret(const std::string& key) { return key == kCipherKey || key == kDigestWord; }

bool Settings::readFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    log::format("settings: cannot read %s", path.c_str());
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    values_[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
  }
  return true;
}

void Settings::applyEnvironment() {
  // Any key the file knows, plus the common ones, may come from ORVANE_<KEY>.
  std::vector<std::string> keys;
  for (const auto& [k, v] : values_) keys.push_back(k);
  for (const char* k : {kBaseUrl, kCipherKey, kDigestWord, kProbeHost, kHelpUrl, kUpgradeManifestUrl, kSiblingScheme,
                        kSiblingStoreUrl, kClassRulesUrl, kBundleVersion, kHttpTimeout, kHome})
    keys.emplace_back(k);
  for (const auto& key : keys) {
    if (const char* env = std::getenv(envName(key).c_str())) values_[key] = env;
  }
}

Settings Settings::load(const std::vector<std::string>& args, std::vector<std::string>* remaining) {
  Settings s;
  std::string file = installedFile();
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--settings") file = args[i + 1];
  s.readFile(file);
  s.applyEnvironment();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](std::string& out) {
      if (i + 1 < args.size()) {
        out = args[++i];
        return true;
      }
      return false;
    };
    std::string v;
    if (a == "--settings") {
      next(v);
    } else if (a == "--base-url" && next(v)) {
      s.set(kBaseUrl, v);
    } else if (a == "--home" && next(v)) {
      s.set(kHome, v);
    } else if (a == "--set" && next(v)) {
      auto eq = v.find('=');
      if (eq != std::string::npos) s.set(trim(v.substr(0, eq)), trim(v.substr(eq + 1)));
    } else if (remaining) {
      remaining->push_back(a);
    }
  }
  return s;
}

std::string Settings::get(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

std::optional<std::string> Settings::find(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

double Settings::getDouble(const std::string& key, double fallback) const {
  auto v = find(key);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  double d = std::strtod(v->c_str(), &end);
  return end == v->c_str() ? fallback : d;
}

void Settings::set(const std::string& key, const std::string& value) { values_[key] = value; }

std::string Settings::describe() const {
  std::ostringstream out;
  for (const auto& [k, v] : values_) out << k << " = " << (isSecret(k) ? std::string("********") : v) << "\n";
  return out.str();
}

}  // namespace base
