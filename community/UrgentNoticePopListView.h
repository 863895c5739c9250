#pragma once
// The urgent-notice pop-up of the launcher: a title bar "公告" over a list of
// the unread notices, numbered "1、", "2、"...; a tapped row is reported to
// the delegate (held weakly), which opens the notice.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

class UrgentNoticeEntity;

namespace ui {
class Label;
}

class UrgentNoticePopListViewDelegate : public ui::Delegate {
 public:
  // The row of that index was tapped.
  virtual void groupClick(int64_t row) {}
};

class UrgentNoticePopListView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr double kTitleHeight = 30;
  static constexpr double kFontSize = 15;

  // initWithFrame: the title bar and, below it, the list filling the rest.
  explicit UrgentNoticePopListView(ui::Rect frame);

  // The notices shown, in the order given.
  std::vector<std::shared_ptr<UrgentNoticeEntity>> list;
  std::shared_ptr<ui::TableView> mainTableView;
  std::shared_ptr<ui::Label> titleLabel;
  ui::Weak<UrgentNoticePopListViewDelegate> delegate;

  // Replaces the list and redraws the rows.
  void reloadData(std::vector<std::shared_ptr<UrgentNoticeEntity>> notices);

  // Height of the row numbered `number` (1-based) with that title in a
  // pop-up of that width: the title's height in the system font of 15
  // points beside the number (at most 1000), plus 16.
  static double rowHeight(const std::string& title, int64_t number, double popupWidth);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
