#include "courses/ChapterViewController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

namespace {

// No chapters yet: a list without rows.
class EmptyList : public ui::TableViewDataSource {
 public:
  int64_t numberOfRowsInSection(ui::TableView&, int64_t) override { return 0; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return nullptr;
  }
};

}  // namespace

void ChapterViewController::loadView() {
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, ui::Screen::main().size()});
  tableView->name = "chapterList";
  static EmptyList empty;
  tableView->dataSource = &empty;
  setView(tableView);
}
