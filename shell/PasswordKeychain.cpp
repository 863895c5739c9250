#include "shell/PasswordKeychain.h"

#include "platform/security/CredentialStore.h"

std::optional<std::string> PasswordKeychain::password() {
  return security::CredentialStore::shared().get(kService, kAccount);
}

bool PasswordKeychain::setPassword(const std::string& password) {
  return security::CredentialStore::shared().set(kService, kAccount, password);
}
