/*
 * Keeps per-state maps of titles, attributed titles, title colours, images and background images.
 * lookup resolves each one by trying the exact state, then selected, then normal. Every setter and
 * every state change ends in refresh, which pushes the resolved title, colour and image into the
 * owned title label and image view, hides whichever is empty and asks for layout. layoutSubviews
 * then places the image and title as one centred block inside the content insets.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace ui {

// Both subviews start hidden, and refresh shows them once a title or image is set. A System button
// gets font size 15 and a blue normal title colour; every other type gets 18 and white.
Button::Button(Rect frame, ButtonType type) : Control(frame), type_(type) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->font = Font::system(type == ButtonType::System ? 15 : 18);
  titleLabel_->textAlignment = TextAlignment::Center;
  imageView_ = std::make_shared<ImageView>();
  titleColors_[StateNormal] = type == ButtonType::System ? Color::rgb(0, 122, 255) : Color::whiteColor();
  addSubview(imageView_);
  addSubview(titleLabel_);
  imageView_->setHidden(true);
  titleLabel_->setHidden(true);
}

std::shared_ptr<Button> Button::make(ButtonType type, Rect frame) { return std::make_shared<Button>(frame, type); }

template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  // Example: with titles set only for normal and selected, the state selected|highlighted misses
  // the exact match and takes the selected title, while highlighted alone falls back to normal.
  auto it = m.find(state);
  if (it != m.end()) return it->second;
  // Selected and highlighted together fall back to selected, then normal.
  if (state & StateSelected) {
    it = m.find(StateSelected);
    if (it != m.end()) return it->second;
  }
  it = m.find(StateNormal);
  if (it != m.end()) return it->second;
  return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
  titles_[state] = title;
  refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
  // An attributed title found through the same fallback wins over a plain title.
  if (auto a = lookup(attributedTitles_, state)) return a->string();
  return lookup(titles_, state);
}

std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state) {
  if (title) {
    attributedTitles_[state] = *title;
  } else {
    // Passing nullopt removes the attributed title for that state, so the plain title shows again.
    attributedTitles_.erase(state);
  }
  refresh();
}

void Button::setTitleColor(const Color& color, unsigned state) {
  titleColors_[state] = color;
  refresh();
}

Color Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state).value_or(Color::whiteColor()); }

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
  images_[state] = std::move(image);
  refresh();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
  backgrounds_[state] = std::move(image);
  refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
  return lookup(backgrounds_, state).value_or(nullptr);
}

Label& Button::titleLabel() { return *titleLabel_; }
ImageView& Button::imageView() { return *imageView_; }

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refresh();
}

void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  refresh();
}

void Button::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  refresh();
}

void Button::refresh() {
  unsigned s = state();
  if (auto a = lookup(attributedTitles_, s)) {
    titleLabel_->setAttributedText(*a);
  } else {
    titleLabel_->setText(lookup(titles_, s).value_or(""));
  }
  titleLabel_->textColor = titleColorForState(s);
  // The label is hidden exactly when its text is empty, and layoutSubviews reads that flag to
  // decide whether the title takes width.
  titleLabel_->setHidden(titleLabel_->text().empty());
  auto img = imageForState(s);
  imageView_->setImage(img);
  imageView_->setHidden(!img);
  // Layout is requested because the image or the title width may have changed.
  setNeedsLayout();
}

// Places the image and the title side by side: their widths add, the height is the taller of the
// two, and the proposed size is ignored. Example: a 20x20 image and a title 50 wide with line
// height 18, with insets of 5 all round, gives 80x30.
Size Button::sizeThatFits(Size) const {
  double w = 0, h = 0;
  if (auto img = imageForState(state())) {
    w += img->size.width;
    h = std::max(h, img->size.height);
  }
  std::string t = currentTitle();
  if (!t.empty()) {
    w += TextMetrics::width(t, titleLabel_->font);
    h = std::max(h, TextMetrics::lineHeight(titleLabel_->font));
  }
  return {w + contentEdgeInsets.left + contentEdgeInsets.right, h + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

void Button::layoutSubviews() {
  Rect content = insetRect(bounds(), contentEdgeInsets);
  double imgW = 0;
  // Only a visible image takes room, and its size is capped at the content box.
  if (auto img = imageView_->image(); img && !imageView_->isHidden()) {
    imgW = std::min(img->size.width, content.width());
    double imgH = std::min(img->size.height, content.height());
    double titleW = titleLabel_->isHidden() ? 0 : TextMetrics::width(titleLabel_->text(), titleLabel_->font);
    // Centres the image-plus-title block horizontally, never left of the content edge. Example:
    // content 100 wide, image 20 and title 40 give x = content.x + 20.
    double x = content.x() + std::max(0.0, (content.width() - imgW - titleW) / 2);
    imageView_->setFrame(insetRect({x, content.midY() - imgH / 2, imgW, imgH}, imageEdgeInsets));
  }
  // The title gets the rest of the content box to the right of the image, and its centre alignment
  // places the text within it.
  Rect t{content.x() + imgW, content.y(), std::max(0.0, content.width() - imgW), content.height()};
  titleLabel_->setFrame(insetRect(t, titleEdgeInsets));
}

void Button::describe(DescribeContext& context) const {
  std::string s = "button";
  if (!name.empty()) s += " @" + name;
  std::string t = currentTitle();
  if (!t.empty()) s += " " + DescribeContext::quote(t);
  auto img = currentImage();
  if (!img) img = currentBackgroundImage();
  // With no title, the line names the image's label, or else the tag, or else shows empty
  // brackets.
  if (t.empty()) s += img ? " [" + img->label() + "]" : (tag ? " #" + std::to_string(tag) : std::string(" []"));
  if (isSelected()) s += " (selected)";
  if (!isEnabled()) s += " (disabled)";
  context.line(s);
  for (const auto& v : subviews()) {
    // Its own label and image view are skipped because the line above already gives their content.
    if (v == titleLabel_ || v == imageView_ || v->isHidden()) continue;
    v->describe(context);
  }
}

}  // namespace ui
