// The small shared views: the keyboard's done bar and the indented cell.
#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/views/TableViewCell.h"
#include "shell/views/ToolBarView.h"
#include "tests/shell/SharedViewTestSupport.h"

namespace sharedviews {
namespace {

// Shared fixture only; each test hosts its own view, so no state is carried between tests.
class SmallSharedViewsTest : public SharedViewTest {};

// Counts the calls to resignKeyBoard, so a test can see whether the done bar reached its delegate
// and how many times.
class KeyboardOwner : public ToolBarViewDelegate {
 public:
  int resigned = 0;
  void resignKeyBoard() override { ++resigned; }
};

TEST_F(SmallSharedViewsTest, TheDoneBarTellsItsDelegateWhenThereIsOne) {
  auto bar = host(std::make_shared<ToolBarView>(ui::Rect{0, 300, 320, 30}));
  EXPECT_EQ(bar->barStyle, ui::BarStyle::Black);
  ui::Automation ui;
  EXPECT_NE(ui.describe().find("toolbar: [完成]"), std::string::npos) << ui.describe();
  // A bar with no delegate still takes the tap: the tap must succeed and have no effect.
  ASSERT_TRUE(ui.tap("完成")) << "no delegate: nothing happens, " << ui.lastError();
  {
    KeyboardOwner owner;
    bar->toolDelegate = &owner;
    ASSERT_TRUE(ui.tap("完成"));
    EXPECT_EQ(owner.resigned, 1);
  }
  ASSERT_TRUE(ui.tap("完成")) << "a delegate that has gone is not called";
}

TEST_F(SmallSharedViewsTest, TheCellsPictureMovesRightWithItsIndentation) {
  // Each cell gets the same width, a 20 x 20 picture and a title, with an indentation width of 10
  // and the given level. A forced layout puts the picture's frame in place before it is read.
  auto layOut = [](ui::TableViewCell& cell, int64_t level) {
    cell.setFrame({0, 0, 320, 44});
    cell.indentationLevel = level;
    cell.indentationWidth = 10;
    cell.imageView()->setImage(ui::Image::filled({20, 20}));
    cell.textLabel()->setText("第一章");
    cell.setNeedsLayout();
    cell.layoutIfNeeded();
  };
  // The platform's own cell gives the baseline picture frame that the others are measured against.
  ui::TableViewCell plain;
  layOut(plain, 0);
  const ui::Rect plainPicture = plain.imageView()->frame();

  TableViewCell atZero;
  layOut(atZero, 0);
  EXPECT_EQ(atZero.imageView()->frame(), plainPicture) << "level 0 lays out as a plain cell";

  TableViewCell indented;
  layOut(indented, 2);
  // With level 2 and an indentation width of 10, the picture moves 2 × 10 = 20 points right.
  EXPECT_EQ(indented.imageView()->frame(), plainPicture.offsetBy(20, 0));
  // A second layout pass must not add the 20 points again.
  indented.setNeedsLayout();
  indented.layoutIfNeeded();
  EXPECT_EQ(indented.imageView()->frame(), plainPicture.offsetBy(20, 0)) << "the same at every layout pass";
}

}  // namespace
}  // namespace sharedviews
