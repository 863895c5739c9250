#pragma once
// The keychain's stand-in: one secret (such as the remembered password of the
// last user) per (service, account).
//
// The secrets live in their own file, <home>/Library/Keychains/credentials.json,
// in a folder only the owner may enter (0700) and with owner-only permissions
// (0600), replaced atomically on every change so a crash never leaves half a
// file. The file is plain JSON: the protection is the file permissions, as the
// file stands in for the device's keychain. Secrets never go to user defaults
// and are never logged (log lines name only the account and the operation).
//
// Every call reads the file afresh, so two stores on the same file agree.
// Thread-safe (changes from any store in the process are serialised).

#include <optional>
#include <string>

namespace base {
class AppContext;
}

namespace security {

class CredentialStore {
 public:
  // The store of the context's home (made by AppContext::single).
  explicit CredentialStore(base::AppContext& context);
  // A store kept in the given file; its folder is made (0700) when missing.
  explicit CredentialStore(std::string filePath);
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // The store of the current application context.
  static CredentialStore& shared();

  // Stores the secret, replacing any earlier one. False when the file could
  // not be written (errno telling why; the earlier secret, if any, is then
  // kept).
  bool set(const std::string& service, const std::string& account, const std::string& secret);

  // The stored secret, or nullopt when there is none (or the file is
  // unreadable).
  std::optional<std::string> get(const std::string& service, const std::string& account) const;

  // Deletes the secret. Deleting one that is not there succeeds; false only
  // when the file could not be written.
  bool remove(const std::string& service, const std::string& account);

  const std::string& filePath() const { return path_; }

 private:
  std::string path_;
};

}  // namespace security
