#pragma once
// The remembered password of the last signed-in user, kept in the platform's
// credential store (never in the user defaults, never logged or shown). The
// login screen stores it after a successful sign-in; the offline sign-in, the
// login screen's prefill and the settings screen's silent sign-in read it.
//
// It follows what the server holds: a password change the server took
// replaces it (followServer). When the store cannot take the new one (a
// full disk), it is still the remembered password for the rest of the run,
// held in memory and written at the first read that finds room, so the old
// one never signs in offline or fails the silent sign-in meanwhile.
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
  // Replaces the remembered password; false when it could not be stored
  // (errno telling why; the one remembered before stays).
  static bool setPassword(const std::string& password);
  // Forgets the remembered password; false when the store could not be written.
  static bool forget();
  // The server now holds `password` for the remembered account: it is the
  // remembered one from now on. False (errno telling why) when the store
  // could not take it yet: it is then held for the run, as said above.
  static bool followServer(const std::string& password);

  // The new password of a change, kept aside in the store (as the
  // remembered one is kept) before the change goes out: should its answer
  // never come (the client killed), the server may hold it while the
  // remembered one is the old. A sign-in refused with the remembered
  // password tries the one aside (DataManager::doLogin) and keeps
  // whichever signs in. It goes once an answer settles what the server
  // holds (the change's, or a sign-in's with it). It belongs to the
  // account name that changed it: another name never tries it. setAside
  // is false (errno telling why) when the store cannot take it.
  static constexpr const char* kAsideAccount = "password-being-changed";
  static bool setAside(const std::string& name, const std::string& password);
  static std::optional<std::string> aside(const std::string& name);
  static void clearAside(const std::string& name);
};
