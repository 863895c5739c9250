// What the automation (and so the terminal) does on a person's behalf: a
// failed action has done nothing, and says why; covered targets, closing a
// pop-up, going back only through a back button, correcting a field, and
// texts that match more than one thing.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Checks that each action the automation takes for a person either reaches its target or fails
// having done nothing, with lastError or lastWarning saying why. SetUp builds one screen titled
// Home inside a navigation controller shown in a window, and puts on it an Open button whose
// TouchUpInside handler counts into taps, so a test can tell from that counter whether a tap was
// really delivered. showPopover lays a popover holding a Notices label over that screen; its flag
// decides whether a tap outside may close it. Tests then add covers, pushed or presented screens
// and lists on top, and compare the automation's messages word for word.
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
    // The handler captures this, so taps moves only when a touch really ends inside the button;
    // tests compare it before and after an action to prove that a refused action changed nothing.
    button->addTarget(ui::TouchUpInside, [this](ui::Control&) { ++taps; });
    screen->view()->addSubview(button);
  }
  // The popover is anchored at (160, 150) in the navigation controller's view, with its arrow up.
  // Error messages name it by its Notices label. With closesOutside false, close finds nothing it
  // may close.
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
  // gtest builds a fresh fixture for each test, so every test starts counting from zero.
  int taps = 0;
};

TEST_F(HonestActionsTest, ACoveredTapIsNotDeliveredAndNamesWhatCoversIt) {
  ui::Automation ui;
  auto popover = showPopover();
  // The popover lies over the button, so the tap is refused before any touch is sent. Neither the
  // button's counter nor the popover's outside-tap dismissal moves.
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
  // With the overlay hidden, the path is clear again; taps reaches 2, one for each delivered tap.
  EXPECT_TRUE(ui.tap("Open"));
  EXPECT_EQ(taps, 2);
}

// A disabled button takes the finger and does nothing: the tap says so.
TEST_F(HonestActionsTest, ATapOnADisabledButtonFailsAndSaysSo) {
  ui::Automation ui;
  // The button is still found and not covered. The refusal comes from its state alone, and the
  // message marks it (disabled) instead of naming a cover.
  button->setEnabled(false);
  EXPECT_FALSE(ui.tap("Open"));
  EXPECT_EQ(ui.lastError(), "button \"Open\" (disabled): nothing was tapped");
  button->setEnabled(true);
  EXPECT_TRUE(ui.tap("Open")) << ui.lastError();
  EXPECT_EQ(taps, 1);
}

TEST_F(HonestActionsTest, ACoveredLongPressOrDoubleTapIsRefusedLikeATap) {
  int presses = 0;
  // The recognizer counts only the Began state, so one delivered long press adds exactly one,
  // whatever states follow it.
  button->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([&presses](ui::GestureRecognizer& r) {
    if (r.state == ui::GestureState::Began) ++presses;
  }));
  ui::Automation ui;
  auto overlay = ui::StatusOverlayView::showAddedTo(window.get(), false);
  overlay->labelText = "Saved";
  // longPress and doubleTap take the view itself instead of a text, yet they go through the same
  // cover check as tap.
  EXPECT_FALSE(ui.longPress(button.get()));
  EXPECT_NE(ui.lastError().find("covered by overlay"), std::string::npos) << ui.lastError();
  EXPECT_FALSE(ui.doubleTap(button.get()));
  EXPECT_NE(ui.lastError().find("covered by overlay"), std::string::npos) << ui.lastError();
  EXPECT_EQ(presses, 0);
  // taps stays 0 as well: the refused double tap sent no TouchUpInside either.
  EXPECT_EQ(taps, 0);

  overlay->hide(false);
  EXPECT_TRUE(ui.longPress(button.get())) << ui.lastError();
  EXPECT_EQ(presses, 1);
}

