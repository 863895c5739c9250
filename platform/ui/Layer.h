#pragma once
// The drawing layer of a view: corner radius, border, shadow, sublayers and
// keyed animations. Nothing is drawn; the values are recorded for tests and
// the screen description.
//
// Keyed animations (a stroke that grows, a ring that spins) are recorded by
// key; a finite one is removed after its duration on the clock unless told to
// stay, a repeating one stays until removed.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

class View;

struct LayerAnimation {
  std::string keyPath;       // "strokeEnd", "transform.rotation.z", ...
  double fromValue = 0;
  double toValue = 0;
  double duration = 0;
  double repeatCount = 0;    // infinity: forever
  bool removedOnCompletion = true;
  double addedAt = 0;        // clock time when added
};

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;
  virtual ~Layer();

  double cornerRadius = 0;
  bool masksToBounds = false;
  double borderWidth = 0;
  Color borderColor = Color::blackColor();
  std::optional<Color> shadowColor;
  Size shadowOffset{0, -3};
  double shadowOpacity = 0;
  double shadowRadius = 3;
  double contentsScale = 1;
  double opacity = 1;
  bool hidden = false;
  Rect frame;
  std::string name;

  // The view this layer backs (nullptr for free-standing sublayers).
  View* view() const { return view_; }

  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  void removeFromSuperlayer();
  Layer* superlayer() const { return superlayer_; }

  void addAnimation(const LayerAnimation& animation, const std::string& key);
  void removeAnimation(const std::string& key);
  // Also cancels the view animations under way on the backing view (their
  // completions run with finished = false).
  void removeAllAnimations();
  const LayerAnimation* animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;

 private:
  friend class View;
  View* view_ = nullptr;
  Layer* superlayer_ = nullptr;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::map<std::string, LayerAnimation> animations_;
  std::map<std::string, unsigned long long> removalTasks_;
};

}  // namespace ui
