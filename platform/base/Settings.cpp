/*
 * Builds the client's settings in layers: the settings file, then environment variables for the
 * known keys, then command-line options, each later layer overwriting values in the map held by
 * the Settings object. parse() is the one routine that runs the layers in that order and then
 * checks every known key's final value against its kind in keys(). Because checking comes last, a
 * bad value in the file that the command line replaces never causes an error. load() wraps parse()
 * and keeps whatever was set before a failure. The static helpers find the settings file and
 * resource folder from environment overrides, install paths or source-tree defaults.
 */
#include "platform/base/Settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"

#ifndef ORVANE_SETTINGS_FILE
#define ORVANE_SETTINGS_FILE "resources/settings.conf"
#endif
#ifndef ORVANE_INSTALL_SETTINGS
#define ORVANE_INSTALL_SETTINGS "etc/orvane/settings.conf"
#endif
#ifndef ORVANE_INSTALL_RESOURCES
#define ORVANE_INSTALL_RESOURCES "share/orvane/resources"
#endif
#ifndef ORVANE_RESOURCE_DIR
#define ORVANE_RESOURCE_DIR "resources"
#endif

extern char** environ;

namespace base {

namespace {

// Strips any std::isspace character, so a line with a trailing carriage return still yields clean
// keys and values.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Maps a key to its environment variable: upper case behind the fixed prefix, with '-' and '.'
// turned into '_'; "http_timeout" becomes the prefix followed by "HTTP_TIMEOUT".
std::string envName(const std::string& key) {
  std::string out = "ORVANE_";
  for (char c : key) out.push_back((c == '-' || c == '.') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

}  // namespace

const std::vector<Settings::Key>& Settings::keys() {
  // Built once on first use. Its order is the order parse() checks values in, so the first bad key
  // in this list is the one reported.
  static const std::vector<Key> table = {
      {kBaseUrl, Kind::Url, true},    {kCipherKey, Kind::Key8, true},       {kDigestWord, Kind::Text},
      {kProbeHost, Kind::HostPort},   {kHelpUrl, Kind::Url},            {kUpgradeManifestUrl, Kind::Url},
      {kSiblingScheme, Kind::Text},   {kSiblingStoreUrl, Kind::Url},    {kClassRulesUrl, Kind::Url},
      {kBundleVersion, Kind::Text},   {kHttpTimeout, Kind::Seconds},    {kHome, Kind::Text},
      {kPushAppId, Kind::Number},     {kPushAppKey, Kind::Text},        {kLoginTimeout, Kind::Seconds},
      {kAnswerTimeout, Kind::Seconds}, {kZipNameCharset, Kind::Charset},
  };
  return table;
}

const Settings::Key* Settings::key(const std::string& name) {
  for (const auto& k : keys()) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

std::string Settings::checkValue(const Key& key, const std::string& value) {
  auto isDigits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  // Any empty value that is not required passes, whatever its kind, so an empty value reads as
  // unset.
  if (value.empty()) return key.required ? "may not be empty" : "";
  switch (key.kind) {
    case Kind::Text:
      return "";
    case Kind::Url: {
      std::string lower;
      for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (lower.compare(0, n, scheme) == 0 && value.size() > n && value.find_first_of(" \t") == std::string::npos)
          return "";
      }
      return "is not an http:// or https:// address";
    }
    case Kind::Seconds: {
      char* end = nullptr;
      double d = std::strtod(value.c_str(), &end);
      // strtod must consume the whole text: "1.5" passes and "5s" fails. !(d >= 0) rejects
      // negatives and also NaN, for which every comparison is false.
      if (*end != '\0' || !(d >= 0) || d > 1e9) return "is not a number of seconds (0 or more)";
      return "";
    }
    case Kind::Number:
      if (isDigits(value) && value.size() <= 10) return "";
      return "is not a whole number";
    case Kind::HostPort: {
      // The last colon splits host from port, so "host:8080" gives port 8080 and a host that
      // contains colons keeps them. "host:" leaves an empty port, which fails isDigits. Five
      // digits above 65535, such as 70000, fail the range test.
      auto colon = value.rfind(':');
      std::string host = colon == std::string::npos ? value : value.substr(0, colon);
      bool hostOk = !host.empty() && host.find_first_of(" \t/") == std::string::npos;
      bool portOk = colon == std::string::npos ||
                    (isDigits(value.substr(colon + 1)) && value.size() - colon - 1 <= 5 &&
                     std::stol(value.substr(colon + 1)) <= 65535);
      return hostOk && portOk ? "" : "is not a host or host:port";
    }
    case Kind::Key8:
      // Counts bytes, not characters.
      return value.size() == 8 ? "" : "must be exactly 8 characters";
    case Kind::Charset:
      return strings::isKnownCharset(value) ? "" : "is not a character set this system knows";
  }
  return "";
}

std::string Settings::installedFile() {
  // A set, non-empty environment variable wins outright, even when the file it names does not
  // exist.
  if (const char* env = std::getenv("ORVANE_SETTINGS"); env && *env) return env;
  const std::string relative = ORVANE_INSTALL_SETTINGS;
  if (relative.front() == '/') return files::exists(relative) ? relative : ORVANE_SETTINGS_FILE;
  std::string installed = files::installedPath(relative);
  // An installation below /usr keeps its settings in /etc (a copy staged
  // below DESTDIR/usr in DESTDIR/etc), where `cmake --install` puts them.
  const std::string exe = files::executablePath();
  // The parent of the executable's folder: an executable at /usr/bin/x gives /usr, and the file is
  // then looked for relative to the folder above it.
  const std::string prefix = exe.empty() ? "" : files::parentPath(files::parentPath(exe));
  if (installed.empty() && prefix.size() >= 4 && prefix.compare(prefix.size() - 4, 4, "/usr") == 0) {
    const std::string beside = files::join(files::parentPath(prefix), relative);
    if (files::exists(beside)) installed = beside;
  }
  return installed.empty() ? ORVANE_SETTINGS_FILE : installed;
}

std::string Settings::resourceDirectory() {
  if (const char* env = std::getenv("ORVANE_RESOURCES"); env && *env) return env;
  std::string installed = files::installedPath(ORVANE_INSTALL_RESOURCES);
  return installed.empty() ? ORVANE_RESOURCE_DIR : installed;
}

bool Settings::isSecret(const std::string& key) { return key == kCipherKey || key == kDigestWord || key == kPushAppKey; }

bool Settings::readFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    // A key repeated later in the file replaces the earlier value. Keys are stored whether or not
    // keys() knows them.
    values_[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
  }
  return true;
}

void Settings::applyEnvironment() {
  for (const auto& k : keys()) {
    // Only known keys are read. A variable that is set but empty still overwrites the file's value
    // with an empty one.
    if (const char* env = std::getenv(envName(k.name).c_str())) values_[k.name] = env;
  }
}

bool Settings::parse(const std::vector<std::string>& args, Settings& s, std::vector<std::string>* remaining,
                     std::string& error) {
  // Clears the output first, so a Settings that is reused starts empty.
  s = Settings();
  // Options that take a value, with the value's name for the message.
  auto needsValue = [](const std::string& a) {
    return a == "--settings" || a == "--base-url" || a == "--home" || a == "--set";
  };
  std::string file = installedFile();
  bool named = false;
  // First pass: this only finds the settings file, because the file must be read before the
  // environment and options override it. The last --settings wins. The pass also checks that every
  // value-taking option has an argument after it, which is what lets the second pass use args[++i]
  // without a bounds check.
  for (size_t i = 0; i < args.size(); ++i) {
    if (!needsValue(args[i])) continue;
    if (i + 1 >= args.size()) {
      error = args[i] + " needs a value";
      return false;
    }
    if (args[i] == "--settings") {
      file = args[i + 1];
      named = true;
    }
    ++i;
  }
  // A missing file named on the command line is an error. A missing default file only logs a
  // warning, and the environment and options still apply.
  if (!s.readFile(file)) {
    if (named) {
      error = "cannot read the settings file " + file;
      return false;
    }
    log::warning("settings: cannot read the installed settings file %s", file.c_str());
  }
  s.applyEnvironment();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Everything that is not a value-taking option, unknown flags such as "--verbose" included,
    // goes to `remaining` in its original order.
    if (!needsValue(a)) {
      if (remaining) remaining->push_back(a);
      continue;
    }
    const std::string& v = args[++i];
    if (a == "--base-url") {
      s.set(kBaseUrl, v);
    } else if (a == "--home") {
      s.set(kHome, v);
    } else if (a == "--set") {
      auto eq = v.find('=');
      std::string name = trim(v.substr(0, eq));
      if (eq == std::string::npos || name.empty()) {
        error = "--set needs key=value, not \"" + v + "\"";
        return false;
      }
      if (!key(name)) {
        error = "unknown setting \"" + name + "\" (--help lists the settings)";
        return false;
      }
      // Splits at the first '=', so "key=a=b" stores "a=b". The name and value are trimmed.
      s.set(name, trim(v.substr(eq + 1)));
    }
  }
  for (const auto& k : keys()) {
    auto value = s.find(k.name);
    if (!value) continue;
    std::string why = checkValue(k, *value);
    if (!why.empty()) {
      // Secret values are masked even in the error text.
      error = "setting " + std::string(k.name) + " = \"" + (isSecret(k.name) ? "********" : *value) + "\" " + why;
      return false;
    }
  }
  return true;
}

Settings Settings::load(const std::vector<std::string>& args, std::vector<std::string>* remaining) {
  Settings s;
  std::string error;
  // On failure `s` still holds every layer applied before the error.
  if (!parse(args, s, remaining, error)) log::error("settings: %s", error.c_str());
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

// Returns the fallback when the key is missing, empty or has no leading number. Trailing text is
// ignored, so "2x" reads as 2.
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
  // Entries come out sorted by key and include keys from the file that keys() does not list.
  for (const auto& [k, v] : values_) out << k << " = " << (isSecret(k) ? std::string("********") : v) << "\n";
  return out.str();
}

}  // namespace base
