#pragma once
// The download-quality chooser (nib "DemoView"): three rows, "流畅品质",
// "标清品质" and "高清品质" (the user default "DownDefinition" 0, 1, 2), the
// stored one ticked, and a confirm button that stores the ticked row (one
// that cannot be stored, on a full disk, is said and the chooser stays
// open, the stored row ticked again). Closing it any other way stores
// nothing.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "shell/DemoViewDelegate.h"

class DemoView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 44;

  explicit DemoView(ui::Rect frame);

  std::shared_ptr<ui::TableView> _tableView;
  std::vector<std::string> _dataArray;
  int64_t _defaultRow = 0;
  ui::Weak<DemoViewDelegate> delegate;

  // Fills the titles and ticks the stored quality.
  void awakeFromNib() override;
  // The confirm button: stores the ticked row under "DownDefinition".
  void buttonClick();
  // Tells the delegate (when there is one) of the row.
  void tellDelegate(int64_t row);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
