#include "platform/security/CredentialStore.h"

#include <sys/stat.h>

#include <cerrno>

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace security {

using nlohmann::json;
namespace files = base::files;

namespace {

// One lock for every store of the process: each change is a read, modify and
// write of the whole file, which must not interleave with another's.
std::mutex& storeMutex() {
  static std::mutex m;
  return m;
}

// Makes the folder owner-only when it has to make it; `always` also narrows
// an existing one (the keychain folder of the home is ours alone).
bool ensurePrivateFolder(const std::string& folder, bool always) {
  if (folder.empty()) return true;
  bool made = false;
  if (!files::isDirectory(folder)) {
    if (!files::createDirectories(folder)) return false;
    made = true;
  }
  if (made || always) return ::chmod(folder.c_str(), 0700) == 0;
  return true;
}

// The file's items as {service: {account: secret}}. A missing file holds
// none; nullopt when it exists but cannot be read or understood.
std::optional<json> readItems(const std::string& path) {
  if (!files::exists(path)) return json::object();
  auto text = files::readFile(path);
  if (!text) return std::nullopt;
  json parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

bool writeItems(const std::string& path, const json& items) {
  if (!ensurePrivateFolder(files::parentPath(path), false)) return false;
  std::string text;
  try {
    text = items.dump(2);
  } catch (const json::exception&) {
    return false;  // a text that is not UTF-8
  }
  return files::writeFileAtomically(path, text + "\n", 0600);
}

}  // namespace

CredentialStore::CredentialStore(base::AppContext& context)
    : path_(files::join(files::join(context.libraryDirectory(), "Keychains"), "credentials.json")) {
  if (!ensurePrivateFolder(files::parentPath(path_), true))
    base::log::line("CredentialStore: cannot prepare the keychain folder");
}

CredentialStore::CredentialStore(std::string filePath) : path_(std::move(filePath)) {}

CredentialStore& CredentialStore::shared() { return base::AppContext::current().single<CredentialStore>(); }

bool CredentialStore::set(const std::string& service, const std::string& account, const std::string& secret) {
  std::lock_guard<std::mutex> lock(storeMutex());
  auto items = readItems(path_);
  if (!items) {
    // Nothing in it can be read back anyway; start a sound file.
    base::log::line("CredentialStore: the keychain file is unreadable; starting it afresh");
    items = json::object();
  }
  json& forService = (*items)[service];
  if (!forService.is_object()) forService = json::object();
  forService[account] = secret;
  if (!writeItems(path_, *items)) {
    const int why = errno;
    base::log::format("CredentialStore: could not save the secret of account \"%s\"", account.c_str());
    errno = why;
    return false;
  }
  base::log::format("CredentialStore: saved the secret of account \"%s\"", account.c_str());
  return true;
}

std::optional<std::string> CredentialStore::get(const std::string& service, const std::string& account) const {
  std::lock_guard<std::mutex> lock(storeMutex());
  auto items = readItems(path_);
  if (!items) {
    base::log::line("CredentialStore: the keychain file is unreadable");
    return std::nullopt;
  }
  auto s = items->find(service);
  if (s == items->end() || !s->is_object()) return std::nullopt;
  auto a = s->find(account);
  if (a == s->end() || !a->is_string()) return std::nullopt;
  return a->get<std::string>();
}

bool CredentialStore::remove(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> lock(storeMutex());
  auto items = readItems(path_);
  if (!items) {
    base::log::line("CredentialStore: the keychain file is unreadable; starting it afresh");
    items = json::object();
  } else {
    auto s = items->find(service);
    if (s == items->end() || !s->is_object() || !s->contains(account)) return true;  // nothing to delete
    s->erase(account);
    if (s->empty()) items->erase(s);
  }
  if (!writeItems(path_, *items)) {
    base::log::format("CredentialStore: could not delete the secret of account \"%s\"", account.c_str());
    return false;
  }
  base::log::format("CredentialStore: deleted the secret of account \"%s\"", account.c_str());
  return true;
}

}  // namespace security
