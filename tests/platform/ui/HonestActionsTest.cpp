// What the automation (and so the terminal) does on a person's behalf: a
// failed action has done nothing, and says why; covered targets, closing a
// pop-up, going back only through a back button, correcting a field, and
// texts that match more than one thing.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class HonestActionsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen = std::make_shared<ui::ViewController>();
    screen->setTitle("Home");
    nav = std::make_shared<ui::NavigationController>(screen);
    window = show(nav);
    button = ui::Button::make(ui::ButtonType::System, {20, 200, 280, 40});
    button->setTitle("Open");
    button->addTarget(ui::TouchUpInside, [this](ui::Control&) { ++taps; });
    screen->view()->addSubview(button);
  }
  std::shared_ptr<ui::PopoverView> showPopover(bool closesOutside = true) {
    auto content = std::make_shared<ui::Label>(ui::Rect{0, 0, 240, 100});
    content->setText("Notices");
    auto popover = std::make_shared<ui::PopoverView>();
    popover->dismissesOnOutsideTap = closesOutside;
    popover->showAtPoint({160, 150}, ui::PopoverArrowDirection::Up, content, nav->view().get());
    return popover;
  }
  std::shared_ptr<ui::ViewController> screen;
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::Button> button;
  int taps = 0;
};

TEST_F(HonestActionsTest, ACoveredTapIsNotDeliveredAndNamesWhatCoversIt) {
  ui::Automation ui;
  auto popover = showPopover();
  EXPECT_FALSE(ui.tap("Open"));
  EXPECT_EQ(taps, 0);
  EXPECT_TRUE(popover->isShown()) << "the tap did not reach the popover either";
  EXPECT_EQ(ui.lastError(), "button \"Open\" is covered by popover: label \"Notices\"; nothing was tapped (close closes it)");

  // `close` is the way out; then the tap goes through.
  ASSERT_TRUE(ui.close()) << ui.lastError();
  EXPECT_FALSE(popover->isShown());
  ASSERT_TRUE(ui.tap("Open")) << ui.lastError();
  EXPECT_EQ(taps, 1);

  // A spinner overlay over the whole screen covers it too.
  auto overlay = ui::StatusOverlayView::showAddedTo(window.get(), false);
  overlay->labelText = "Loading...";
  EXPECT_FALSE(ui.tap("Open"));
  EXPECT_EQ(taps, 1);
  EXPECT_NE(ui.lastError().find("covered by overlay spinner \"Loading...\""), std::string::npos) << ui.lastError();
  overlay->hide(false);
  EXPECT_TRUE(ui.tap("Open"));
  EXPECT_EQ(taps, 2);
}

TEST_F(HonestActionsTest, ACoveredLongPressOrDoubleTapIsRefusedLikeATap) {
  int presses = 0;
  button->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([&presses](ui::GestureRecognizer& r) {
    if (r.state == ui::GestureState::Began) ++presses;
  }));
  ui::Automation ui;
  auto overlay = ui::StatusOverlayView::showAddedTo(window.get(), false);
  overlay->labelText = "Saved";
  EXPECT_FALSE(ui.longPress(button.get()));
  EXPECT_NE(ui.lastError().find("covered by overlay"), std::string::npos) << ui.lastError();
  EXPECT_FALSE(ui.doubleTap(button.get()));
  EXPECT_NE(ui.lastError().find("covered by overlay"), std::string::npos) << ui.lastError();
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(taps, 0);

  overlay->hide(false);
  EXPECT_TRUE(ui.longPress(button.get())) << ui.lastError();
  EXPECT_EQ(presses, 1);
}

TEST_F(HonestActionsTest, AScreenIgnoringTouchesLetsNoneThroughToTheScreenItCovers) {
  // A full-screen screen that ignores touches for a while (one loading its
  // media): neither its buttons nor the screen beneath take a tap.
  auto player = std::make_shared<ui::ViewController>();
  auto play = ui::Button::make(ui::ButtonType::System, {20, 200, 280, 40});
  play->setTitle("Play");
  int plays = 0;
  play->addTarget(ui::TouchUpInside, [&plays](ui::Control&) { ++plays; });
  player->view()->addSubview(play);
  nav->presentViewController(player, false);
  player->view()->userInteractionEnabled = false;

  ui::Automation ui;
  EXPECT_FALSE(ui.tap("Play"));
  EXPECT_NE(ui.lastError().find("button \"Play\" takes no touches now"), std::string::npos) << ui.lastError();
  window->tapAt(play->convertPointTo(play->bounds().center(), nullptr));
  EXPECT_EQ(plays, 0);
  EXPECT_EQ(taps, 0) << "the touch fell through to the covered screen";

  player->view()->userInteractionEnabled = true;
  EXPECT_TRUE(ui.tap("Play")) << ui.lastError();
  EXPECT_EQ(plays, 1);
  EXPECT_EQ(taps, 0);
}

