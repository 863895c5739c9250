#include "platform/base/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/base/AppContext.h"

namespace base {

namespace {

// Centres alive now. A token may outlive its centre (a screen kept past the
// context of a test, for example); its reset() then must not reach into freed
// memory, so it checks this set first, under the same lock the centre's
// destructor takes to leave it.
std::mutex& liveCentresMutex() {
  static std::mutex m;
  return m;
}
std::set<const NotificationCenter*>& liveCentres() {
  static std::set<const NotificationCenter*> s;
  return s;
}

// Registration ids are unique across every centre of the process, so a stale
// token can never end a registration of a newer centre that happens to live
// at the address of its dead one.
std::atomic<uint64_t> nextRegistrationId{1};

// Handlers of registrations ended through a token. They are destroyed only
// after reset() has let go of the live-set lock, since a handler may own
// objects whose destructors end registrations of their own.
thread_local std::vector<std::shared_ptr<NotificationCenter::Handler>> endedByToken;

void enterLiveSet(const NotificationCenter* c) {
  std::lock_guard<std::mutex> lock(liveCentresMutex());
  liveCentres().insert(c);
}

}  // namespace

// --- Token -------------------------------------------------------------------

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& o) noexcept {
  if (this != &o) {
    reset();
    center_ = o.center_;
    id_ = o.id_;
    o.center_ = nullptr;
    o.id_ = 0;
  }
  return *this;
}

void NotificationCenter::Token::reset() {
  if (!center_) return;
  {
    std::lock_guard<std::mutex> lock(liveCentresMutex());
    if (liveCentres().count(center_)) center_->removeId(id_);
  }
  center_ = nullptr;
  id_ = 0;
  auto doomed = std::move(endedByToken);
  endedByToken.clear();
}

// --- NotificationCenter ------------------------------------------------------

NotificationCenter::~NotificationCenter() {
  {
    std::lock_guard<std::mutex> lock(liveCentresMutex());
    liveCentres().erase(this);
  }
  std::vector<Registration> ended;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& r : registrations_) *r.alive = false;
    ended.swap(registrations_);
  }
}

NotificationCenter& NotificationCenter::defaultCenter() { return AppContext::current().notifications(); }

namespace {

bool ownerDead(const std::weak_ptr<const void>& owner, bool tied) { return tied && owner.expired(); }

// Moves the registrations matching `pred` out of `v` and marks them ended.
// The caller destroys what it gets back after letting go of the lock: a
// handler may own objects whose destructors come back to the centre.
template <typename R, typename Pred>
std::vector<R> takeOut(std::vector<R>& v, Pred pred) {
  std::vector<R> out;
  auto keep = std::stable_partition(v.begin(), v.end(), [&](const R& r) { return !pred(r); });
  for (auto it = keep; it != v.end(); ++it) {
    *it->alive = false;
    out.push_back(std::move(*it));
  }
  v.erase(keep, v.end());
  return out;
}

}  // namespace

NotificationCenter::Token NotificationCenter::observe(const std::string& name, Handler handler,
                                                      const void* sender) {
  if (!handler) return Token();
  enterLiveSet(this);
  uint64_t id = nextRegistrationId++;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  registrations_.push_back(Registration{id, name, nullptr, {}, false, sender,
                                        std::make_shared<Handler>(std::move(handler)),
                                        std::make_shared<bool>(true)});
  return Token(this, id);
}

void NotificationCenter::addObserver(const std::shared_ptr<const void>& owner, const std::string& name,
                                     Handler handler, const void* sender) {
  if (!owner || !handler) return;
  uint64_t id = nextRegistrationId++;
  std::vector<Registration> ended;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Drop the registrations of owners that have died, so a long-lived centre
  // does not grow with every screen that came and went. (`ended` is declared
  // before the lock, so it is destroyed after the lock is let go.)
  ended = takeOut(registrations_, [](const Registration& r) { return ownerDead(r.owner, r.tiedToOwner); });
  registrations_.push_back(Registration{id, name, owner.get(), owner, true, sender,
                                        std::make_shared<Handler>(std::move(handler)),
                                        std::make_shared<bool>(true)});
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler,
                                     const void* sender) {
  if (!observer || !handler) return;
  uint64_t id = nextRegistrationId++;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  registrations_.push_back(Registration{id, name, observer, {}, false, sender,
                                        std::make_shared<Handler>(std::move(handler)),
                                        std::make_shared<bool>(true)});
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  // A null observer names nobody (token registrations have none).
  if (!observer) return;
  std::vector<Registration> ended;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ended = takeOut(registrations_, [&](const Registration& r) {
    return (r.observer == observer && (name.empty() || r.name == name)) || ownerDead(r.owner, r.tiedToOwner);
  });
}

void NotificationCenter::removeId(uint64_t id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& r : takeOut(registrations_, [&](const Registration& r) { return r.id == id; }))
    endedByToken.push_back(std::move(r.handler));
}

void NotificationCenter::post(const std::string& name, const void* sender) {
  Notification n;
  n.name = name;
  n.sender = sender;
  post(n);
}

void NotificationCenter::post(const Notification& notification) {
  // The observers are those registered when the post begins; handlers run
  // without the lock held, so they may post, add and remove freely (and so a
  // handler on one thread never blocks another thread's post).
  struct Pending {
    std::weak_ptr<const void> owner;
    bool tiedToOwner;
    std::shared_ptr<Handler> handler;
    std::shared_ptr<bool> alive;
  };
  std::vector<Pending> pending;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& r : registrations_) {
      if (r.name != notification.name) continue;
      if (r.sender && r.sender != notification.sender) continue;
      if (ownerDead(r.owner, r.tiedToOwner)) continue;
      pending.push_back(Pending{r.owner, r.tiedToOwner, r.handler, r.alive});
    }
  }
  for (auto& p : pending) {
    std::shared_ptr<const void> keep;  // the owner stays alive while its handler runs
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (!*p.alive) continue;  // removed by an earlier handler of this post
      if (p.tiedToOwner) {
        keep = p.owner.lock();
        if (!keep) continue;
      }
    }
    (*p.handler)(notification);
  }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
    return r.name == name && !ownerDead(r.owner, r.tiedToOwner);
  }));
}

}  // namespace base
