/*
 * Declares a control whose look is chosen per control state. Each setter keys a value by a state
 * bit mask, and the matching getter falls back to the selected entry and then to the normal entry.
 * The current* helpers apply this to the control's present state. The overridden state setters and
 * the private refresh keep the owned title label and image view in step with those maps.
 */
#pragma once
// A push button with per-state titles, title colours, images and background
// images (falling back to the normal state's), and target-action.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace ui {

class Image;
class ImageView;
class Label;

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> make(ButtonType type, Rect frame = {});

  ButtonType buttonType() const { return type_; }

  // state is a bit mask of State flags; a title stored for a combined mask matches exactly that
  // mask first, before the fallbacks.
  void setTitle(const std::string& title, unsigned state = StateNormal);
  std::optional<std::string> titleForState(unsigned state) const;
  std::string currentTitle() const;
  void setAttributedTitle(std::optional<AttributedString> title, unsigned state = StateNormal);

  void setTitleColor(const Color& color, unsigned state = StateNormal);
  Color titleColorForState(unsigned state) const;
  Color currentTitleColor() const { return titleColorForState(state()); }

  void setImage(std::shared_ptr<Image> image, unsigned state = StateNormal);
  std::shared_ptr<Image> imageForState(unsigned state) const;
  std::shared_ptr<Image> currentImage() const { return imageForState(state()); }

  void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = StateNormal);
  std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
  std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  // The label showing the current title, and the image view.
  Label& titleLabel();
  ImageView& imageView();

  // contentEdgeInsets shrinks the box used by sizeThatFits and layoutSubviews. titleEdgeInsets and
  // imageEdgeInsets then shrink each subview's frame within it.
  EdgeInsets contentEdgeInsets;
  EdgeInsets titleEdgeInsets;
  EdgeInsets imageEdgeInsets;
  bool adjustsImageWhenHighlighted = true;
  bool showsTouchWhenHighlighted = false;

  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  void setEnabled(bool enabled) override;

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  void describe(DescribeContext& context) const override;

 private:
  // Static, so one template serves all five maps.
  template <typename T>
  static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
  void refresh();

  ButtonType type_;
  // Keyed by state mask; a state with no entry falls back through lookup.
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, AttributedString> attributedTitles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, std::shared_ptr<Image>> images_;
  std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
  // Created in the constructor and added as subviews there, so the references that titleLabel()
  // and imageView() return stay valid for the button's life.
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
};

}  // namespace ui
