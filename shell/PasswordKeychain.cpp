/*
 * Keeps the remembered password and the passwords set aside during a change in the platform
 * credential store, all under one service name. Each application context also has an in-memory
 * slot for a password the server accepted but the store refused. followServer fills that slot when
 * setPassword fails. password() serves the slot first and empties it once a store write succeeds,
 * and setPassword and forget also empty it.
 */
#include "shell/PasswordKeychain.h"

#include <cerrno>
#include <mutex>

#include "platform/base/AppContext.h"
#include "platform/security/CredentialStore.h"

namespace {

// A password the server holds that the store could not take yet (one per
// application context).
struct HeldPassword {
  std::mutex lock;
  std::optional<std::string> value;
};

// One HeldPassword per application context, so every call in this file reaches the same slot and
// mutex.
HeldPassword& held() { return base::AppContext::current().single<HeldPassword>(); }

}  // namespace

std::optional<std::string> PasswordKeychain::password() {
  auto& pending = held();
  {
    std::lock_guard<std::mutex> guard(pending.lock);
    // A held value wins over the stored one because it is what the server holds. Each read retries
    // the write, and only a successful write clears the slot. The held value is returned either
    // way.
    if (pending.value) {
      const std::string value = *pending.value;
      if (security::CredentialStore::shared().set(kService, kAccount, value)) pending.value.reset();
      return value;
    }
  }
  // Reached only when nothing is held, and read after the lock is released.
  return security::CredentialStore::shared().get(kService, kAccount);
}

bool PasswordKeychain::setPassword(const std::string& password) {
  auto& pending = held();
  std::lock_guard<std::mutex> guard(pending.lock);
  // Cleared first so that a failure the store reports without setting errno still ends as EIO, not
  // as a code left over from an earlier call.
  errno = 0;
  if (!security::CredentialStore::shared().set(kService, kAccount, password)) {
    if (errno == 0) errno = EIO;
    return false;
  }
  // A stored password supersedes any held one, so the next read comes from the store.
  pending.value.reset();
  return true;
}

bool PasswordKeychain::forget() {
  auto& pending = held();
  std::lock_guard<std::mutex> guard(pending.lock);
  // Cleared even when the store removal then fails, so a forgotten password is never served from
  // memory.
  pending.value.reset();
  return security::CredentialStore::shared().remove(kService, kAccount);
}

bool PasswordKeychain::followServer(const std::string& password) {
  if (setPassword(password)) return true;
  // Saved before locking and assigning, then restored, so the caller sees the store's failure
  // code.
  const int why = errno;
  auto& pending = held();
  std::lock_guard<std::mutex> guard(pending.lock);
  pending.value = password;
  errno = why;
  return false;
}

namespace {

// The store's account of the password kept aside for `name`.
std::string asideAccount(const std::string& name) { return std::string(PasswordKeychain::kAsideAccount) + "/" + name; }

}  // namespace

bool PasswordKeychain::setAside(const std::string& name, const std::string& password) {
  errno = 0;
  // Each name gets its own account, e.g. "li" gives kAsideAccount + "/li", so one name never reads
  // another's aside.
  if (security::CredentialStore::shared().set(kService, asideAccount(name), password)) return true;
  if (errno == 0) errno = EIO;
  return false;
}

std::optional<std::string> PasswordKeychain::aside(const std::string& name) {
  return security::CredentialStore::shared().get(kService, asideAccount(name));
}

void PasswordKeychain::clearAside(const std::string& name) {
  // The store's result is dropped: clearAside reports nothing.
  security::CredentialStore::shared().remove(kService, asideAccount(name));
}
