/*
 * Loads the localized texts from the resource folder's localizable.txt once, when the bundle is
 * built. It answers lookups of information values, localized texts and resource paths. Information
 * values and texts share one mutex, so each getter and setter takes it. Information values can be
 * set at run time, and the two version keys fall back to the app's settings.
 */
#include "platform/ui/Bundle.h"

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"

namespace ui {

Bundle::Bundle() {
  auto text = base::files::readFile(base::files::join(base::Settings::resourceDirectory(), "localizable.txt"));
  // With no file the table stays empty, so every lookup gives the empty text until
  // setLocalizedString adds one.
  if (!text) return;
  for (const auto& raw : base::strings::split(*text, "\n")) {
    std::string line = raw;
    // Dropping a trailing carriage return lets files with CRLF line ends parse the same as LF
    // files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = base::strings::trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The split is on the first '=', so a text may itself contain '='; for example "a = b=c" gives
    // key "a" and text "b=c".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // A later line with the same key replaces the earlier one.
    strings_[base::strings::trim(line.substr(0, eq))] = base::strings::trim(line.substr(eq + 1));
  }
}

Bundle& Bundle::main() { return base::AppContext::current().single<Bundle>(); }

std::optional<std::string> Bundle::infoValue(const std::string& key) const {
  {
    // The lock covers only this block, so the settings lookup below runs without holding it.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = info_.find(key);
    if (it != info_.end()) return it->second;
  }
  // A value stored with setInfoValue wins over the setting for these two keys.
  if (key == "CFBundleVersion" || key == "CFBundleShortVersionString") {
    return base::AppContext::current().settings().get(base::Settings::kBundleVersion);
  }
  return std::nullopt;
}

void Bundle::setInfoValue(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  info_[key] = value;
}

std::string Bundle::localizedString(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = strings_.find(key);
  return it == strings_.end() ? std::string() : it->second;
}

void Bundle::setLocalizedString(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  strings_[key] = text;
}

std::string Bundle::resourcePath() const { return base::Settings::resourceDirectory(); }

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
  // Names that base::files::isSafeComponent rejects give no path at all.
  if (!base::files::isSafeComponent(name)) return std::nullopt;
  // An empty type means the name is used as the whole file name.
  std::string file = type.empty() ? name : name + "." + type;
  std::string path = base::files::join(resourcePath(), file);
  if (!base::files::isFile(path)) return std::nullopt;
  return path;
}

}  // namespace ui
