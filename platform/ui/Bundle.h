#pragma once
// The application's bundle: its information values ("CFBundleVersion" is the
// setting bundle_version), localized texts (a missing key gives the empty
// text), and the paths of its resource files.
//
// Localized texts come from "localizable.txt" in the resource folder
// ("key = text" lines, "#" comments) and from setLocalizedString.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

class Bundle {
 public:
  Bundle();
  static Bundle& main();

  std::optional<std::string> infoValue(const std::string& key) const;
  void setInfoValue(const std::string& key, const std::string& value);

  std::string localizedString(const std::string& key) const;
  void setLocalizedString(const std::string& key, const std::string& text);

  // resourceDirectory/name.type when that file exists.
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
  std::string resourcePath() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> info_;
  std::map<std::string, std::string> strings_;
};

}  // namespace ui
