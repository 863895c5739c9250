/*
 * Records layer values, a tree of sublayers with raw back pointers, and keyed animations. Each
 * removable finite animation has a main-loop task that erases it once its total time has passed.
 * The task holds the layer weakly. Removing an animation by key cancels its task, and the
 * destructor cancels any still pending.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/AppContext.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animator.h"

namespace ui {

Layer::~Layer() {
  // Without a main loop there are no tasks to cancel.
  if (auto* loop = base::RunLoop::mainIfAny()) {
    for (auto& [key, task] : removalTasks_) loop->cancel(task);
  }
  // Sublayers can outlive this layer through other shared owners, so their back pointers are
  // cleared.
  for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
  // A null layer or the layer itself is ignored.
  if (!layer || layer.get() == this) return;
  // Detaches from any previous parent first, so a layer is in one list at most; re-adding to the
  // same parent moves it to the end.
  layer->removeFromSuperlayer();
  layer->superlayer_ = this;
  sublayers_.push_back(std::move(layer));
}

void Layer::removeFromSuperlayer() {
  if (!superlayer_) return;
  auto& list = superlayer_->sublayers_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& l) { return l.get() == this; }), list.end());
  superlayer_ = nullptr;
}

void Layer::addAnimation(const LayerAnimation& animation, const std::string& key) {
  auto& loop = base::RunLoop::main();
  // The same key replaces the old animation and cancels its pending removal.
  removeAnimation(key);
  LayerAnimation a = animation;
  a.addedAt = loop.now();
  animations_[key] = a;
  if (a.removedOnCompletion && std::isfinite(a.repeatCount)) {
    // repeatCount below 1 counts as one run: duration 0.5 with repeat 3 is removed after 1.5 s,
    // with repeat 0 after 0.5 s. An infinite repeat or removedOnCompletion false schedules no
    // removal.
    double total = a.duration * std::max(1.0, a.repeatCount);
    std::weak_ptr<Layer> weak = weak_from_this();
    // The task holds the layer weakly, so a pending removal does not keep it alive.
    removalTasks_[key] = loop.postAfter(total, [weak, key] {
      if (auto self = weak.lock()) {
        self->animations_.erase(key);
        self->removalTasks_.erase(key);
      }
    });
  }
}

// An unknown key does nothing.
void Layer::removeAnimation(const std::string& key) {
  animations_.erase(key);
  auto it = removalTasks_.find(key);
  if (it != removalTasks_.end()) {
    if (auto* loop = base::RunLoop::mainIfAny()) loop->cancel(it->second);
    removalTasks_.erase(it);
  }
}

void Layer::removeAllAnimations() {
  // Keys are copied first because removeAnimation erases from the map being walked.
  auto keys = animationKeys();
  for (const auto& k : keys) removeAnimation(k);
  // View animations are cancelled only for a backing view and with an AppContext present.
  if (view_ && base::AppContext::currentIfAny()) Animator::shared().cancelFor(view_);
}

const LayerAnimation* Layer::animationForKey(const std::string& key) const {
  auto it = animations_.find(key);
  // The pointer stays valid only until the animation map next changes.
  return it == animations_.end() ? nullptr : &it->second;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  // Keys come out in std::map order, sorted by key.
  for (const auto& [k, v] : animations_) keys.push_back(k);
  return keys;
}

}  // namespace ui
