/*
 * Keeps one set of held keys per application context under a mutex. start() scopes the key to the
 * sign-in of the current action and hands back a Hold, which erases that key once, either on
 * release() or when the hold is destroyed. refuses() and isOut() only test whether the key is in
 * the set.
 */
#include "core/util/InFlight.h"

#include "core/net/MemberAction.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/ui/TouchRefusal.h"

InFlight& InFlight::shared() { return base::AppContext::current().single<InFlight>(); }

namespace {

// `key` as held for the action under way.
std::string signInKey(const std::string& key) { return signin::Action::current().signInKey(key); }

}  // namespace

void InFlight::Hold::release() {
  std::lock_guard<std::mutex> guard(keys_->lock);
  // The flag is tested under the same lock, so a release() followed by the destructor erases the
  // key only once and cannot drop a hold taken since.
  if (released_) return;
  released_ = true;
  keys_->held.erase(key_);
}

namespace {

void refused(const std::string& key, const std::string& refusal) {
  base::log::line(refusal + " (" + key + ")");
  ui::noteTouchRefused(refusal);
}

}  // namespace

InFlight::Held InFlight::start(const std::string& key, const std::string& refusal) {
  {
    std::lock_guard<std::mutex> guard(keys_->lock);
    const std::string held = signInKey(key);
    // A failed insert means the key is already held. The refusal is logged and noted only after
    // the lock is let go.
    if (keys_->held.insert(held).second) return std::make_shared<Hold>(keys_, held);
  }
  refused(key, refusal);
  return nullptr;
}

bool InFlight::refuses(const std::string& key, const std::string& refusal) {
  if (!isOut(key)) return false;
  refused(key, refusal);
  return true;
}

bool InFlight::isOut(const std::string& key) const {
  std::lock_guard<std::mutex> guard(keys_->lock);
  return keys_->held.count(signInKey(key)) > 0;
}