TEST_F(HonestActionsTest, AScreenIgnoringTouchesLetsNoneThroughToTheScreenItCovers) {
  // A full-screen screen that ignores touches for a while (one loading its
  // media): neither its buttons nor the screen beneath take a tap.
  auto player = std::make_shared<ui::ViewController>();
  // Play has the same frame as Open, 20,200 280x40, so one point lies on both buttons, one on each
  // screen.
  auto play = ui::Button::make(ui::ButtonType::System, {20, 200, 280, 40});
  play->setTitle("Play");
  int plays = 0;
  play->addTarget(ui::TouchUpInside, [&plays](ui::Control&) { ++plays; });
  player->view()->addSubview(play);
  nav->presentViewController(player, false);
  // The flag is turned off after presenting, on the presented screen's root view. That puts every
  // subview out of reach: Play is still enabled but cannot be touched.
  player->view()->userInteractionEnabled = false;

  ui::Automation ui;
  EXPECT_FALSE(ui.tap("Play"));
  EXPECT_NE(ui.lastError().find("button \"Play\" takes no touches now"), std::string::npos) << ui.lastError();
  // This is a raw window tap at Play's centre, bypassing the automation's checks. It shows that
  // the window itself delivers the touch neither to Play nor to Open lying beneath the same point.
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
  // With nothing open, close fails with a fixed message. A popover that ignores outside taps does
  // not count as something to close, and it stays shown.
  EXPECT_FALSE(ui.close());
  EXPECT_EQ(ui.lastError(), "nothing to close: no pop-up or popover is open");
  auto popover = showPopover(false);
  EXPECT_FALSE(ui.close());
  EXPECT_TRUE(popover->isShown());
}

TEST_F(HonestActionsTest, BackPressesOnlyABackButton) {
  ui::Automation ui;
  int logouts = 0, backs = 0;
  // A left bar item titled 注销 sits where a back button would. back refuses it and names it as a
  // separate button to tap, so logouts stays 0.
  screen->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
      "注销", ui::BarButtonItemStyle::Plain, [&](ui::BarButtonItem&) { ++logouts; }));
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(logouts, 0);
  EXPECT_EQ(ui.lastError(), "no back button on this screen (\"注销\" is a button of its own: tap it)");

  struct Case {
    const char* what;
    std::shared_ptr<ui::BarButtonItem> item;
  };
  // This custom button has only a go_back background image and no title. Wrapped as a custom-view
  // bar item, it must still read as a back arrow.
  auto arrow = ui::Button::make(ui::ButtonType::Custom, {0, 0, 25, 25});
  arrow->setBackgroundImage(ui::Image::named("go_back"));
  arrow->addTarget(ui::TouchUpInside, [&](ui::Control&) { ++backs; });
  const Case cases[] = {
      {"a titled back item", ui::BarButtonItem::withTitle("返回", ui::BarButtonItemStyle::Plain,
                                                          [&](ui::BarButtonItem&) { ++backs; })},
      {"a back arrow", ui::BarButtonItem::withCustomView(arrow)},
  };
  // Each case first proves that back is refused under a window overlay, then that it is delivered
  // once the overlay hides. before keeps the two cases apart, since both add to backs.
  for (const auto& c : cases) {
    int before = backs;
    screen->navigationItem().setLeftBarButtonItem(c.item);
    // Under a spinner over the window, as a finger, it is not pressed.
    auto spinner = ui::StatusOverlayView::showAddedTo(window.get(), false);
    spinner->labelText = "Loading...";
    EXPECT_FALSE(ui.back()) << c.what;
    EXPECT_NE(ui.lastError().find("is covered by overlay spinner \"Loading...\"; nothing was tapped"), std::string::npos)
        << c.what << ": " << ui.lastError();
    EXPECT_EQ(backs, before) << c.what;
    spinner->hide(false);
    EXPECT_TRUE(ui.back()) << c.what << ": " << ui.lastError();
    EXPECT_EQ(backs, before + 1) << c.what;
  }

  // The bar's own back button pops a pushed screen, but not under a spinner.
  auto second = std::make_shared<ui::ViewController>();
  // Pushing a second screen gives the bar its own back button. settle runs before back is tried,
  // as it does after each change of screen in these tests.
  nav->pushViewController(second, false);
  ui.settle();
  auto spinner = ui::StatusOverlayView::showAddedTo(window.get(), false);
  EXPECT_FALSE(ui.back());
  EXPECT_NE(ui.lastError().find("covered by overlay spinner"), std::string::npos) << ui.lastError();
  // second is still on top, which proves the refused back popped nothing.
  EXPECT_EQ(nav->topViewController(), second.get());
  spinner->hide(false);
  ASSERT_TRUE(ui.back()) << ui.lastError();
  ui.settle();
  EXPECT_EQ(nav->topViewController(), screen.get());
}

