#pragma once
// The client's settings: server addresses, the shared cipher key and digest
// word, the reachability probe, and a few fixed addresses.
//
// Defaults come from the settings file installed with the client
// (resources/settings.conf: "key = value" lines, "#" comments). Environment
// variables ORVANE_<KEY> (upper case, "-" and "." as "_") override the file,
// and command-line options override both: --base-url, --home, --settings
// FILE, and --set key=value for any key.
//
// The cipher key and the digest word are secrets: describe() masks them and
// nothing logs them.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace base {

class Settings {
 public:
  // Keys every component may rely on.
  static constexpr const char* kBaseUrl = "base_url";
  static constexpr const char* kCipherKey = "cipher_key";
  static constexpr const char* kDigestWord = "digest_word";
  static constexpr const char* kProbeHost = "probe_host";
  static constexpr const char* kHelpUrl = "help_url";
  static constexpr const char* kUpgradeManifestUrl = "upgrade_manifest_url";
  static constexpr const char* kSiblingScheme = "sibling_scheme";
  static constexpr const char* kSiblingStoreUrl = "sibling_store_url";
  static constexpr const char* kClassRulesUrl = "class_rules_url";
  static constexpr const char* kBundleVersion = "bundle_version";
  static constexpr const char* kHttpTimeout = "http_timeout";
  static constexpr const char* kHome = "home";

  Settings() = default;

  // The installed settings file, then the environment, then `args`
  // (argv without the program name). Unknown options are left in
  // `remaining` when given.
  static Settings load(const std::vector<std::string>& args = {},
                       std::vector<std::string>* remaining = nullptr);

  // Reads "key = value" lines; false when the file cannot be read.
  bool readFile(const std::string& path);
  void applyEnvironment();

  std::string get(const std::string& key, const std::string& fallback = "") const;
  std::optional<std::string> find(const std::string& key) const;
  double getDouble(const std::string& key, double fallback) const;
  void set(const std::string& key, const std::string& value);

  // Convenience for the common keys.
  std::string baseUrl() const { return get(kBaseUrl); }
  std::string cipherKey() const { return get(kCipherKey); }
  std::string digestWord() const { return get(kDigestWord); }

  // Every key with its value, secrets masked; for --help and diagnostics.
  std::string describe() const;

  static bool isSecret(const std::string& key);
  // Path of the installed settings file (ORVANE_SETTINGS overrides it).
  static std::string installedFile();
  // Folder of the installed resources (images, emoticon list, scenes).
  static std::string resourceDirectory();

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace base
