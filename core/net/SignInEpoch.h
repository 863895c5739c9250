#pragma once
// Which sign-in an answer belongs to.
//
// A request sent for a member belongs to the sign-in that sent it: the
// member signed in then, and the count of sign-in changes made so far in
// the run. Its answer may act (store rows or copies, commit a sign-in, show
// a text, move a screen) only while that sign-in stands. One that lands
// after a sign-out, or after another member signed in (also after the same
// member signed out and in again: A, B, A is a new sign-in), commits
// nothing, tells nobody and writes nothing of the member signed in now.
//
// The request layer decides it, once for every caller: the hub's answer
// loader, UserModel, HttpManager's calls, the sign-in's own request, the
// chat's, the file fetches take the epoch as their request goes out and
// drop the caller's callbacks when its answer comes too late. What the
// callbacks held goes with them (an InFlight key is let go, a screen's
// reference dropped), and the stored copy of a list goes to the path
// fixed when the request went out, in the asking member's folder.
//
//   const signin::Epoch asked = signin::Epoch::ofRequest();   // as it goes out
//   ...                                                        // its answer lands (main loop)
//   if (!asked.stands("the course list")) return;              // logged: nothing done
//
// A request sent while nobody is signed in (the version check and the
// password reset of the login screen) is no member's: its epoch stands
// whatever follows (ofRequest). The sign-in's own request, sent signed
// out, takes the sign-in as it stands (now): it commits only when no other
// sign-in or sign-out came first.
//
// A sign-in of the member already signed in (the settings screen's silent
// sign-in, the re-verification) changes no epoch: the member's own answers
// still out keep acting.
//
// THREADS: `now`, `ofRequest` and `changed` on the main thread; an Epoch
// may be copied and asked anywhere.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace signin {

class Epoch {
 public:
  // The sign-in as it stands now: its member ("" while nobody is signed in)
  // and the count of sign-in changes.
  static Epoch now();
  // The epoch a request sent now belongs to: now()'s while a member is
  // signed in, else one that always stands.
  static Epoch ofRequest();

  // No sign-in or sign-out has changed the member since the epoch was
  // taken.
  bool stands() const;
  // The same; when it does not stand, logs that `what` came too late and
  // was dropped.
  bool stands(std::string_view what) const;

  // The member signed in when it was taken ("" for none).
  const std::string& member() const { return member_; }
  // `key` as one sign-in's own: the same key of another sign-in (another
  // member, or the same member signed in again) is another key.
  std::string key(const std::string& key) const;

 private:
  Epoch(uint64_t count, std::string member, bool bound)
      : count_(count), member_(std::move(member)), bound_(bound) {}
  uint64_t count_ = 0;
  std::string member_;
  bool bound_ = true;
};

// A sign-in committed for another member than the one signed in (or for a
// member while none was), or a sign-out: every epoch taken before passes.
void changed();

// `work` as a callback that acts only while `epoch` stands: later, it is
// dropped (logged as `what`), and what it captured goes when the callback
// itself goes.
template <typename Work>
auto guard(Epoch epoch, std::string what, Work work) {
  return [epoch = std::move(epoch), what = std::move(what), work = std::move(work)](auto&&... args) {
    if (!epoch.stands(what)) return;
    if constexpr (std::is_constructible_v<bool, Work&>) {
      if (!work) return;  // an empty callback stays one
    }
    work(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace signin
