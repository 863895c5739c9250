#pragma once
// The list inside the small pop-up pickers (the urgent notices, the
// enrolments of a downloaded course): a table over the given frame without
// scroll indicators, without separator insets or margins and without
// separator lines below its last row.

#include <memory>

#include "platform/ui/TableView.h"

std::shared_ptr<ui::TableView> makePopListTable(ui::Rect frame, ui::TableViewDataSource* dataSource,
                                                ui::TableViewDelegate* delegate);