TEST_F(HonestActionsTest, BackOnAScreenWithoutABarNamesItsOwnBackButton) {
  // A full-screen viewer presented without a bar, its back arrow among its
  // own buttons.
  ui::Automation ui;
  auto viewer = std::make_shared<ui::ViewController>();
  nav->presentViewController(viewer, false);
  ui.settle();
  int backs = 0;
  auto add = [&](const std::string& name, const std::string& title, const std::string& image) {
    // Each button is placed 40 points below the last by counting the viewer's subviews. The first
    // lands at y 20 and the next at 60; a removed button frees its slot, so every case button
    // lands at 60.
    auto b = ui::Button::make(ui::ButtonType::Custom, {10, 20 + 40.0 * viewer->view()->subviews().size(), 35, 35});
    b->name = name;
    if (!title.empty()) b->setTitle(title);
    if (!image.empty()) b->setImage(ui::Image::named(image), ui::StateNormal);
    // backs must stay 0 throughout this test, since back only names buttons here and never taps
    // them.
    b->addTarget(ui::TouchUpInside, [&](ui::Control&) { ++backs; });
    viewer->view()->addSubview(b);
    return b;
  };
  auto save = add("saveButton", "保存", "");
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(), "no back button on this screen") << "no button there reads as a way back";
  auto disabled = add("goBack", "", "go_back");
  // Even with the go_back image, a disabled button is passed over.
  disabled->setEnabled(false);
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(), "no back button on this screen") << "a disabled one is no way back";
  disabled->removeFromSuperview();
  struct Case {
    const char* name;
    const char* title;
    const char* image;
    const char* target;
  };
  // A button reads as a way back by the name goBack, by the title 返回 alone, or by the go_back
  // image under another name. target is how the message tells the person to tap it: @name when the
  // button has a name, the quoted title when it does not.
  const Case cases[] = {
      {"goBack", "", "go_back35", "@goBack"},
      {"", "返回", "", "\"返回\""},
      {"closeButton", "", "go_back", "@closeButton"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto button = add(c.name, c.title, c.image);
    EXPECT_FALSE(ui.back());
    EXPECT_EQ(ui.lastError(), std::string("no back button in a navigation bar here: this screen's own is tap ") + c.target);
    EXPECT_EQ(backs, 0) << "back names the button; it does not tap it";
    button->removeFromSuperview();
  }
  // A player's bar slid off the screen takes its back arrow with it.
  auto bar = std::make_shared<ui::View>(ui::Rect{0, -60, 320, 40});
  viewer->view()->addSubview(bar);
  auto arrow = add("goBack", "", "go_back");
  bar->addSubview(arrow);
  EXPECT_FALSE(ui.back());
  const std::string hidden = "no back button in a navigation bar here: this screen's own, @goBack, is not on show now";
  EXPECT_EQ(ui.lastError(), hidden + " (a tap on the screen may bring its controls back; then tap @goBack)");

  // The screen brings its bars back on a tap: the hint names a place that
  // tap reaches, not one something else covers or takes the tap of.
  int screenTaps = 0;
  // A tap recognizer on the viewer's root is what brings the controls back. The hint must name a
  // shown view where such a tap actually lands.
  viewer->view()->addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++screenTaps; }));
  auto shownView = [&](const std::string& name, ui::Rect frame) {
    auto v = std::make_shared<ui::View>(frame);
    v->name = name;
    v->accessibilityValue = name;  // so that the screen shows it
    viewer->view()->addSubview(v);
    return v;
  };
  auto slide = shownView("slide", {60, 100, 200, 150});
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(), hidden + " (a tap on the screen, tap @slide, may bring its controls back; then tap @goBack)");
  // page has the same frame as slide and is added later, so it lies over slide; footer at y 300 is
  // covered by nothing. While page has a recognizer of its own, the hint skips both of them and
  // names footer. Once that recognizer is removed, page is the uncovered view and gets named.
  auto page = shownView("page", {60, 100, 200, 150});
  auto pageTaps = std::make_shared<ui::TapGestureRecognizer>([](ui::GestureRecognizer&) {});
  page->addGestureRecognizer(pageTaps);
  auto footer = shownView("footer", {60, 300, 200, 40});
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(), hidden + " (a tap on the screen, tap @footer, may bring its controls back; then tap @goBack)")
      << "the slide is covered, and the page takes its taps itself";
  page->removeGestureRecognizer(pageTaps.get());
  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(), hidden + " (a tap on the screen, tap @page, may bring its controls back; then tap @goBack)");
  ASSERT_TRUE(ui.tap("@page"));
  EXPECT_EQ(screenTaps, 1) << "the place named takes the screen's tap";
  EXPECT_EQ(backs, 0);
}

