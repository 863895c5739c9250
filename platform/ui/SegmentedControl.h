#pragma once
// A row of segments, one selected (or none: kNoSegment). A tap on a segment
// selects it and sends ValueChanged (momentary controls select nothing).

#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace ui {

class SegmentedControl : public Control {
 public:
  static constexpr int64_t kNoSegment = -1;

  explicit SegmentedControl(std::vector<std::string> items = {});

  size_t numberOfSegments() const { return titles_.size(); }
  std::string titleForSegment(size_t index) const { return index < titles_.size() ? titles_[index] : ""; }
  void setTitle(const std::string& title, size_t index);
  void insertSegment(const std::string& title, size_t index, bool animated = false);
  void removeSegment(size_t index, bool animated = false);
  void removeAllSegments();
  void setEnabledForSegment(bool enabled, size_t index);
  bool isEnabledForSegment(size_t index) const;

  int64_t selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int64_t index);
  bool momentary = false;

  // A person taps the segment.
  bool userSelectSegment(size_t index);

  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 private:
  std::vector<std::string> titles_;
  std::vector<bool> enabled_;
  int64_t selected_ = kNoSegment;
};

}  // namespace ui
