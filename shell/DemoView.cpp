/*
 * Runs the download-quality chooser. awakeFromNib fills the three titles and ticks the stored
 * "DownDefinition" row. Selecting a row moves the tick and reports that row to the delegate at
 * once. The confirm button writes _defaultRow to the user defaults before sending kConfirmed.
 * _defaultRow is the shared state: the row every cell is ticked against, and the value that is
 * stored.
 */
#include "shell/DemoView.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/net/DataManager.h"
#include "core/util/ShowManager.h"
#include "platform/base/Log.h"

#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "shell/DemoCell.h"

DemoView::DemoView(ui::Rect frame) : ui::View(frame) {}

void DemoView::awakeFromNib() {
  ui::View::awakeFromNib();
  _dataArray = {"流畅品质", "标清品质", "高清品质"};
  // The stored value is used directly as the row index, so 0, 1 and 2 select the three titles in
  // order.
  _defaultRow = base::UserDefaults::standard().integerForKey("DownDefinition");
  if (_tableView) {
    _tableView->reloadData();
    _tableView->selectRow(ui::IndexPath{0, _defaultRow}, true, ui::TableViewScrollPosition::None);
  }
}

void DemoView::buttonClick() {
  errno = 0;
  if (!base::UserDefaults::standard().setAndSynchronize({{"DownDefinition", _defaultRow}})) {
    // Not stored (a full disk): the member is told, the chooser stays open
    // with the stored quality ticked again, to be chosen once there is room.
    const int why = errno != 0 ? errno : EIO;
    base::log::line("download quality not stored");
    ShowManager::sharedManager().showInfo(DataManager::writeFailureText(why));
    _defaultRow = base::UserDefaults::standard().integerForKey("DownDefinition");
    if (_tableView) {
      _tableView->reloadData();
      _tableView->selectRow(ui::IndexPath{0, _defaultRow}, false, ui::TableViewScrollPosition::None);
    }
    return;
  }
  tellDelegate(DemoViewDelegate::kConfirmed);
}

void DemoView::tellDelegate(int64_t row) {
  if (auto* d = delegate.get()) d->selectRowWith(row);
}

int64_t DemoView::numberOfRowsInSection(ui::TableView&, int64_t) { return static_cast<int64_t>(_dataArray.size()); }

std::shared_ptr<ui::TableViewCell> DemoView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
  // A reused cell comes first, then one from the nib, then one built in code, so a missing nib
  // still yields a row.
  auto cell = std::dynamic_pointer_cast<DemoCell>(tableView.dequeueReusableCell("DemoCell"));
  if (!cell) cell = ui::Nib::loadFirst<DemoCell>("DemoCell", nullptr);
  if (!cell) cell = std::make_shared<DemoCell>();
  // A row with no matching title gets the empty text rather than an out-of-range read.
  const std::string* title = base::safeAt(_dataArray, static_cast<size_t>(indexPath.row));
  cell->titleLabel->setText(title ? *title : "");
  cell->setTicked(indexPath.row == _defaultRow);
  return cell;
}

double DemoView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

void DemoView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  _defaultRow = indexPath.row;
  tellDelegate(indexPath.row);
  // Only the visible cell is ticked here; a deselected row loses its tick in
  // didDeselectRowAtIndexPath, and cells drawn later take the tick from _defaultRow.
  if (auto* cell = dynamic_cast<DemoCell*>(tableView.cellForRow(indexPath))) cell->setTicked(true);
}

void DemoView::didDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  if (auto* cell = dynamic_cast<DemoCell*>(tableView.cellForRow(indexPath))) cell->setTicked(false);
}
