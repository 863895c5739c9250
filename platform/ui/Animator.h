#pragma once
// Runs view animations on the main run loop's clock. Changes made inside an
// animation block apply at once; the completion runs `delay + duration`
// later with finished = true, or sooner with finished = false when the
// animation is cancelled. A block that changes nothing, or lasts 0 s,
// completes at the loop's next turn. View transitions (page curl, flips) are
// recorded for tests.
//
// Used through View::animate and friends; tests read runningCount() and
// transitions().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AnimationTypes.h"

namespace base {
class AppContext;
}

namespace ui {

class View;

class Animator {
 public:
  struct TransitionRecord {
    std::string identifier;  // the begin/commit identifier, if any
    ViewTransition transition = ViewTransition::None;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool cache = false;
    std::string viewName;
    int64_t viewTag = 0;
    double at = 0;  // clock time
  };

  Animator() = default;
  ~Animator();
  static Animator& shared();

  // Opens a block; changes noted until commit belong to it.
  void begin(double duration, double delay, unsigned options, std::function<void(bool)> completion,
             std::string identifier = {});
  void setDuration(double seconds);
  void setDelay(double seconds);
  void setCurve(AnimationCurve curve);
  void setTransition(ViewTransition transition, View* view, bool cache);
  void setCompletion(std::function<void(bool)> completion);
  void commit();

  void pushDisabled();
  void popDisabled();

  // Called by view setters.
  static void note(View* view, const char* property);
  // Cancels every running animation that changed the view.
  void cancelFor(const View* view);

  size_t runningCount() const { return running_.size(); }
  const std::vector<TransitionRecord>& transitions() const { return transitions_; }

 private:
  struct Touch {
    std::weak_ptr<View> view;
    const View* raw;
    std::string property;
  };
  struct Block {
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    ViewTransition transition = ViewTransition::None;
    std::weak_ptr<View> transitionView;
    bool cache = false;
    std::string identifier;
    std::function<void(bool)> completion;
    std::vector<Touch> touched;
    bool disabled = false;
  };
  struct Running {
    uint64_t id;
    uint64_t task;
    std::vector<Touch> touched;
    std::function<void(bool)> completion;
  };

  void finish(uint64_t id, bool finished);
  void noteChange(View* view, const char* property);

  std::vector<Block> stack_;
  std::vector<Running> running_;
  std::vector<TransitionRecord> transitions_;
  uint64_t nextId_ = 1;
};

}  // namespace ui