// A target that went away with the screen's bars (slid out, faded) names
// the tap that brings them back; one hidden by the screen itself, or one
// that was never there, is only not found.
TEST_F(HonestActionsTest, ATargetHiddenWithTheBarsNamesTheTapThatBringsThemBack) {
  ui::Automation ui;
  auto viewer = std::make_shared<ui::ViewController>();
  nav->presentViewController(viewer, false);
  ui.settle();
  viewer->view()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([](ui::GestureRecognizer&) {}));
  auto slide = std::make_shared<ui::View>(ui::Rect{60, 100, 200, 150});
  slide->name = "slide";
  slide->accessibilityValue = "slide";  // so that the screen shows it
  viewer->view()->addSubview(slide);
  // The bar starts in view at y 400. Each loop round takes it away differently: moved down to y
  // 600 with full alpha, or left at 400 with alpha 0.
  auto bar = std::make_shared<ui::View>(ui::Rect{0, 400, 320, 40});
  viewer->view()->addSubview(bar);
  auto menu = ui::Button::make(ui::ButtonType::Custom, {5, 5, 60, 30});
  menu->name = "menuButton";
  menu->setTitle("Menu");
  bar->addSubview(menu);
  auto save = ui::Button::make(ui::ButtonType::Custom, {80, 5, 60, 30});
  save->name = "saveButton";
  // saveButton is hidden by its own flag, whether the bar shows or not. So it gets the plain
  // not-found message, without the hint.
  save->setHidden(true);
  bar->addSubview(save);
  const std::string hint = ": it is not on show now (a tap on the screen, tap @slide, may bring its controls back; then try again)";
  for (const bool slid : {true, false}) {
    SCOPED_TRACE(slid ? "slid out" : "faded");
    bar->setFrame({0, slid ? 600.0 : 400.0, 320, 40});
    bar->setAlpha(slid ? 1 : 0);
    // The @name form and the title both miss in the same way, and each message carries the hint
    // naming @slide, the shown view that sits on the viewer with its tap recognizer.
    for (const char* target : {"@menuButton", "Menu"}) {
      EXPECT_FALSE(ui.tap(target));
      EXPECT_EQ(ui.lastError(), "nothing on screen matches \"" + std::string(target) + "\"" + hint);
    }
    EXPECT_EQ(ui.noMatch("@saveButton"), "nothing on screen matches \"@saveButton\"") << "hidden by the screen";
    EXPECT_EQ(ui.noMatch("@nowhere"), "nothing on screen matches \"@nowhere\"");
  }
}

// A tab while the screens pushed in it hide the tab bar names the way back
// to the screen that shows it.
TEST_F(HonestActionsTest, ATabFromAScreenThatHidesTheTabBarNamesTheWayBack) {
  auto courses = std::make_shared<ui::ViewController>();
  courses->setTitle("Courses");
  auto list = std::make_shared<ui::NavigationController>(courses);
  auto other = std::make_shared<ui::ViewController>();
  other->setTitle("Exams");
  auto tabs = std::make_shared<ui::TabBarController>();
  tabs->setViewControllers({list, other});
  window->setRootViewController(tabs);
  ui::Automation ui;
  ui.settle();
  // Makes a screen with the given title and hidesBottomBarWhenPushed flag, pushes it onto the
  // first tab's navigation stack, and settles.
  auto pushed = [&](const std::string& title, bool hides) {
    auto s = std::make_shared<ui::ViewController>();
    s->setTitle(title);
    s->hidesBottomBarWhenPushed = hides;
    list->pushViewController(s, false);
    ui.settle();
  };
  pushed("Course", true);
  // Course hides the tab bar, so one back leads to Courses, where the tabs show.
  EXPECT_FALSE(ui.switchTab("Exams"));
  EXPECT_EQ(ui.lastError(), "the tab bar is hidden on this screen: back first (to \"Courses\", where the tabs show)");
  pushed("Lesson", false);
  // Lesson does not hide the bar itself, yet with Course beneath it the bar stays hidden, and the
  // way back is counted as 2. switchTab also takes an index: 1 is Exams, the second controller
  // given to setViewControllers.
  EXPECT_FALSE(ui.switchTab(1));
  EXPECT_EQ(ui.lastError(),
            "the tab bar is hidden on this screen: back 2 times first (to \"Courses\", where the tabs show)");
  ASSERT_TRUE(ui.back()) << ui.lastError();
  ui.settle();
  // After two backs, each settled, Courses is on top and the tab switch goes through.
  ASSERT_TRUE(ui.back()) << ui.lastError();
  ui.settle();
  EXPECT_TRUE(ui.switchTab("Exams")) << ui.lastError();
}

