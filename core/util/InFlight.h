#pragma once
// Actions whose answer is still out, by key: the one guard against doing
// an action twice. An action that must happen once (an elect or unelect, a
// praise or deletion, a chat message, a new topic, a rating, a password
// reset, a pen-notes save) takes its key as it starts and holds it until
// its answer, its failure or its cancellation has been dealt with. While
// the key is held the same action is refused, whichever screen asks: a
// screen left and opened again meets the key its first instance took,
// since the work outlives the screen. A spinner is no such guard: it may
// leave (with its screen, or dropped while another overlay is up) while
// the answer is out.
//
//   auto held = InFlight::shared().start("photo!zan 8801",
//                                        "not sent: a praise of this photo is still waiting for its answer");
//   if (!held) return;        // refused: logged, and the touch that asked fails with the reason
//   request(..., [held](...) {
//     held->release();        // dealt with: the action may go again
//     ...
//   });
//
// The key is released by release() or when the last copy of the hold goes
// (a cancelled request's callbacks destroyed with it, a callback that never
// runs because its screen has gone), from any thread. A refusal is noted
// as what the touch that asked did (ui::noteTouchRefused), so
// the terminal says it was not sent, as it says a covered tap was not
// taken.
//
// Keys belong to the sign-in of the action that starts (signin::Action):
// a member who signs out with an action out never refuses the next
// member's same action, nor their own after signing in again (the hold
// still lets its own key go when it ends).
//
// One registry per application context.

#include <memory>
#include <mutex>
#include <set>
#include <string>

class InFlight {
  struct Keys {
    std::mutex lock;
    std::set<std::string> held;
  };

 public:
  // A key held: released once, by release() or when the hold is destroyed.
  class Hold {
   public:
    Hold(std::shared_ptr<Keys> keys, std::string key) : keys_(std::move(keys)), key_(std::move(key)) {}
    ~Hold() { release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void release();
    const std::string& key() const { return key_; }

   private:
    std::shared_ptr<Keys> keys_;
    std::string key_;
    bool released_ = false;
  };
  using Held = std::shared_ptr<Hold>;

  static InFlight& shared();

  // The hold of `key`, or nullptr when the key is held already: then
  // `refusal` (what a person is told, "not sent: ...") is logged and noted
  // as the outcome of the touch that asked.
  Held start(const std::string& key, const std::string& refusal);
  // True, with `refusal` logged and noted as start() does, while `key` is
  // held: for a step before the action (a question asked first).
  bool refuses(const std::string& key, const std::string& refusal);
  // Whether `key` is held now.
  bool isOut(const std::string& key) const;

 private:
  // Shared with the holds, so that one outliving the context releases safely.
  std::shared_ptr<Keys> keys_ = std::make_shared<Keys>();
};
