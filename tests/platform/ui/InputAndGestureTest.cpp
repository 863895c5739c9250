// Focus and the keyboard, typing through delegates, controls, gesture
// recogniser rules and raw touches.
#include <any>
#include <functional>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/CopyableLabel.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Fixture that builds a fresh ViewController in SetUp and shows it, so every test starts with an
// empty on-screen view; root() hands out that view, and `window` keeps the window returned by show
// for the whole test.
class InputAndGestureTest : public UiTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so whatever it prepares is in place before the screen is shown.
    UiTest::SetUp();
    screen = std::make_shared<ui::ViewController>();
    window = show(screen);
  }
  ui::View& root() { return *screen->view(); }
  std::shared_ptr<ui::ViewController> screen;
  std::shared_ptr<ui::Window> window;
};

// One delegate for both text fields and text views; each callback appends a string to `events` as
// it arrives, so a test compares the whole sequence, focus changes included.
class FieldLog : public ui::TextFieldDelegate, public ui::TextViewDelegate {
 public:
  std::vector<std::string> events;
  bool allowDigitsOnly = false;
  void textFieldDidBeginEditing(ui::TextField& f) override { events.push_back("begin " + f.name); }
  void textFieldDidEndEditing(ui::TextField& f) override { events.push_back("end " + f.name); }
  // Logs where the change lands and what is inserted, then accepts anything unless allowDigitsOnly
  // is set; then only strings made of ASCII digits pass, e.g. "7" passes and "y" is refused. An
  // empty string also passes, since find_first_not_of finds nothing in it.
  bool textFieldShouldChangeCharacters(ui::TextField&, ui::Range r, const std::string& s) override {
    events.push_back("change@" + std::to_string(r.location) + " " + s);
    return !allowDigitsOnly || s.find_first_not_of("0123456789") == std::string::npos;
  }
  void textViewDidChange(ui::TextView& t) override { events.push_back("textViewDidChange " + t.text()); }
};

TEST_F(InputAndGestureTest, FocusShowsTheKeyboardAndTypingAsksTheDelegate) {
  ui::Automation ui;
  std::vector<std::string> keyboard;
  auto& nc = base::NotificationCenter::defaultCenter();
  // The observer formats the keyboard's final top edge and its animation duration; substr(0, 4)
  // cuts std::to_string's "0.250000" to "0.25". The tokens t1 and t2 keep both observers alive
  // until the test ends.
  auto t1 = nc.observe(ui::kKeyboardWillShow, [&](const base::Notification& n) {
    auto end = std::any_cast<ui::Rect>(n.userInfo.at("frameEnd"));
    keyboard.push_back("show " + std::to_string(static_cast<int>(end.y())) + " " +
                       std::to_string(std::any_cast<double>(n.userInfo.at("animationDuration"))).substr(0, 4));
  });
  auto t2 = nc.observe(ui::kKeyboardWillHide, [&](const base::Notification&) { keyboard.push_back("hide"); });

  FieldLog log;
  auto a = std::make_shared<ui::TextField>(ui::Rect{10, 100, 200, 30});
  a->name = "a";
  a->delegate = &log;
  auto b = std::make_shared<ui::TextField>(ui::Rect{10, 140, 200, 30});
  b->name = "b";
  b->delegate = &log;
  // The accessory view sits on top of the keyboard, so focusing b raises the frame by 44 and posts
  // a second show notification while the keyboard is already up.
  b->inputAccessory = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 44});
  root().addSubview(a);
  root().addSubview(b);

  ASSERT_TRUE(ui.tap(a.get()));
  EXPECT_TRUE(a->isFirstResponder());
  ASSERT_TRUE(ui.type("ab"));
  // Typing into b moves the focus first, which is why the log has "end a, begin b" between the two
  // changes; b is empty, so its change is at location 0.
  ASSERT_TRUE(ui.type(b.get(), "x"));
  EXPECT_EQ(a->text(), "ab");
  // From here on the delegate refuses non-digits: "y" is still logged at location 1, but b keeps
  // "x", so "7" is offered at location 1 as well.
  log.allowDigitsOnly = true;
  EXPECT_FALSE(ui.type("y")) << "the delegate refuses";
  EXPECT_TRUE(ui.type("7"));
  EXPECT_EQ(b->text(), "x7");
  // Resigning b gives the final "end b" and the single hide notification.
  root().endEditing(true);
  EXPECT_FALSE(ui::Keyboard::shared().isVisible());
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin a", "change@0 ab", "end a", "begin b", "change@0 x",
                                                   "change@1 y", "change@1 7", "end b"}));
  // 568 - 216, then with the 44 pt accessory 568 - 260; switching fields does not hide it.
  EXPECT_EQ(keyboard, (std::vector<std::string>{"show 352 0.25", "show 308 0.25", "hide"}));

  auto tv = std::make_shared<ui::TextView>(ui::Rect{0, 200, 100, 50});
  tv->delegate = &log;
  root().addSubview(tv);
  log.events.clear();
  // The delegate hears once per type call with the whole text, so "一二" gives one callback, not one
  // per character.
  ASSERT_TRUE(ui.type(tv.get(), "一二"));
  ASSERT_TRUE(ui.type("三"));
  EXPECT_EQ(log.events, (std::vector<std::string>{"textViewDidChange 一二", "textViewDidChange 一二三"}));
  // With zero height given, the expected height is 8 above and 8 below one 14-point line.
  EXPECT_DOUBLE_EQ(tv->sizeThatFits({100, 0}).height, 8 + 14 + 8) << "one line of system 12";
}

