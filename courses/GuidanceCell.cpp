/*
 * Shows a grey left panel with a title and, on the right, one button per channel, stacked top to
 * bottom; tapping a button passes it to the delegate's buttonClick. setDataArray rebuilds the
 * buttons from the channels, tagging them in order from kFirstChannelTag. layoutSubviews then
 * sizes each button to its wrapped name and stretches both panels to the total height. rowHeight
 * works out the same total from the channel data alone, so the table can size a row before any
 * cell exists.
 */
#include "courses/GuidanceCell.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextMetrics.h"

namespace {

// The width of a channel's button: the right part of a 320-point row less
// its margins.
constexpr double kNameWidth = 216;

std::string nameOf(const nlohmann::json& channel) {
  return base::textOf(base::objectWithKey(channel, "channel_name"));
}

double nameHeight(const std::string& name, double width) {
  // The height limit is effectively unbounded, so only the width forces wrapping, and the full
  // wrapped height is returned.
  return ui::TextMetrics::boundingSize(name, ui::Font::system(GuidanceCell::kFontSize), width, 1e9).height;
}

}  // namespace

GuidanceCell::GuidanceCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  selectionStyle = ui::TableViewCellSelectionStyle::None;
  leftView = std::make_shared<ui::View>(ui::Rect{0, 0, kLeftWidth, 2 * kMinButtonHeight});
  leftView->name = "leftView";
  leftView->setBackgroundColor(ui::Color::rgb(240, 240, 240));
  contentView().addSubview(leftView);
  titleLabel = std::make_shared<ui::Label>(ui::Rect{0, 10, kLeftWidth, 20});
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(15);
  titleLabel->textAlignment = ui::TextAlignment::Center;
  leftView->addSubview(titleLabel);
  rightView = std::make_shared<ui::View>(ui::Rect{kLeftWidth, 0, kNameWidth + 24, 2 * kMinButtonHeight});
  rightView->name = "rightView";
  contentView().addSubview(rightView);
}

void GuidanceCell::registerNib() {
  if (!ui::Nib::exists(kIdentifier))
    ui::Nib::registerNib(kIdentifier, [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<GuidanceCell>()}; });
}

void GuidanceCell::setDataArray(const std::vector<nlohmann::json>& channels) {
  dataArray = channels;
  // Iterates over a copy, because each removeFromSuperview changes the list being walked.
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(rightView->subviews())) sub->removeFromSuperview();
  const double width = rightView->bounds().width() - 24;
  for (size_t i = 0; i < dataArray.size(); ++i) {
    // The y and height set here are replaced in layoutSubviews; only x and width carry over.
    auto button = std::make_shared<ui::Button>(ui::Rect{12, kGap + 43.0 * i, width, kMinButtonHeight});
    button->tag = kFirstChannelTag + static_cast<int64_t>(i);
    button->setTitle(nameOf(dataArray[i]));
    button->setTitleColor(ui::Color::blackColor());
    button->titleLabel().font = ui::Font::system(kFontSize);
    button->titleLabel().numberOfLines = 0;
    button->titleLabel().textAlignment = ui::TextAlignment::Left;
    // The delegate is weak, so a tap after it has gone does nothing.
    button->addTarget(ui::TouchUpInside, [this](ui::Control& sender) {
      auto* b = dynamic_cast<ui::Button*>(&sender);
      if (auto* d = delegate.get(); d && b) d->buttonClick(*b);
    });
    rightView->addSubview(button);
  }
  setNeedsLayout();
}

double GuidanceCell::rowHeight(const std::vector<nlohmann::json>& channels) {
  double height = kGap;
  for (const auto& channel : channels) {
    const double h = nameHeight(nameOf(channel), kNameWidth);
    // Names shorter than the minimum still take the minimum height. For example, two short names
    // give kGap + 2 × (kMinButtonHeight + kGap), the same stacking that layoutSubviews uses.
    height += h < kMinButtonHeight ? kMinButtonHeight + kGap : h + kGap;
  }
  return height;
}

void GuidanceCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  double y = kGap;
  for (size_t i = 0; i < dataArray.size(); ++i) {
    ui::View* button = rightView->viewWithTag(kFirstChannelTag + static_cast<int64_t>(i));
    // A button with a missing tag is skipped without advancing y, so the buttons after it move up.
    if (!button) continue;
    const ui::Rect f = button->frame();
    const double h = std::max(kMinButtonHeight, nameHeight(nameOf(dataArray[i]), f.width()));
    button->setFrame({f.x(), y, f.width(), h});
    y += h + kGap;
  }
  const ui::Rect left = leftView->frame(), right = rightView->frame();
  // Both panels end at the last button's bottom plus kGap, which is rowHeight's total when the
  // buttons are kNameWidth wide.
  leftView->setFrame({left.x(), left.y(), left.width(), y});
  rightView->setFrame({right.x(), right.y(), right.width(), y});
}
