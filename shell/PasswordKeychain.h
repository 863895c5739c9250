#pragma once
// The remembered password of the last signed-in user, kept in the platform's
// credential store (never in the user defaults, never logged or shown). The
// login screen stores it after a successful sign-in; the offline sign-in, the
// login screen's prefill and the settings screen's silent sign-in read it.
//
// THREADS: any thread (the credential store serialises its changes).

#include <optional>
#include <string>

class PasswordKeychain {
 public:
  // The credential store item: one per installation.
  static constexpr const char* kService = "orvane.login";
  static constexpr const char* kAccount = "remembered-password";

  // The remembered password, or nullopt when none is kept.
  static std::optional<std::string> password();
  // Replaces the remembered password; false when it could not be stored.
  static bool setPassword(const std::string& password);
};
