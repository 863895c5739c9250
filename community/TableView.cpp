/*
 * Tells the parent about a touch or the Began phase of an editing gesture, but only when the
 * parent is a TableViewParent; touches still reach the base table afterwards.
 */
#include "community/TableView.h"

#include "platform/ui/GestureRecognizer.h"

void TableView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
  if (auto* listener = dynamic_cast<TableViewParent*>(parent.get())) listener->tableViewTouched();
  ui::TableView::touchesBegan(touches, event);
}

void TableView::enterEditing(ui::GestureRecognizer& gesture) {
  if (gesture.state != ui::GestureState::Began) return;
  if (auto* listener = dynamic_cast<TableViewParent*>(parent.get())) listener->beginEditing();
}
