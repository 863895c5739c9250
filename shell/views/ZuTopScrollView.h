#pragma once
// The row of tab titles at the top of list screens: equally wide titles in
// a horizontally scrolling row, a coloured underline under the selected one.
// A tap on another title selects it, slides the underline there in 0.3 s
// (the row ignores taps meanwhile), scrolls the row by the show type and
// tells the delegate at once.
//
//   auto strip = std::make_shared<ZuTopScrollView>(ui::Rect{0, 64, 320, 40});
//   strip->setCellCount(4);          // titles across the strip
//   strip->setShowType(2);           // keep the selection in view
//   strip->delegate = this;
//   strip->reloadViewWith({"2015", "2014", "2013"});
//
// H below is the strip's height. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

class ZuTopScrollViewDelegate : public ui::Delegate {
 public:
  // A title other than the selected one was tapped; index is the new selection.
  virtual void selectClickAction(int64_t index) {}
};

class ZuTopScrollView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "ZuTopCell";
  static constexpr double kLineMoveDuration = 0.3;
  // The theme colour: selected title and underline.
  static ui::Color themeColor() { return ui::Color::rgb(0, 113, 220); }

  explicit ZuTopScrollView(ui::Rect frame);
  ~ZuTopScrollView() override;

  std::shared_ptr<ui::CollectionView> mainCollectionView;
  // The underline; it lies in the row so that it scrolls with the titles.
  std::shared_ptr<ui::View> lineView;
  std::vector<std::string> list;
  int64_t selectRow = 0;
  int64_t cellWidth = 0;
  int64_t cellCount = 0;
  int64_t lineHeight = 2;
  double separatorTop = 8.0;
  bool separatorHidden = true;
  ui::Color textDefaultColor = ui::Color::blackColor();
  ui::Color textSelectedtColor = themeColor();
  // On a selection: 0 the row stays, 1 centre the selection (odd cell counts
  // only), 2 scroll just enough to show it.
  int64_t showType = 0;
  ui::Weak<ZuTopScrollViewDelegate> delegate;

  // Replaces the titles and reloads the row; the selection index stays.
  void reloadViewWith(std::vector<std::string> titles);
  void reloadView();
  // n titles across the strip (n of at least 1; less counts as 1): each
  // strip width / n whole points wide. The underline goes back under the first title.
  void setCellCount(int64_t count);
  void setLineHeight(int64_t height);
  // Underline at (0, H - lineHeight, cellWidth, lineHeight).
  void reloadLineView();
  // Shown from the next reload of the row.
  void setSeparatorHidden(bool hidden) { separatorHidden = hidden; }
  void setSeparatorTop(double top) { separatorTop = top; }
  void setTextDefaultColor(const ui::Color& color) { textDefaultColor = color; }
  // The selected title's colour; the underline keeps the theme colour it took
  // at construction.
  void setTextSelectedtColor(const ui::Color& color) { textSelectedtColor = color; }
  // From the next selection.
  void setShowType(int64_t type) { showType = type; }
  // The row's background.
  void setTopColor(const ui::Color& color);
  // Scrolls the row there with animation.
  void setContentOffset(ui::Point offset);
  ui::Point contentOffset() const;

  // Scrolls the row for a selection of index i, by the show type.
  void showItemWith(int64_t index);
  // Slides the underline under the selected title over 0.3 s; the row takes
  // taps again when it arrives.
  void moveLineView();

  // --- the row's data source and delegate
  int64_t numberOfItemsInSection(ui::CollectionView& collectionView, int64_t section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 const ui::IndexPath& indexPath) override;
  std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                 const ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

  // "top tabs: 2015 | [2014] | 2013" with the titles in view.
  void describe(ui::DescribeContext& context) const override;

 private:
  void scrollRowTo(double x);
};
