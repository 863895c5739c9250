#pragma once
// An answer of the sample server held until the test lets it go, so that a
// test sees the client while it waits however fast the machine answers.
//
//   testsupport::HeldAnswer elect(server(), "course!elective");
//   ui().tap("加入学习");                // the request goes out and waits
//   ...                                  // the client while the answer is out
//   elect.release();                     // now it is answered
//
// `Late` makes the answer as the request comes, from the state the server
// holds then, and sends it only on release: a late answer, as a slow
// network delivers one after later requests have changed that state.
// Either way the answer goes at the latest when the helper ends, so no
// server thread stays held by a test that failed half-way.

#include <future>
#include <string>

#include "SampleServer.h"

namespace testsupport {

class HeldAnswer {
 public:
  enum class Kind { Held, Late };

  HeldAnswer(sample::Server& server, const std::string& route, Kind kind = Kind::Held) {
    sample::Control control;
    (kind == Kind::Held ? control.heldUntil : control.answerHeldUntil) = release_.get_future().share();
    server.setControl(route, std::move(control));
  }
  ~HeldAnswer() { release(); }
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;

  // Lets the held answers go (those to come are not held either); once only.
  void release() {
    if (released_) return;
    released_ = true;
    release_.set_value();
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

}  // namespace testsupport
