/*
 * Collects animation blocks on a stack: begin or pushDisabled opens one and commit closes the
 * innermost. Views report property changes through note, which records them in the open block. On
 * commit, running animations of the same view property are cancelled, and the block's completion
 * is scheduled on the main run loop after its delay plus duration. finish runs it with true when
 * the time elapses, or posts it with false when the animation is superseded or cancelled by
 * cancelFor.
 */
#include "platform/ui/Animator.h"

#include <algorithm>

#include "platform/base/AppContext.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
// Open blocks on this thread; lets view setters skip the animator entirely
// when no block is open.
thread_local int openBlocks = 0;
}  // namespace

Animator::~Animator() = default;

Animator& Animator::shared() { return base::AppContext::current().single<Animator>(); }

void Animator::begin(double duration, double delay, unsigned options, std::function<void(bool)> completion,
                     std::string identifier) {
  Block b;
  // Negative durations and delays are clamped to zero.
  b.duration = std::max(0.0, duration);
  b.delay = std::max(0.0, delay);
  b.options = options;
  // Options with AnimationCurveEaseOut give (2<<16 >> 16) & 0xF = 2, which is EaseOut. Numbers 4
  // to 15 fall back to EaseInOut.
  unsigned curve = (options >> 16) & 0xF;
  b.curve = curve == 1 ? AnimationCurve::EaseIn
            : curve == 2 ? AnimationCurve::EaseOut
            : curve == 3 ? AnimationCurve::Linear
                         : AnimationCurve::EaseInOut;
  unsigned tr = (options >> 20) & 0xF;
  // Transition numbers above 5 become None.
  b.transition = static_cast<ViewTransition>(tr <= 5 ? tr : 0);
  b.completion = std::move(completion);
  b.identifier = std::move(identifier);
  stack_.push_back(std::move(b));
  ++openBlocks;
}

void Animator::setDuration(double seconds) {
  if (!stack_.empty()) stack_.back().duration = std::max(0.0, seconds);
}
void Animator::setDelay(double seconds) {
  if (!stack_.empty()) stack_.back().delay = std::max(0.0, seconds);
}
void Animator::setCurve(AnimationCurve curve) {
  if (!stack_.empty()) stack_.back().curve = curve;
}
void Animator::setTransition(ViewTransition transition, View* view, bool cache) {
  if (stack_.empty()) return;
  stack_.back().transition = transition;
  stack_.back().transitionView = view ? view->sharedView() : nullptr;
  stack_.back().cache = cache;
  // The transition view's contents count as changed, so the view takes part in clash checks.
  if (view) noteChange(view, "contents");
}
void Animator::setCompletion(std::function<void(bool)> completion) {
  if (!stack_.empty()) stack_.back().completion = std::move(completion);
}

// A disabled block swallows every change noted while it is innermost and is discarded on pop or
// commit.
void Animator::pushDisabled() {
  Block b;
  b.disabled = true;
  stack_.push_back(std::move(b));
  ++openBlocks;
}

void Animator::popDisabled() {
  // Only a disabled block is popped, so a mismatched call cannot close a real animation block.
  if (!stack_.empty() && stack_.back().disabled) {
    stack_.pop_back();
    --openBlocks;
  }
}

void Animator::note(View* view, const char* property) {
  // The thread-local count lets setters return at once when no block is open on this thread.
  if (openBlocks == 0 || !view) return;
  auto* ctx = base::AppContext::currentIfAny();
  if (!ctx) return;
  ctx->single<Animator>().noteChange(view, property);
}

void Animator::noteChange(View* view, const char* property) {
  if (stack_.empty() || stack_.back().disabled) return;
  auto& touched = stack_.back().touched;
  for (const auto& t : touched) {
    // Each view and property pair is recorded once per block.
    if (t.raw == view && t.property == property) return;
  }
  // A view not owned by a shared_ptr gets an empty weak pointer. Its entries then never match the
  // liveness checks, so they neither supersede nor get cancelled.
  touched.push_back({view->weak_from_this().expired() ? std::weak_ptr<View>() : view->sharedView(), view, property});
}

void Animator::commit() {
  if (stack_.empty()) return;
  Block b = std::move(stack_.back());
  stack_.pop_back();
  --openBlocks;
  if (b.disabled) return;
  auto& loop = base::RunLoop::main();

  if (b.transition != ViewTransition::None) {
    TransitionRecord rec;
    rec.identifier = b.identifier;
    rec.transition = b.transition;
    rec.duration = b.duration;
    rec.curve = b.curve;
    rec.cache = b.cache;
    if (auto v = b.transitionView.lock()) {
      rec.viewName = v->name;
      rec.viewTag = v->tag;
    }
    rec.at = loop.now();
    transitions_.push_back(rec);
  }

  // A newer animation of the same property of the same view cancels the older one.
  std::vector<uint64_t> superseded;
  for (const auto& r : running_) {
    for (const auto& t : r.touched) {
      // A clash also needs the older view to be alive still.
      bool clash = std::any_of(b.touched.begin(), b.touched.end(), [&](const Touch& n) {
        return n.raw == t.raw && n.property == t.property && !t.view.expired();
      });
      if (clash) {
        superseded.push_back(r.id);
        break;
      }
    }
  }
  // Superseded ids are collected first and finished afterwards, because finish erases from
  // running_.
  for (uint64_t id : superseded) finish(id, false);

  const uint64_t id = nextId_++;
  // A block that touched nothing, or that has zero total time, finishes after 0 seconds. Its
  // completion still goes through the run loop instead of running inside commit.
  const bool instant = b.touched.empty() || (b.duration + b.delay) <= 0;
  double after = instant ? 0 : b.duration + b.delay;
  Running r;
  r.id = id;
  r.touched = std::move(b.touched);
  r.completion = std::move(b.completion);
  r.task = loop.postAfter(after, [this, id] { finish(id, true); });
  running_.push_back(std::move(r));
}

void Animator::finish(uint64_t id, bool finished) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.id == id; });
  if (it == running_.end()) return;
  // The entry is moved out and erased before the completion runs, so a completion that commits new
  // animations cannot disturb this lookup.
  Running r = std::move(*it);
  running_.erase(it);
  auto& loop = base::RunLoop::main();
  if (!finished) {
    loop.cancel(r.task);
    // A cancelled animation's completion is posted rather than run inline, so it fires after the
    // superseding commit has returned.
    if (r.completion) loop.post([c = std::move(r.completion)] { c(false); });
    return;
  }
  if (r.completion) r.completion(true);
}

// Every running animation that touched the still-alive view is finished as not finished.
void Animator::cancelFor(const View* view) {
  std::vector<uint64_t> ids;
  for (const auto& r : running_) {
    for (const auto& t : r.touched) {
      if (t.raw == view && !t.view.expired()) {
        ids.push_back(r.id);
        break;
      }
    }
  }
  for (uint64_t id : ids) finish(id, false);
}

}  // namespace ui