TEST_F(HonestActionsTest, CloseNeedsSomethingThatClosesFromOutside) {
  ui::Automation ui;
  EXPECT_FALSE(ui.close());
  EXPECT_EQ(ui.lastError(), "nothing to close: no pop-up or popover is open");
  auto popover = showPopover(false);
  EXPECT_FALSE(ui.close());
  EXPECT_TRUE(popover->isShown());
}

TEST_F(HonestActionsTest, BackPressesOnlyABackButton) {
  ui::Automation ui;
  int logouts = 0, backs = 0;
  screen->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
      "注销", ui::BarButtonItemStyle::Plain, [&](ui::BarButtonItem&) { ++logouts; }));
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(logouts, 0);
  EXPECT_EQ(ui.lastError(), "no back button on this screen (\"注销\" is a button of its own: tap it)");

  struct Case {
    const char* what;
    std::shared_ptr<ui::BarButtonItem> item;
  };
  auto arrow = ui::Button::make(ui::ButtonType::Custom, {0, 0, 25, 25});
  arrow->setBackgroundImage(ui::Image::named("go_back"));
  arrow->addTarget(ui::TouchUpInside, [&](ui::Control&) { ++backs; });
  const Case cases[] = {
      {"a titled back item", ui::BarButtonItem::withTitle("返回", ui::BarButtonItemStyle::Plain,
                                                          [&](ui::BarButtonItem&) { ++backs; })},
      {"a back arrow", ui::BarButtonItem::withCustomView(arrow)},
  };
  for (const auto& c : cases) {
    int before = backs;
    screen->navigationItem().setLeftBarButtonItem(c.item);
    EXPECT_TRUE(ui.back()) << c.what << ": " << ui.lastError();
    EXPECT_EQ(backs, before + 1) << c.what;
  }

  // The bar's own back button pops a pushed screen.
  auto second = std::make_shared<ui::ViewController>();
  nav->pushViewController(second, false);
  ui.settle();
  ASSERT_TRUE(ui.back()) << ui.lastError();
  ui.settle();
  EXPECT_EQ(nav->topViewController(), screen.get());
}

class Refusing : public ui::TextFieldDelegate {
 public:
  bool refuse = false;
  int changes = 0;
  bool textFieldShouldChangeCharacters(ui::TextField&, ui::Range, const std::string&) override {
    ++changes;
    return !refuse;
  }
};

TEST_F(HonestActionsTest, AFieldIsCorrectedThroughItsDelegate) {
  ui::Automation ui;
  Refusing delegate;
  auto field = std::make_shared<ui::TextField>(ui::Rect{20, 100, 280, 30});
  field->name = "userName";
  field->delegate = &delegate;
  screen->view()->addSubview(field);
  ASSERT_TRUE(ui.type(field.get(), "zhangwei"));
  ASSERT_TRUE(ui.deleteBackward());
  EXPECT_EQ(field->text(), "zhangwe");
  ASSERT_TRUE(ui.clear(field.get())) << ui.lastError();
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(delegate.changes, 1 + 1 + 7) << "each character deleted is a change the delegate hears of";

  ASSERT_TRUE(ui.type(field.get(), "lina"));
  delegate.refuse = true;
  EXPECT_FALSE(ui.clear(field.get()));
  EXPECT_EQ(field->text(), "lina");
  EXPECT_FALSE(ui.clear(button.get())) << "a button is not an input";
}

TEST_F(HonestActionsTest, ATextThatMatchesSeveralThingsWarnsWithTheCandidates) {
  ui::Automation ui;
  for (auto [y, text] : {std::pair{100.0, "Apple pie"}, std::pair{130.0, "Apple tart"}}) {
    auto label = std::make_shared<ui::Label>(ui::Rect{20, y, 280, 20});
    label->setText(text);
    screen->view()->addSubview(label);
  }
  ui::View* found = ui.resolve("Apple");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(ui::Automation::summary(found), "label \"Apple pie\"");
  EXPECT_EQ(ui.lastWarning(),
            "\"Apple\" matches 2 things: label \"Apple pie\" (taken); label \"Apple tart\". Give the whole text, or "
            "@NAME or #TAG, to choose");
  // A text shown whole wins without a warning; a button's own title label
  // is the button, not a second candidate.
  ASSERT_NE(ui.resolve("Apple tart"), nullptr);
  EXPECT_EQ(ui.lastWarning(), "");
  ASSERT_EQ(ui.resolve("Open"), button.get());
  EXPECT_EQ(ui.lastWarning(), "");
}

}  // namespace
}  // namespace uitest