// A player embedded in a page: its bars lie beside the video, not in it,
// and a tap on the video brings them back. With the bars hidden, back names
// that tap.
TEST_F(HonestActionsTest, BackNamesTheVideoBesideAPlayersHiddenBars) {
  ui::Automation ui;
  auto page = std::make_shared<ui::ViewController>();
  nav->presentViewController(page, false);
  ui.settle();
  auto player = std::make_shared<ui::ViewController>();
  // The player's view fills the page at 320 by 568, and the video fills the player. The bar lies
  // over the video's top with alpha 0, so its arrow is not on show.
  player->view()->setFrame({0, 0, 320, 568});
  page->view()->addSubview(player->view());
  auto video = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 568});
  video->name = "video";
  video->accessibilityValue = "playing";  // so that the screen shows it
  int taps = 0;
  // This local taps hides the fixture's counter and counts only the video's own recognizer, which
  // is the tap the hint names.
  video->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++taps; }));
  player->view()->addSubview(video);
  auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 40});
  bar->setAlpha(0);
  auto arrow = ui::Button::make(ui::ButtonType::Custom, {5, 5, 30, 30});
  arrow->name = "goBack";
  arrow->setImage(ui::Image::named("go_back"), ui::StateNormal);
  bar->addSubview(arrow);
  player->view()->addSubview(bar);

  EXPECT_FALSE(ui.back());
  EXPECT_EQ(ui.lastError(),
            "no back button in a navigation bar here: this screen's own, @goBack, is not on show now (a tap on the "
            "screen, tap @video, may bring its controls back; then tap @goBack)");
  ASSERT_TRUE(ui.tap("@video")) << ui.lastError();
  EXPECT_EQ(taps, 1) << "the place named takes the player's tap";
}

// A delegate that counts every change it is asked about and, once refuse is set, turns each one
// down.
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
  // type reaches the delegate once for the whole string and deleteBackward once, while clear
  // removes the seven characters left one by one: 1 + 1 + 7 = 9.
  EXPECT_EQ(delegate.changes, 1 + 1 + 7) << "each character deleted is a change the delegate hears of";

  ASSERT_TRUE(ui.type(field.get(), "lina"));
  delegate.refuse = true;
  // With refuse set, clear fails and the text stays as typed, so the delegate alone decides
  // whether clearing changes anything.
  EXPECT_FALSE(ui.clear(field.get()));
  EXPECT_EQ(field->text(), "lina");
  EXPECT_FALSE(ui.clear(button.get())) << "a button is not an input";
}

