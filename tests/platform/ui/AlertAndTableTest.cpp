// Alerts and sheets by index; a table with sections, reuse, selection and
// swipe-to-delete.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Describe.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "tests/platform/ui/DemoScreens.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Delegate for both alerts and sheets. It records each click as kind, tag, index and button title
// in one vector, so the order of answers can be checked.
class Answers : public ui::AlertViewDelegate, public ui::ActionSheetDelegate {
 public:
  std::vector<std::string> got;
  void alertViewClickedButtonAtIndex(ui::AlertView& a, int64_t i) override {
    got.push_back("alert" + std::to_string(a.tag) + ":" + std::to_string(i) + ":" + a.buttonTitleAtIndex(i));
  }
  void actionSheetClickedButtonAtIndex(ui::ActionSheet& s, int64_t i) override {
    got.push_back("sheet" + std::to_string(s.tag) + ":" + std::to_string(i) + ":" + s.buttonTitleAtIndex(i));
  }
};

class AlertAndTableTest : public UiTest {};

// Alerts put the cancel button at 0 and the other buttons after it. With no cancel title, index 0
// is the first other button and cancelButtonIndex is -1. Sheets list the other buttons first and
// cancel last, so two others put cancel at 2.
TEST_F(AlertAndTableTest, AlertsCancelAtZeroSheetsCancelLastAndQueue) {
  auto window = show(std::make_shared<ui::ViewController>());
  Answers answers;
  auto alert = ui::AlertView::make("网络提醒", "当前为非WiFi网络", &answers, "停止", {"下载"});
  alert->tag = 11;
  auto second = ui::AlertView::make(std::nullopt, "13800000000", &answers, "取消", {"呼叫"});
  second->tag = 1;
  auto noCancel = ui::AlertView::make("x", std::nullopt, &answers, std::nullopt, {"a", "b"});
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
  EXPECT_EQ(noCancel->buttonTitleAtIndex(0), "a");

  auto sheet = ui::ActionSheet::make(std::nullopt, &answers, "取消", std::nullopt, {"拍照", "从手机相册选择"});
  sheet->tag = 1;
  EXPECT_EQ(sheet->cancelButtonIndex(), 2);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "拍照");

  // A second alert shown while one is up is queued: both are listed, and the second is described
  // as waiting.
  alert->show();
  second->show();
  EXPECT_EQ(application().alerts().size(), 2u);
  std::string text = ui::describe(application());
  EXPECT_NE(text.find("alert #11 \"网络提醒\": 当前为非WiFi网络\n  [0] 停止  [1] 下载\n"), std::string::npos) << text;
  EXPECT_NE(text.find("alert (waiting) #1: 13800000000"), std::string::npos) << text;

  ui::Automation ui;
  // While an alert is up, a tap on the screen beneath it is refused.
  EXPECT_FALSE(ui.tap(ui.visibleScreen()->view().get())) << "the screen under an alert takes no taps";
  // A button the alert lacks is refused by name, and nothing is answered.
  for (const int64_t index : {2, -1}) {
    EXPECT_FALSE(ui.answerAlert(index));
    EXPECT_EQ(ui.lastError(), "the alert has no button " + std::to_string(index));
  }
  EXPECT_TRUE(answers.got.empty());
  // An index answers the front alert (#11). Answering it brings up the queued alert, which is then
  // answered by title.
  ASSERT_TRUE(ui.answerAlert(1));        // the first shown is answered first
  ASSERT_TRUE(ui.answerAlert("呼叫"));
  EXPECT_TRUE(application().alerts().empty());
  sheet->showInView(ui.visibleScreen()->view().get());
  // So is a button the sheet lacks, asked of the sheet or of the front alert.
  EXPECT_FALSE(ui.answerSheet(3));
  EXPECT_EQ(ui.lastError(), "the sheet has no button 3");
  // With only the sheet up, answerAlert applies to the sheet, so the error names the sheet.
  EXPECT_FALSE(ui.answerAlert(-1));
  EXPECT_EQ(ui.lastError(), "the sheet has no button -1");
  ASSERT_TRUE(ui.tap("从手机相册选择"));
  EXPECT_EQ(answers.got, (std::vector<std::string>{"alert11:1:下载", "alert1:1:呼叫", "sheet1:1:从手机相册选择"}));
  EXPECT_FALSE(ui.answerSheet(0)) << "the sheet is gone";
}

