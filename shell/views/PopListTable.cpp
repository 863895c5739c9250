#include "shell/views/PopListTable.h"

std::shared_ptr<ui::TableView> makePopListTable(ui::Rect frame, ui::TableViewDataSource* dataSource,
                                                ui::TableViewDelegate* delegate) {
  auto table = std::make_shared<ui::TableView>(frame);
  table->name = "mainTableView";
  table->showsVerticalScrollIndicator = false;
  table->showsHorizontalScrollIndicator = false;
  table->setTableFooterView(std::make_shared<ui::View>());
  table->separatorInset = {};
  table->layoutMargins = {};
  table->dataSource = dataSource;
  table->delegate = delegate;
  return table;
}
