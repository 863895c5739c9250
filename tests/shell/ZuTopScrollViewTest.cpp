// The top tab strip: equal title cells, the selection by taps with its
// colours and sliding underline, the row ignoring taps while the underline
// moves, scrolling by show type, separators.
#include <cctype>
#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"
#include "shell/views/ZuTopCell.h"
#include "shell/views/ZuTopScrollView.h"
#include "tests/shell/SharedViewTestSupport.h"

namespace sharedviews {
namespace {

// The length of the underline's slide. Tests run the loop this long before the strip counts as
// settled and takes taps again.
constexpr double kMove = ZuTopScrollView::kLineMoveDuration;

// Records each index given to selectClickAction, in order, so a test can check both how often the
// delegate was told and which titles.
class SelectionLog : public ZuTopScrollViewDelegate {
 public:
  std::vector<int64_t> selected;
  void selectClickAction(int64_t index) override { selected.push_back(index); }
};

// Counts the cells the row asks for, to tell a reload from none.
class CountingStrip : public ZuTopScrollView {
 public:
  using ZuTopScrollView::ZuTopScrollView;
  // Goes up once per cell the collection view asks for. An unchanged count after a tap means the
  // row was not reloaded.
  int cellsMade = 0;
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                 const ui::IndexPath& ip) override {
    ++cellsMade;
    // Hands the request to the real strip, so the cells under test are the strip's own ZuTopCells.
    return ZuTopScrollView::cellForItemAtIndexPath(cv, ip);
  }
};

// Distinct titles "T0", "T1", and so on, so a tap by text always finds exactly one cell.
std::vector<std::string> titles(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("T" + std::to_string(i));
  return out;
}

class ZuTopScrollViewTest : public SharedViewTest {
 protected:
  // The cell count, show type and delegate are set before the titles are loaded. The window is
  // then laid out so that cell() finds cells that are already placed.
  std::shared_ptr<CountingStrip> makeStrip(int64_t cellCount, std::vector<std::string> list, int64_t showType = 0) {
    strip = host(std::make_shared<CountingStrip>(ui::Rect{0, 64, 320, 40}));
    strip->setCellCount(cellCount);
    strip->setShowType(showType);
    strip->delegate = &log;
    strip->reloadViewWith(std::move(list));
    window().layoutIfNeeded();
    return strip;
  }
  // Null when the collection view gives back no cell for the item, or when the cell is not a
  // ZuTopCell.
  ZuTopCell* cell(int64_t item) {
    return dynamic_cast<ZuTopCell*>(strip->mainCollectionView->cellForItem(ui::IndexPath::forItem(item, 0)));
  }
  // A finger on title i, wherever the row stands.
  void select(int64_t item) { strip->mainCollectionView->userSelectItem(ui::IndexPath::forItem(item, 0)); }

