/*
 * Stamps work with the count of sign-in changes and the member signed in at that moment. changed()
 * bumps the count, so every earlier bound stamp stops standing.
 */
#include "core/net/SignInEpoch.h"

#include <atomic>
#include <memory>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"

namespace signin {

namespace {

// The sign-in changes of the current application context.
struct Changes {
  std::atomic<uint64_t> count{0};
};

Changes& changes() { return base::AppContext::current().single<Changes>(); }

std::string signedInMember() {
  auto& hub = DataManager::sharedManager();
  if (!hub.isSignedIn()) return std::string();
  std::shared_ptr<Login> login = hub.login.load();
  return login ? login->ID : std::string();
}

}  // namespace

Epoch Epoch::now() { return Epoch(changes().count.load(), signedInMember(), true); }

Epoch Epoch::ofRequest() {
  Epoch epoch = now();
  // A request taken while nobody is signed in is unbound and always stands, whereas now() binds
  // even with no member.
  epoch.bound_ = !epoch.member_.empty();
  return epoch;
}

bool Epoch::stands() const { return !bound_ || changes().count.load() == count_; }

bool Epoch::stands(std::string_view what) const {
  if (stands()) return true;
  base::log::line(std::string(what) + ": answered after its member's sign-in had passed: dropped" +
                  (member_.empty() ? std::string() : " (member " + member_ + ")"));
  return false;
}

// Example: member "m1" at count 3 with key "k" gives "m1/3/k", so the same key after a new sign-in
// differs.
std::string Epoch::key(const std::string& key) const {
  // The separators cannot occur in a member id that names a folder.
  return member_ + "/" + std::to_string(count_) + "/" + key;
}

void changed() { ++changes().count; }

}  // namespace signin
