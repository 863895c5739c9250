#pragma once
// The message table of the class chat: a table that tells its parent when
// it is touched (tableViewTouched) and when a gesture given to enterEditing
// has just begun (beginEditing), for parents that take part in either
// (TableViewParent). The chat takes part in neither, so for it the table is
// a plain table.
//
// THREADS: main thread.

#include "platform/ui/TableView.h"
#include "platform/ui/Weak.h"

namespace ui {
class GestureRecognizer;
}

// What a parent may answer to; a parent that is not one hears nothing.
class TableViewParent : public ui::Delegate {
 public:
  virtual void tableViewTouched() {}
  virtual void beginEditing() {}
};

class TableView : public ui::TableView {
 public:
  using ui::TableView::TableView;

  // The object told about touches; held weakly.
  ui::Weak<ui::Delegate> parent;

  void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
  // The action of an editing gesture.
  void enterEditing(ui::GestureRecognizer& gesture);
};
