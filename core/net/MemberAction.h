#pragma once
// What a member did, bound once, when they acted.
//
// An action (an elect, a chat message, a praise, a list asked for) belongs
// to the sign-in under which the member acted: the member signed in then,
// their folder and database, and the count of sign-in changes made so far
// in the run.
// Everything that follows from it carries that binding, never "whoever is
// signed in now": its requests and their answers, the looks made later to
// read back an answer that was lost, the texts it shows, the records it
// keeps (MemberRecords) and the stored copies it writes. Once the sign-in
// has passed (a sign-out, another member's sign-in, the same member signed
// out and in again: A, B, A is a new sign-in) none of it runs: a request
// due is not sent, an answer that lands changes nothing and tells nobody,
// a look due is not made, and what the action left unsettled stays
// recorded under the member who acted.
//
// The one way to hold and check it:
//
//   const signin::Action action = signin::Action::current();  // as the member acts
//   dispatch::after(1.0, action.bind("reading back the elect", [] {
//     ...                       // runs only while the action's sign-in stands,
//   }));                        // as a continuation of it (current() is it)
//
// The request layers (HttpManager, the hub's answer loader, UserModel, the
// file fetches, readback::read) take Action::current() as a request goes
// out, refuse one whose action has passed or belongs to nobody, write its
// stored copy into the action's folder, and run its callbacks as bound
// continuations. So a callback's own requests, and later work it binds,
// carry the action that started it.
//
// Nobody signed in: a member's request never goes out. The login screen's
// own requests (the version check, the password reset) are nobody's and
// say so (Action::ofLoginScreen()); they always stand. The sign-in's own
// request takes the sign-in as it stands and commits only when no other
// sign-in or sign-out came first.
//
// A sign-in of the member already signed in (the settings screen's silent
// sign-in, the re-verification) changes nothing: the member's actions under
// way go on.
//
// THREADS: `current`, `ofLoginScreen`, `changed` and a Scope on the main
// thread (a Scope is the main thread's); an Action may be copied and asked
// anywhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class DatabaseQueue;

namespace signin {

class Action {
 public:
  // The action whose work runs now: the continuation being run (bind, a
  // request's callback), else one the member takes now, bound to the
  // sign-in as it stands ("" member, no folder, while nobody is signed in:
  // such an action sends nothing).
  static Action current();
  // The login screen's own requests: no member's, and never passing.
  static Action ofLoginScreen();

  // Its sign-in has not changed since it was taken (the login screen's:
  // always).
  bool stands() const;
  // The same; when it does not stand, logs that `what` came after its
  // member's sign-in had passed and was dropped.
  bool stands(std::string_view what) const;
  // Whether a request of it may go out now: it stands and is a member's
  // (or the login screen's). Logs why not, naming `what`.
  bool maySend(std::string_view what) const;

  // The member who acted ("" for nobody), their folder ("" for none) and
  // their database (nullptr for none).
  const std::string& member() const { return member_; }
  const std::string& folder() const { return folder_; }
  const std::shared_ptr<DatabaseQueue>& database() const { return database_; }
  bool isLoginScreens() const { return kind_ == Kind::LoginScreen; }

  // `key` as this sign-in's own (an action held out, InFlight): the same
  // key of another sign-in (another member, or the same member signed in
  // again) is another key.
  std::string signInKey(const std::string& key) const;

  // `work` as a continuation of this action: when called, it runs only
  // while the action stands (later: dropped, logged as `what`, and what it
  // captured goes when the callable goes), with current() answering this
  // action meanwhile. An empty callable stays one.
  template <typename Work>
  auto bind(std::string what, Work work) const;
  // dispatch::after(seconds, bind(what, work)).
  void after(double seconds, std::string what, std::function<void()> work) const;

  // While it lives, current() on this thread answers the action it was
  // given (see below).
  class Scope;

 private:
  enum class Kind { Member, Nobody, LoginScreen };
  static Action taken();
  Action(uint64_t count, std::string member, std::string folder, std::shared_ptr<DatabaseQueue> database, Kind kind)
      : count_(count),
        member_(std::move(member)),
        folder_(std::move(folder)),
        database_(std::move(database)),
        kind_(kind) {}

  uint64_t count_ = 0;
  std::string member_;
  std::string folder_;
  std::shared_ptr<DatabaseQueue> database_;
  Kind kind_ = Kind::Nobody;
};

// While it lives, current() on this thread answers `action` (scopes nest;
// a scope whose action has passed answers nothing, so the code that
// signed out or in goes on for the sign-in it made), and the database work
// of this thread goes to the member's database (SqliteManager::UsingQueue),
// whatever sign-in comes meanwhile.
class Action::Scope {
 public:
  explicit Scope(const Action& action);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const Action held_;  // a copy: the callable that opened the scope may go while it runs
  const Action* outer_;
  std::shared_ptr<void> usingDatabase_;
};

template <typename Work>
auto Action::bind(std::string what, Work work) const {
  return [self = *this, what = std::move(what), work = std::move(work)](auto&&... args) {
    if (!self.stands(what)) return;
    if constexpr (std::is_constructible_v<bool, Work&>) {
      if (!work) return;
    }
    Scope scope(self);
    work(std::forward<decltype(args)>(args)...);
  };
}

// A sign-in committed for another member than the one signed in (or for a
// member while none was), or a sign-out: every action taken before passes.
void changed();

}  // namespace signin