TEST_F(InputAndGestureTest, ControlsSendTheirEvents) {
  ui::Automation ui;
  std::vector<std::string> events;
  auto sw = std::make_shared<ui::Switch>(ui::Rect{10, 10, 51, 31});
  sw->addTarget(ui::ValueChanged, [&](ui::Control& c) {
    events.push_back(std::string("switch ") + (static_cast<ui::Switch&>(c).isOn() ? "on" : "off"));
  });
  auto slider = std::make_shared<ui::Slider>(ui::Rect{10, 50, 200, 30});
  // The target listens to two events joined by bit-or, so one slide logs twice. Sliding to 2.0
  // reads back as 1.0 in both entries, and substr(0, 3) trims "1.000000" to "1.0".
  slider->addTarget(ui::ValueChanged | ui::TouchUpInside, [&](ui::Control& c) {
    events.push_back("slider " + std::to_string(static_cast<ui::Slider&>(c).value()).substr(0, 3));
  });
  auto seg = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"New", "Hot", "Best"});
  seg->setFrame({10, 100, 300, 30});
  seg->addTarget(ui::ValueChanged, [&](ui::Control& c) {
    events.push_back("segment " + std::to_string(static_cast<ui::SegmentedControl&>(c).selectedSegmentIndex()));
  });
  auto button = ui::Button::make(ui::ButtonType::Custom, {10, 150, 100, 40});
  button->setTitle("Go");
  button->setTitle("Stop", ui::StateSelected);
  // This target form also gets the event; the touch location is taken in the button's own
  // coordinates, so a tap at the centre of its 100 by 40 frame logs "50,20".
  button->addTargetWithEvent(ui::TouchUpInside, [&](ui::Control& c, const ui::Event* e) {
    ui::Point p = e->firstTouch()->locationInView(&c);
    events.push_back("button at " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
  });
  for (auto v : std::vector<std::shared_ptr<ui::View>>{sw, slider, seg, button}) root().addSubview(v);

  ASSERT_TRUE(ui.toggle(sw.get()));
  ASSERT_TRUE(ui.slide(slider.get(), 2.0));
  // The segment is found by its title; "Hot" is index 1 of {"New", "Hot", "Best"}.
  ASSERT_TRUE(ui.tap("Hot"));
  ASSERT_TRUE(ui.tap("Go"));
  // Selected, the button shows the title set for StateSelected.
  button->setSelected(true);
  EXPECT_EQ(button->currentTitle(), "Stop");
  button->setEnabled(false);
  // After disabling, this is false if the tap fails or if the events still number five; either way
  // the final vector must be unchanged.
  EXPECT_FALSE(ui.tap("Stop") && events.size() > 5);
  EXPECT_EQ(events, (std::vector<std::string>{"switch on", "slider 1.0", "slider 1.0", "segment 1", "button at 50,20"}));
}

