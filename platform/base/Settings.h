#pragma once
// The client's settings: server addresses, the shared cipher key and digest
// word, the reachability probe, and a few fixed addresses.
//
// Defaults come from the settings file installed with the client
// (resources/settings.conf: "key = value" lines, "#" comments). Environment
// variables ORVANE_<KEY> (upper case, "-" and "." as "_") override the file,
// and command-line options override both: --base-url, --home, --settings
// FILE, and --set key=value for any known key (keys()).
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
  static constexpr const char* kLoginTimeout = "login_timeout";
  static constexpr const char* kAnswerTimeout = "answer_timeout";
  static constexpr const char* kHome = "home";
  static constexpr const char* kPushAppId = "push_app_id";
  static constexpr const char* kPushAppKey = "push_app_key";
  // The character set of zip entry names that carry no UTF-8 mark and are
  // not UTF-8 (what a zip tool of a localized Windows writes); empty:
  // kDefaultZipNameCharset.
  static constexpr const char* kZipNameCharset = "zip_name_charset";
  static constexpr const char* kDefaultZipNameCharset = "GB18030";

  // What a key's value must look like.
  enum class Kind {
    Text,      // anything
    Url,       // an absolute http:// or https:// address (or empty: unset)
    Seconds,   // a number of seconds, 0 or more
    Number,    // a whole number, 0 or more (or empty: unset)
    HostPort,  // "host" or "host:port" (or empty: unset)
    Key8,      // exactly 8 characters
    Charset,   // a character set the system's converter knows ("GB18030", "CP932"; or empty: unset)
  };
  struct Key {
    const char* name;
    Kind kind;
    bool required = false;  // may not be empty
  };
  // Every key the client knows.
  static const std::vector<Key>& keys();
  static const Key* key(const std::string& name);
  // Empty when the value suits the key, else why not ("is not a number of seconds").
  static std::string checkValue(const Key& key, const std::string& value);

  Settings() = default;

  // The settings file (--settings FILE, else the installed one), then the
  // environment, then the options in `args` (argv without the program
  // name): --base-url URL, --home DIR, --settings FILE, --set key=value.
  // Other arguments are left in `remaining`. False, with a one-line error,
  // when a file named by --settings cannot be read, an option misses its
  // value, --set names an unknown key, or a value is not of its key's kind.
  static bool parse(const std::vector<std::string>& args, Settings& settings, std::vector<std::string>* remaining,
                    std::string& error);
  // parse() that logs an error and keeps what it could read.
  static Settings load(const std::vector<std::string>& args = {},
                       std::vector<std::string>* remaining = nullptr);

  // Reads "key = value" lines; false (and nothing logged) when the file
  // cannot be read.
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
  std::string zipNameCharset() const {
    const std::string charset = get(kZipNameCharset);
    return charset.empty() ? kDefaultZipNameCharset : charset;
  }

  // Every key with its value, secrets masked; for --help and diagnostics.
  std::string describe() const;

  static bool isSecret(const std::string& key);
  // Path of the settings file: ORVANE_SETTINGS, else the one installed with
  // the program (<prefix>/etc/orvane/settings.conf), else the source tree's.
  static std::string installedFile();
  // Folder of the resources (images, emoticon list, texts): ORVANE_RESOURCES,
  // else the installed one (<prefix>/share/orvane/resources), else the
  // source tree's.
  static std::string resourceDirectory();

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace base