TEST_F(AlertAndTableTest, TableReusesCellsSelectsAndDeletesBySwipe) {
  auto list = std::make_shared<DemoListScreen>();
  // Enough rows to scroll: 40 of 44 pt in a 568 pt screen.
  list->sections = {{}, {"Dates", "Elder"}};
  for (int i = 0; i < 40; ++i) list->sections[0].push_back("Row " + std::to_string(i));
  auto window = show(list);
  auto& table = *list->table;
  EXPECT_EQ(table.numberOfRowsInSection(0), 40);
  size_t shown = table.visibleCells().size();
  EXPECT_GE(shown, 12u);
  EXPECT_LE(shown, 14u);
  // One cell was made per visible row and none extra.
  EXPECT_EQ(list->cellsMade, static_cast<int>(shown));
  EXPECT_EQ(table.cellForRow({0, 30}), nullptr) << "rows out of view have no cell";

  // Scrolling by 20 rows (880 pt) brings row 30 into view. Cells scrolled off are reused, so at
  // most two new ones are made.
  table.setContentOffset({0, 44 * 20});
  table.layoutIfNeeded();
  EXPECT_NE(table.cellForRow({0, 30}), nullptr);
  EXPECT_LE(list->cellsMade, static_cast<int>(shown) + 2) << "cells scrolled away are reused";
  EXPECT_EQ(table.cellForRow({0, 30})->textLabel()->text(), "Row 30");
  // y = 22 + 44 × 30 = 1342: past the 22 pt section header and 30 rows, which is the top of row
  // 30.
  EXPECT_EQ(table.indexPathForRowAtPoint({10, 22 + 44 * 30}), (ui::IndexPath{0, 30}));

  ui::Automation ui;
  ASSERT_TRUE(ui.selectRow(&table, {0, 25}));
  ASSERT_TRUE(ui.selectRow(&table, {1, 1}));
  // Selecting another row deselects the first, and the delegate hears the deselect before the new
  // select.
  EXPECT_EQ(list->events, (std::vector<std::string>{"select 0.25", "deselect 0.25", "select 1.1"}));
  EXPECT_EQ(table.indexPathForSelectedRow(), (ui::IndexPath{1, 1}));
  table.selectRow(ui::IndexPath{0, 0}, false, ui::TableViewScrollPosition::Top);
  EXPECT_EQ(list->events.size(), 3u) << "programmatic selection tells nobody";
  EXPECT_EQ(table.contentOffset().y, 22) << "the row's top at the top, under its section title";

  list->events.clear();
  // canEditRowAtIndexPath is false for section 1, so deleteRow fails without reaching
  // commitEditingStyle.
  EXPECT_FALSE(ui.deleteRow(&table, {1, 0})) << "the data source keeps section 1";
  ASSERT_TRUE(ui.deleteRow(&table, {0, 1}));
  EXPECT_EQ(list->events, (std::vector<std::string>{"delete Row 1"}));
  EXPECT_EQ(table.numberOfRowsInSection(0), 39);
  // After Row 1 is deleted the rows shift up, so index 1 now shows Row 2.
  EXPECT_EQ(table.cellForRow({0, 1})->textLabel()->text(), "Row 2");
}

// Delegate heights replace the defaults: section 0 rows are 60 pt and section 1 rows take the
// table default; section 0's header is 18, every other header and every footer 0.1.
TEST_F(AlertAndTableTest, HeightsHeadersAndFootersFollowTheDelegate) {
  class Sized : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
   public:
    int64_t numberOfSections(ui::TableView&) override { return 2; }
    int64_t numberOfRowsInSection(ui::TableView&, int64_t s) override { return s == 0 ? 2 : 1; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
      // The dequeue without an index path may return null here, in which case a new Subtitle cell
      // is made.
      auto cell = t.dequeueReusableCell("C");
      if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "C");
      cell->textLabel()->setText("t");
      return cell;
    }
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
      // kUseDefault leaves the height to the table, which the height check below shows as 44.
      return ip.section == 0 ? 60 : ui::TableView::kUseDefault;
    }
    double heightForHeaderInSection(ui::TableView&, int64_t s) override { return s == 0 ? 18 : 0.1; }
    double heightForFooterInSection(ui::TableView&, int64_t) override { return 0.1; }
  };
  auto screen = std::make_shared<Sized>();
  auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 400});
  table->dataSource = screen.get();
  table->delegate = screen.get();
  // Row 0.1 starts after the 18 pt header and row 0.0's 60 pt, at y 78.
  EXPECT_EQ(table->rectForRow({0, 1}), (ui::Rect{0, 18 + 60, 320, 60}));
  // Row 1.0: 18 header + 2 × 60 rows + 0.1 footer of section 0 + 0.1 header of section 1 = 138.2.
  EXPECT_DOUBLE_EQ(table->rectForRow({1, 0}).y(), 18 + 120 + 0.1 + 0.1);
  EXPECT_DOUBLE_EQ(table->rectForRow({1, 0}).height(), 44);
  // The content height adds row 1.0's 44 and section 1's 0.1 footer to 138.2, giving 182.3.
  EXPECT_DOUBLE_EQ(table->contentSize().height, 18 + 120 + 0.1 + 0.1 + 44 + 0.1);
}

}  // namespace
}  // namespace uitest
