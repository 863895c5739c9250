#pragma once
// Dots for the pages of a pager. A tap moves to the next page (or the
// previous, left of the middle) and sends ValueChanged.

#include <optional>

#include "platform/ui/Control.h"

namespace ui {

class PageControl : public Control {
 public:
  explicit PageControl(Rect frame = {});
  int64_t numberOfPages = 0;
  int64_t currentPage() const { return current_; }
  void setCurrentPage(int64_t page);
  bool hidesForSinglePage = false;
  // The dots of pages that turn by themselves (a banner on a timer): the
  // description says how many there are, not which is current, since that
  // depends only on when it is read.
  bool pagesTurnByThemselves = false;
  std::optional<Color> pageIndicatorTintColor;
  std::optional<Color> currentPageIndicatorTintColor;

  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 private:
  int64_t current_ = 0;
};

}  // namespace ui
