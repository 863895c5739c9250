#pragma once
// A channel row of the channel guide (nib "GuidanceCell"): the group's title
// on the left ("按专题分", "按岗位分"), and on the right one button per
// channel, each as tall as its name needs (at least 40 points). A tapped
// channel is reported to the delegate.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/Weak.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class GuidanceCellDelegate : public ui::Delegate {
 public:
  // A channel button (tag 10 + its place in the group) was tapped.
  virtual void buttonClick(ui::Button& button) {}
};

class GuidanceCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "GuidanceCell";
  static constexpr int64_t kFirstChannelTag = 10;
  static constexpr double kFontSize = 18;
  static constexpr double kLeftWidth = 80;
  static constexpr double kMinButtonHeight = 40;
  static constexpr double kGap = 3;

  GuidanceCell();
  // The nib's factory (registered under kIdentifier).
  static void registerNib();

  std::shared_ptr<ui::View> leftView;
  std::shared_ptr<ui::View> rightView;
  std::shared_ptr<ui::Label> titleLabel;
  std::vector<nlohmann::json> dataArray;
  ui::Weak<GuidanceCellDelegate> delegate;

  // One button per channel (the buttons shown before go).
  void setDataArray(const std::vector<nlohmann::json>& channels);
  // The height of a row holding the channels: 3, plus 43 for each name
  // under 40 points tall (system font 18 at a width of 216), else its height
  // plus 3.
  static double rowHeight(const std::vector<nlohmann::json>& channels);

  void layoutSubviews() override;
};