TEST_F(HonestActionsTest, ATextThatMatchesSeveralThingsWarnsWithTheCandidates) {
  ui::Automation ui;
  // Both labels contain Apple. The upper one at y 100 comes first, is the one taken, and is marked
  // (taken) in the warning.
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

// Lists whose rows and items all read alike, as a photo grid's praise
// counts do: the first in reading order is the one taken, and "item S.I" or
// "row S.R" reaches any of them, as the screen numbers them.
TEST_F(HonestActionsTest, AListIsReadInOrderAndItsRowsAndItemsAreTappedByTheirNumbers) {
  // One object serves as data source and delegate for both the grid and the table. It records each
  // selection as item or row followed by IndexPath::toString, such as item 0.4.
  struct Lists : ui::CollectionViewDataSource, ui::CollectionViewDelegate, ui::TableViewDataSource,
                 ui::TableViewDelegate {
    std::vector<std::string> chosen;
    int64_t numberOfItemsInSection(ui::CollectionView&, int64_t) override { return 10; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& c,
                                                                   const ui::IndexPath& ip) override {
      auto cell = c.dequeueReusableCell("Cell", ip);
      // Finds the count label, tag 2, that the registered cell factory made, and sets it to 0 so
      // that all ten items read alike.
      cell->contentView().viewWithTagAs<ui::Label>(2)->setText("0");
      return cell;
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override {
      chosen.push_back("item " + ip.toString());
    }
    int64_t numberOfRowsInSection(ui::TableView&, int64_t) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath&) override {
      auto cell = t.dequeueReusableCell("Row");
      // Reuses a Row cell when the table has one and makes one otherwise. Every row reads Same.
      if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Row");
      cell->textLabel()->setText("Same");
      return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
      chosen.push_back("row " + ip.toString());
    }
  } lists;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  // Items are 106 points square with 1 point of spacing. Three fit across 320 (3*106 + 2 = 320),
  // and the grid's 213 points hold two rows (2*106 + 1 = 213), so six of the ten items are on
  // screen: the 6 things in the warning.
  layout->itemSize = {106, 106};
  layout->minimumLineSpacing = 1;
  layout->minimumInteritemSpacing = 1;
  auto grid = std::make_shared<ui::CollectionView>(ui::Rect{0, 250, 320, 213}, layout);
  grid->registerCell("Cell", [] {
    auto cell = std::make_shared<ui::CollectionViewCell>(ui::Rect{0, 0, 106, 106});
    auto count = std::make_shared<ui::Label>(ui::Rect{66, 86, 36, 18});
    count->tag = 2;
    cell->contentView().addSubview(count);
    return cell;
  });
  grid->dataSource = &lists;
  grid->delegate = &lists;
  screen->view()->addSubview(grid);
  ui::Automation ui;
  // The first item in reading order, item 0.0, is the one taken; the warning points to choosing by
  // number.
  ASSERT_TRUE(ui.tap("0")) << ui.lastError();
  EXPECT_NE(ui.lastWarning().find("\"0\" matches 6 things"), std::string::npos) << ui.lastWarning();
  EXPECT_NE(ui.lastWarning().find("by its number"), std::string::npos) << ui.lastWarning();
  ASSERT_TRUE(ui.tap("item 0.4")) << ui.lastError();
  // Item 9 is in the fourth row, below the two rows shown, so the tap has to scroll it into view.
  ASSERT_TRUE(ui.tap("item 0.9")) << "scrolled into view first: " << ui.lastError();
  EXPECT_EQ(lists.chosen, (std::vector<std::string>{"item 0.0", "item 0.4", "item 0.9"}));
  // There are only items 0 to 9. A row number does not reach a grid either.
  EXPECT_FALSE(ui.tap("item 0.10"));
  EXPECT_EQ(ui.lastError(), "no list on screen has item 0.10");
  EXPECT_FALSE(ui.tap("row 0.1")) << "the grid has items, not rows";

  // A covered list is not reached through its numbers either.
  auto popover = showPopover();
  // The offset is recorded to prove that a refused numbered tap does not scroll the grid either.
  const ui::Point offset = grid->contentOffset();
  EXPECT_FALSE(ui.tap("item 0.1"));
  EXPECT_NE(ui.lastError().find("is covered by popover"), std::string::npos) << ui.lastError();
  EXPECT_EQ(grid->contentOffset(), offset);
  ASSERT_TRUE(ui.close());
  // The table takes the same place as the grid, so the grid is removed first.
  grid->removeFromSuperview();

  auto table = std::make_shared<ui::TableView>(ui::Rect{0, 250, 320, 200});
  table->dataSource = &lists;
  table->delegate = &lists;
  screen->view()->addSubview(table);
  lists.chosen.clear();
  // All three rows read Same, and the first in reading order, row 0.0, is taken.
  ASSERT_TRUE(ui.tap("Same")) << ui.lastError();
  ASSERT_TRUE(ui.tap("row 0.2")) << ui.lastError();
  EXPECT_EQ(lists.chosen, (std::vector<std::string>{"row 0.0", "row 0.2"}));
}

// A title padded with spaces ("Send  ") reads whole as what is seen of it.
TEST_F(HonestActionsTest, ATitlePaddedWithSpacesIsShownWhole) {
  button->setTitle("Send  ");
  auto label = std::make_shared<ui::Label>(ui::Rect{20, 100, 280, 20});
  label->setText("Send a notice");
  // The label goes in at index 0, below the button, and its text only begins with Send. The padded
  // title shown whole as Send is the one match that wins, without a warning.
  screen->view()->insertSubview(label, 0);
  ui::Automation ui;
  ASSERT_TRUE(ui.tap("Send")) << ui.lastError();
  EXPECT_EQ(ui.lastWarning(), "");
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace uitest