TEST_F(InputAndGestureTest, RecogniserRulesAndRawTouches) {
  ui::Automation ui;
  std::vector<std::string> events;
  // A tap recogniser on the screen's view, a button inside: the button wins.
  auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { events.push_back("background tap"); });
  // The recogniser sits on the root view, under the button added next, so a tap on the button goes
  // to the button and a tap on empty space at (200, 300) goes to the recogniser.
  root().addGestureRecognizer(tap);
  auto button = ui::Button::make(ui::ButtonType::Custom, {10, 10, 100, 40});
  button->setTitle("B");
  button->addTarget(ui::TouchUpInside, [&](ui::Control&) { events.push_back("button"); });
  root().addSubview(button);
  ASSERT_TRUE(ui.tap("B"));
  ASSERT_TRUE(ui.tapAt({200, 300}));
  EXPECT_EQ(events, (std::vector<std::string>{"button", "background tap"}));
  // A field's tap is its own too: it takes the focus (the background tap
  // that would take the keyboard away does not start); disabled, it does not.
  auto field = std::make_shared<ui::TextField>(ui::Rect{10, 60, 200, 30});
  field->name = "field";
  root().addSubview(field);
  events.clear();
  // "@field" picks the view by its name. The field takes the tap and the focus, and the background
  // recogniser logs nothing.
  ASSERT_TRUE(ui.tap("@field"));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(events.empty());
  field->resignFirstResponder();
  field->setEnabled(false);
  // (50, 75) lies inside the field's frame (x 10 to 210, y 60 to 90); disabled, the field lets the
  // tap reach the background recogniser.
  ASSERT_TRUE(ui.tapAt({50, 75}));
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(events, (std::vector<std::string>{"background tap"}));
  // Taken away so it cannot catch the touches of the cases below.
  field->removeFromSuperview();

  // A view that answers NO keeps enclosing recognisers from starting on it.
  class Stars : public ui::View {
   public:
    using ui::View::View;
    std::vector<std::string>* events = nullptr;
    // Answering false keeps the root's tap and swipe recognisers from starting over this view, so
    // its raw touch callbacks receive every touch.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return false; }
    void touchesBegan(const ui::Touches& t, const ui::Event&) override { record("began", t); }
    void touchesMoved(const ui::Touches& t, const ui::Event&) override { record("moved", t); }
    void touchesEnded(const ui::Touches& t, const ui::Event&) override { record("ended", t); }
    // Logs the x of the first touch in this view's own coordinates; `events` is null until the
    // test sets it, which it does before any touch.
    void record(const char* what, const ui::Touches& t) {
      ui::Point p = t.front()->locationInView(this);
      events->push_back(std::string(what) + " " + std::to_string(static_cast<int>(p.x)));
    }
  };
  // 200 wide, so a tap at its centre logs "began 100" and "ended 100".
  auto stars = std::make_shared<Stars>(ui::Rect{0, 400, 200, 40});
  stars->events = &events;
  root().addSubview(stars);
  auto swipe = std::make_shared<ui::SwipeGestureRecognizer>([&](ui::GestureRecognizer&) { events.push_back("swipe"); });
  swipe->direction = ui::SwipeLeft;
  root().addGestureRecognizer(swipe);
  events.clear();
  ASSERT_TRUE(ui.tap(stars.get()));
  // The swipe starts at the centre and runs past the left edge, so moves report 40 and then -20;
  // no "swipe" is logged because this view refuses the recogniser.
  ASSERT_TRUE(ui.swipe(stars.get(), ui::SwipeLeft));
  // The returned handle ties the later move and lift to this finger; (10, 20) is in the view's
  // coordinates, so the log reads began 10, moved 150, ended 150.
  auto touch = ui.touchDown(stars.get(), {10, 20});
  ASSERT_TRUE(ui.touchMove(touch, stars.get(), {150, 20}));
  ASSERT_TRUE(ui.touchUp(touch));
  EXPECT_EQ(events, (std::vector<std::string>{"began 100", "ended 100", "began 100", "moved 40", "moved -20",
                                              "ended -20", "began 10", "moved 150", "ended 150"}));
  // The button does not refuse recognisers, so the same swipe over it reaches the root's swipe
  // recogniser.
  ASSERT_TRUE(ui.swipe(button.get(), ui::SwipeLeft));
  EXPECT_EQ(events.back(), "swipe");
}

