/*
 * Ties each action to the sign-in it was taken under by stamping it with a per-context count of
 * sign-in changes. changed() bumps the count, and an action stands only while the count still
 * equals its stamp. current() answers the innermost standing Scope of this thread, which bind
 * opens around a continuation; without one, it takes a fresh action from the hub's login.
 */
#include "core/net/MemberAction.h"

#include <atomic>
#include <memory>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"

namespace signin {

namespace {

// The sign-in changes of the current application context.
struct Changes {
  std::atomic<uint64_t> count{0};
};

Changes& changes() { return base::AppContext::current().single<Changes>(); }

// The innermost Scope of this thread.
thread_local const Action* innermost = nullptr;

}  // namespace

Action Action::taken() {
  auto& hub = DataManager::sharedManager();
  const uint64_t count = changes().count.load();
  std::shared_ptr<Login> login = hub.isSignedIn() ? hub.login.load() : nullptr;
  // No login, or a login with an empty ID, yields a Nobody action. It still stands until the next
  // change, but maySend refuses it.
  if (!login || login->ID.empty()) return Action(count, std::string(), std::string(), nullptr, Kind::Nobody);
  // The database open for the member (the one their sign-in committed).
  SqliteManager::Current open = SqliteManager::sharedManager().current();
  // The open database is carried only when it belongs to this login's member. If the open one is
  // another member's, the action carries no database.
  std::shared_ptr<DatabaseQueue> database = open.member && open.member->ID == login->ID ? open.queue : nullptr;
  return Action(count, login->ID, FileManager::sharedManager().QoDownloadPath(), std::move(database), Kind::Member);
}

Action Action::current() {
  if (innermost && innermost->stands()) return *innermost;
  return taken();
}

Action Action::ofLoginScreen() {
  return Action(changes().count.load(), std::string(), std::string(), nullptr, Kind::LoginScreen);
}

bool Action::stands() const { return kind_ == Kind::LoginScreen || changes().count.load() == count_; }

bool Action::stands(std::string_view what) const {
  if (stands()) return true;
  base::log::line(std::string(what) + ": after its member's sign-in had passed: dropped" +
                  (member_.empty() ? std::string() : " (member " + member_ + ")"));
  return false;
}

bool Action::maySend(std::string_view what) const {
  if (!stands(what)) return false;
  if (kind_ != Kind::Nobody) return true;
  base::log::line(std::string(what) + ": not sent: nobody is signed in");
  return false;
}

std::string Action::signInKey(const std::string& key) const {
  // The separators cannot occur in a member id that names a folder.
  return member_ + "/" + std::to_string(count_) + "/" + key;
}

void Action::after(double seconds, std::string what, std::function<void()> work) const {
  dispatch::after(seconds, bind(std::move(what), std::move(work)));
}

Action::Scope::Scope(const Action& action) : held_(action), outer_(innermost) {
  innermost = &held_;
  // Holding the UsingQueue for the scope's life routes this thread's database work to the action's
  // member database. An action without a database routes nothing.
  if (held_.database_) usingDatabase_ = std::make_shared<SqliteManager::UsingQueue>(held_.database_);
}

Action::Scope::~Scope() { innermost = outer_; }

void changed() { ++changes().count; }

}  // namespace signin