  std::shared_ptr<CountingStrip> strip;
  // The strip's delegate points at this log, which lives as long as the fixture.
  SelectionLog log;
};

TEST_F(ZuTopScrollViewTest, TappingATitleSelectsItAndSlidesTheUnderline) {
  makeStrip(3, {"课程", "教师", "班级"});
  // 320 / 3 = 106.67 is cut down to 106, so the three cells span 318 points.
  EXPECT_EQ(strip->cellWidth, 106) << "320 / 3 in whole points";
  // The underline is 2 high at y = 40 − 2 = 38, under the first title and as wide as a cell.
  EXPECT_EQ(strip->lineView->frame(), (ui::Rect{0, 38, 106, 2}));
  EXPECT_EQ(strip->lineView->backgroundColor(), ZuTopScrollView::themeColor());
  ASSERT_NE(cell(2), nullptr);
  // The third cell starts at 2 × 106 = 212.
  EXPECT_EQ(cell(2)->frame(), (ui::Rect{212, 0, 106, 40}));
  EXPECT_EQ(cell(0)->titleLabel->textColor, ZuTopScrollView::themeColor());
  EXPECT_EQ(cell(1)->titleLabel->textColor, ui::Color::blackColor());

  ui::Automation ui;
  ASSERT_TRUE(ui.tap("班级")) << ui.lastError();
  EXPECT_EQ(log.selected, (std::vector<int64_t>{2})) << "told as the underline starts moving";
  EXPECT_EQ(strip->selectRow, 2);
  // Right after the tap, the frame already reads the underline's end position.
  EXPECT_EQ(strip->lineView->frame(), (ui::Rect{212, 38, 106, 2}));
  EXPECT_EQ(cell(2)->titleLabel->textColor, ZuTopScrollView::themeColor()) << "colours change at once";
  EXPECT_EQ(cell(0)->titleLabel->textColor, ui::Color::blackColor());
  EXPECT_NE(ui.describe().find("top tabs: 课程 | 教师 | [班级]"), std::string::npos) << ui.describe();

  // Taps stay off for the whole slide and come back after kMove.
  EXPECT_FALSE(strip->mainCollectionView->userInteractionEnabled);
  loop().runFor(kMove);
  EXPECT_TRUE(strip->mainCollectionView->userInteractionEnabled);
}

TEST_F(ZuTopScrollViewTest, TappingTheSelectedTitleDoesNothing) {
  makeStrip(3, {"A", "B", "C"});
  const int before = strip->cellsMade;
  ui::Automation ui;
  ASSERT_TRUE(ui.tap("A"));
  EXPECT_TRUE(log.selected.empty());
  EXPECT_EQ(strip->cellsMade, before) << "no reload";
  // No animation is running, so the underline was not moved.
  EXPECT_EQ(ui::Animator::shared().runningCount(), 0u) << "no underline move";
  EXPECT_TRUE(strip->mainCollectionView->userInteractionEnabled);
}

TEST_F(ZuTopScrollViewTest, ASecondTapIsIgnoredUntilTheUnderlineHasArrived) {
  makeStrip(3, {"A", "B", "C"});
  ui::Automation ui;
  ASSERT_TRUE(ui.tap("B"));
  // This tap falls inside the slide and is ignored. Its result is not checked, because the row
  // refuses it.
  ui.tap("C");
  // Even 0.01 s before the slide ends, the second tap on "C" is still ignored.
  loop().runFor(kMove - 0.01);
  ui.tap("C");
  EXPECT_EQ(log.selected, (std::vector<int64_t>{1}));
  EXPECT_EQ(strip->lineView->frame().x(), 106);
  loop().runFor(0.01);
  // Once the full kMove has passed, the tap on "C" is taken and the underline moves to 2 × 106 =
  // 212.
  ASSERT_TRUE(ui.tap("C"));
  EXPECT_EQ(log.selected, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(strip->lineView->frame().x(), 212);
}

struct ScrollCase {
  const char* what;
  int64_t showType;
  int64_t cellCount;
  int titleCount;
  std::vector<int64_t> selections;
  // Counted in cell widths, so each case holds whatever width the cell count gives: 320 / 4 = 80,
  // 320 / 5 = 64.
  std::vector<double> offsets;  // the row's offset after each selection settles
};

class ZuTopScrollViewShowTypeTest : public ZuTopScrollViewTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ZuTopScrollViewShowTypeTest, RowScrollsForTheSelection) {
  const ScrollCase& c = GetParam();
  makeStrip(c.cellCount, titles(c.titleCount), c.showType);
  const double w = static_cast<double>(strip->cellWidth);
  ASSERT_EQ(c.selections.size(), c.offsets.size());
  for (size_t k = 0; k < c.selections.size(); ++k) {
    // Selects through the collection view rather than by a hit, so a title scrolled out of view
    // can still be chosen.
    select(c.selections[k]);
    loop().runFor(kMove);
    EXPECT_EQ(strip->contentOffset().x, c.offsets[k] * w)
        << c.what << ": after selecting " << c.selections[k] << " (w = " << w << ")";
    EXPECT_EQ(strip->contentOffset().y, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZuTopScrollViewShowTypeTest,
    ::testing::Values(
        ScrollCase{"just in view", 2, 4, 10, {6, 1, 9, 7}, {3, 1, 6, 6}},
        ScrollCase{"centred, odd count", 1, 5, 10, {6, 9, 1, 2}, {4, 5, 0, 0}},
        ScrollCase{"centred, fewer titles than cells never goes below 0", 1, 5, 4, {3, 2}, {0, 0}},
        ScrollCase{"centred needs an odd count", 1, 4, 10, {6, 9}, {0, 0}},
        ScrollCase{"never", 0, 4, 10, {6, 9}, {0, 0}}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) {
      // The case's words, as a test name gives them room: "centred_odd_count".
      std::string name;
      // Letters and digits are kept. Each run of other characters becomes a single underscore,
      // never at the start, and trailing ones are dropped below.
      for (const char* c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        else if (!name.empty() && name.back() != '_') name += '_';
      }
      while (!name.empty() && name.back() == '_') name.pop_back();
      return name;
    });

TEST_F(ZuTopScrollViewTest, SeparatorsNeverOnTheFirstTitle) {
  makeStrip(4, titles(4));
  EXPECT_TRUE(cell(1)->lineView->isHidden()) << "separators start hidden";
  strip->setSeparatorHidden(false);
  strip->setSeparatorTop(5);
  // Changing the separator setting leaves the cells that already exist as they are.
  EXPECT_TRUE(cell(1)->lineView->isHidden()) << "shown from the next reload";
  strip->reloadView();
  window().layoutIfNeeded();
  // The first title has no separator even when separators are shown.
  EXPECT_TRUE(cell(0)->lineView->isHidden());
  for (int64_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(cell(i)->lineView->isHidden()) << i;
    EXPECT_EQ(cell(i)->lineView->frame().y(), 5);
    // Height 40 − 2 × 5 = 30.
    EXPECT_EQ(cell(i)->lineView->frame().height(), 30) << "inset 5 pt from top and bottom of 40";
  }
}

TEST_F(ZuTopScrollViewTest, ASelectedColourOfItsOwnLeavesTheUnderlineInTheTheme) {
  auto s = makeStrip(2, {"下载中", "已下载"});
  s->setTextSelectedtColor(ui::Color::blackColor());
  s->setTextDefaultColor(ui::Color::grayColor());
  s->setTopColor(ui::Color::whiteColor());
  select(1);
  window().layoutIfNeeded();
  EXPECT_EQ(cell(1)->titleLabel->textColor, ui::Color::blackColor());
  EXPECT_EQ(cell(0)->titleLabel->textColor, ui::Color::grayColor());
  // Only the title colours follow the new setters. The underline keeps the theme colour.
  EXPECT_EQ(s->lineView->backgroundColor(), ZuTopScrollView::themeColor());
  EXPECT_EQ(s->mainCollectionView->backgroundColor(), ui::Color::whiteColor());
  // Two cells are 160 wide each, so selecting item 1 puts the underline at x = 160.
  EXPECT_EQ(s->lineView->frame(), (ui::Rect{160, 38, 160, 2}));
  s->setLineHeight(3);
  // The new height makes y = 40 − 3 = 37. The x goes back to 0 even though item 1 is still
  // selected.
  EXPECT_EQ(s->lineView->frame(), (ui::Rect{0, 37, 160, 3})) << "a new height puts it back under the first title";
}

}  // namespace
}  // namespace sharedviews