// Lists whose content fits take no drag themselves: the finger reaches the
// row or item under it, and only a tap selects it.
TEST_F(InputAndGestureTest, AScrollOrASwipeNeverSelectsARowOrAnItem) {
  // One object serves as data source and delegate for both lists; every selection lands in
  // `chosen`, so any entry there means something was selected.
  struct Lists : ui::CollectionViewDataSource, ui::CollectionViewDelegate, ui::TableViewDataSource,
                 ui::TableViewDelegate {
    std::vector<std::string> chosen;
    int64_t numberOfItemsInSection(ui::CollectionView&, int64_t) override { return 6; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& c,
                                                                   const ui::IndexPath& ip) override {
      return c.dequeueReusableCell("Cell", ip);
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override {
      chosen.push_back("item " + ip.toString());
    }
    int64_t numberOfRowsInSection(ui::TableView&, int64_t) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
      return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Row");
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
      chosen.push_back("row " + ip.toString());
    }
  } lists;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  // Three 106-point items and two 1-point gaps fill the 320-point width exactly, so the six items
  // make two rows, 106 + 1 + 106 = 213 tall, within the 240-point height.
  layout->itemSize = {106, 106};
  layout->minimumLineSpacing = 1;
  layout->minimumInteritemSpacing = 1;
  auto grid = std::make_shared<ui::CollectionView>(ui::Rect{0, 64, 320, 240}, layout);
  grid->registerCell("Cell", [] { return std::make_shared<ui::CollectionViewCell>(ui::Rect{0, 0, 106, 106}); });
  grid->dataSource = &lists;
  grid->delegate = &lists;
  auto table = std::make_shared<ui::TableView>(ui::Rect{0, 320, 320, 200});
  table->dataSource = &lists;
  table->delegate = &lists;
  root().addSubview(grid);
  root().addSubview(table);
  // Lays out now so the cells exist before the cases look them up.
  window->layoutIfNeeded();
  ui::Automation ui;
  struct Case {
    const char* what;
    ui::ScrollView* list;
    // A function rather than a pointer, so every gesture looks up the cell that is on screen at
    // that moment.
    std::function<ui::View*()> cell;  // the first row or item as shown now
  };
  const Case cases[] = {{"collection", grid.get(), [&] { return grid->cellForItem(ui::IndexPath::forItem(0, 0)); }},
                        {"table", table.get(), [&] { return table->cellForRow({0, 0}); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scrolling down and back leaves the first cell where it started; lastError() tells why a
    // gesture failed.
    ASSERT_TRUE(ui.scroll(c.list, {0, 100})) << ui.lastError();
    ASSERT_TRUE(ui.scroll(c.list, {0, -100})) << ui.lastError();
    for (auto direction : {ui::SwipeUp, ui::SwipeDown, ui::SwipeRight}) {
      ASSERT_TRUE(ui.swipe(c.cell(), direction)) << ui.lastError();
      ui.settle();
    }
    ASSERT_TRUE(ui.drag(c.cell(), {0, 30})) << ui.lastError();
    ui.settle();
    // The streamed message is only evaluated when the check fails, that is when `chosen` is not
    // empty, so front() is not reached on an empty vector.
    EXPECT_TRUE(lists.chosen.empty()) << lists.chosen.front();
    ASSERT_TRUE(ui.tap(c.cell())) << ui.lastError();
    EXPECT_EQ(lists.chosen.size(), 1u) << "a tap still selects";
    // Cleared so the next case starts with no selection.
    lists.chosen.clear();
  }
}

TEST_F(InputAndGestureTest, LongPressCopiesALabel) {
  ui::Automation ui;
  auto label = std::make_shared<ui::CopyableLabel>(ui::Rect{0, 100, 200, 20});
  label->setText("回复内容");
  root().addSubview(label);
  // A long press on the label shows the shared menu; describe() lists its item, the item is tapped
  // by its title, and the label's text ends up on the general pasteboard.
  ASSERT_TRUE(ui.longPress(label.get()));
  EXPECT_TRUE(ui::MenuController::shared().isVisible());
  EXPECT_NE(ui.describe().find("menu: [复制]"), std::string::npos);
  ASSERT_TRUE(ui.tap("复制"));
  EXPECT_EQ(ui::Pasteboard::general().string, "回复内容");
}

TEST_F(InputAndGestureTest, TheCopyMenuClosesWhenItsViewLeavesOnAnotherTouchAndWhenTheScreenChanges) {
  auto first = std::make_shared<ui::ViewController>();
  auto nav = std::make_shared<ui::NavigationController>(first);
  // The navigation controller replaces the fixture's window, with `first` as its root screen
  // holding the label.
  window = show(nav);
  auto label = std::make_shared<ui::CopyableLabel>(ui::Rect{0, 100, 200, 20});
  label->setText("回复内容");
  first->view()->addSubview(label);
  auto& menu = ui::MenuController::shared();
  ui::Automation ui;
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"another touch", [&] { ASSERT_TRUE(ui.tapAt({300, 500})); }},
      {"the view leaves the window",
       [&] {
         label->removeFromSuperview();
         first->view()->addSubview(label);
       }},
      {"a screen pushed over it",
       [&] {
         // The menu must already be closed while the pushed screen covers the label, and stay
         // closed after the pop. Each settle lets the transition finish.
         nav->pushViewController(std::make_shared<ui::ViewController>(), true);
         ui.settle();
         EXPECT_FALSE(menu.isVisible());
         nav->popViewController(true);
         ui.settle();
       }},
      {"a screen presented over it",
       [&] {
         // Presented without animation, but settle still runs before the check.
         first->presentViewController(std::make_shared<ui::ViewController>(), false);
         ui.settle();
         EXPECT_FALSE(menu.isVisible());
         first->dismissViewController(false);
         ui.settle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens the menu anew, so cases do not depend on one another.
    ASSERT_TRUE(ui.longPress(label.get())) << ui.lastError();
    ASSERT_TRUE(menu.isVisible());
    c.act();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(ui.describe().find("menu:"), std::string::npos) << ui.describe();
    // With the menu gone, its item is no longer found to tap.
    EXPECT_FALSE(ui.tap("复制")) << "nothing left to tap";
  }
}

}  // namespace
}  // namespace uitest
