#include "shell/views/ToolBarView.h"

#include "platform/ui/BarButtonItem.h"

ToolBarView::ToolBarView(ui::Rect frame) : ui::Toolbar(frame) {
  barStyle = ui::BarStyle::Black;
  auto space = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace); };
  // The bar owns its items, so the item's action may call back into it.
  auto done = ui::BarButtonItem::withTitle(kDoneTitle, ui::BarButtonItemStyle::Done, [this](ui::BarButtonItem&) {
    resignKeyboard();
  });
  setItems({space(), space(), done});
}

void ToolBarView::resignKeyboard() {
  if (auto* d = toolDelegate.get()) d->resignKeyBoard();
}
