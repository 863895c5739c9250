/*
 * Builds the table the pop-up pickers use and measures their rows; the two functions share no
 * state.
 */
#include "shell/views/PopListTable.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TextMetrics.h"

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

double popListRowHeight(const std::string& text) {
  const ui::Size size =
      ui::TextMetrics::boundingSize(text, ui::Font::system(14), ui::Screen::main().size().width * 3 / 4, 1000);
  // Example on a 320-point screen: the text is measured within 240 points; a word 30 points wide
  // gives 44, and a text wrapping to 34 points high gives 74.
  return size.width < 44 ? 44 : size.height + 40;
}
