#pragma once
// The list inside the small pop-up pickers (the urgent notices, the
// enrolments of a downloaded course): a table over the given frame without
// scroll indicators, without separator insets or margins and without
// separator lines below its last row.

#include <memory>
#include <string>

#include "platform/ui/TableView.h"

std::shared_ptr<ui::TableView> makePopListTable(ui::Rect frame, ui::TableViewDataSource* dataSource,
                                                ui::TableViewDelegate* delegate);

// The height of a row of such a picker showing `text` in the system font of
// 14 points over three quarters of the screen's width: 44 when the text
// measures under 44 points wide, else its wrapped height plus 40.
double popListRowHeight(const std::string& text);
