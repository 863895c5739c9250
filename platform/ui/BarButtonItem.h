#pragma once
// A button on a navigation bar or toolbar: a title, an image, a custom view
// or a system item (done, flexible space, ...), with an action.
//
// The appearance settings (BarButtonItem::appearance()) apply to items made
// afterwards.
//
// What the item shows (its title, image and whether it is enabled) changes
// through its setters, and every bar showing the item rebuilds its button at
// once: the button a tap finds is the one the screen shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"

namespace ui {

class Image;
class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };

enum class BarButtonSystemItem { None, Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Trash, Refresh, Search };

class BarButtonItem {
 public:
  using Action = std::function<void(BarButtonItem&)>;

  struct Appearance {
    std::optional<Color> tintColor;
  };
  // The settings applied to every item made afterwards.
  static Appearance& appearance();

  BarButtonItem();
  static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, BarButtonItemStyle style, Action action);
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                  Action action);
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
  static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = {});

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // Told of every change of what the item shows. Held weakly: a bar keeps
  // its listener as long as it may show the item.
  using ChangeListener = std::function<void()>;
  void addChangeListener(const std::shared_ptr<ChangeListener>& listener);

  BarButtonItemStyle style = BarButtonItemStyle::Plain;
  BarButtonSystemItem systemItem = BarButtonSystemItem::None;
  std::shared_ptr<View> customView;
  std::optional<Color> tintColor;
  double width = 0;
  int64_t tag = 0;
  // What a tap on the item does, when its title does not say it and it
  // matters before tapping ("signs out at once"): the automation's `back`
  // tells it of a left item that is no way back.
  std::string accessibilityHint;
  Action action;

  // What a person sees: the title, the system item's word, or the image name.
  std::string displayText() const;
  bool isSpace() const {
    return systemItem == BarButtonSystemItem::FlexibleSpace || systemItem == BarButtonSystemItem::FixedSpace;
  }
  // A tap on the item (an item with a custom view gets its taps there).
  void activate();

 private:
  void changed();
  std::string title_;
  std::shared_ptr<Image> image_;
  bool enabled_ = true;
  std::vector<std::weak_ptr<ChangeListener>> listeners_;
};

}  // namespace ui
