// Storyboards and nibs made in code, the application's launch and its
// activity, device facts, addresses of other applications.
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Counts awakeFromNib calls, so the test can check that building a cell from a nib wakes it once;
// the nib factory fills titleLabel.
class AwakeCell : public ui::TableViewCell {
 public:
  using ui::TableViewCell::TableViewCell;
  int awoken = 0;
  std::shared_ptr<ui::Label> titleLabel;
  void awakeFromNib() override { ++awoken; }
};

class RegistryAndApplicationTest : public UiTest {
 protected:
  // The storyboard and nib registries are reached through static calls and outlive one fixture, so
  // each test's registrations are removed before the base teardown.
  void TearDown() override {
    ui::Storyboard::unregister("Main");
    ui::Nib::unregisterNib("DemoCell");
    UiTest::TearDown();
  }
};

TEST_F(RegistryAndApplicationTest, ScenesAreFreshEachTimeAndWakeFromTheirNib) {
  int made = 0;
  // Counts each call of the factory, to show that every instantiate builds a new screen.
  ui::Storyboard::registerScene("Main", "Splash", [&] {
    ++made;
    auto vc = std::make_shared<LoggingScreen>("Splash", log);
    return vc;
  });
  ui::Storyboard::registerScene("Main", "MainNav", [&] {
    return std::make_shared<ui::NavigationController>(std::make_shared<LoggingScreen>("Home", log));
  });
  // Registers a modal segue from "toHome" to the "MainNav" scene; this test only needs it to be
  // accepted.
  ui::Storyboard::registerSegue("Main", "toHome", "MainNav", ui::SegueKind::Modal);
  ui::Storyboard::setInitialScene("Main", "Splash");
  auto board = ui::Storyboard::named("Main");
  ASSERT_TRUE(board);
  EXPECT_EQ(ui::Storyboard::named("Nowhere"), nullptr);
  // Two instantiations give two distinct objects and two factory calls, so scenes are not cached.
  auto one = board->instantiate("Splash");
  auto two = board->instantiate("Splash");
  EXPECT_NE(one, two);
  EXPECT_EQ(made, 2);
  // instantiate stamps the scene's identifier and a link back to its storyboard on the new screen.
  EXPECT_EQ(one->storyboardIdentifier, "Splash");
  EXPECT_EQ(one->storyboard()->name(), "Main");
  // An unknown scene gives nullptr, just as an unknown storyboard name does.
  EXPECT_EQ(board->instantiate("Missing"), nullptr);

  // The factory receives an owner, unused here, and returns the nib's objects, with the cell
  // first.
  ui::Nib::registerNib("DemoCell", [](ui::Responder*) {
    auto cell = std::make_shared<AwakeCell>(ui::TableViewCellStyle::Default, "");
    cell->titleLabel = std::make_shared<ui::Label>();
    cell->contentView().addSubview(cell->titleLabel);
    return ui::Nib::Objects{cell};
  });
  ui::TableView table({0, 0, 320, 100});
  // Maps the reuse identifier to the nib name; dequeueing then builds the cell from the nib, wakes
  // it once and stamps the identifier.
  table.registerNib("DemoCell", "DemoCell");
  auto cell = std::dynamic_pointer_cast<AwakeCell>(table.dequeueReusableCell("DemoCell", {0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->awoken, 1);
  EXPECT_EQ(cell->reuseIdentifier(), "DemoCell");
  // An unregistered identifier gives nullptr rather than a plain cell.
  EXPECT_EQ(table.dequeueReusableCell("Unregistered", {0, 0}), nullptr);
}

TEST_F(RegistryAndApplicationTest, LaunchShowsTheInitialSceneAndReportsActivity) {
  ui::Storyboard::registerScene("Main", "Splash", [this] { return std::make_shared<LoggingScreen>("Splash", log); });
  ui::Storyboard::setInitialScene("Main", "Splash");
  class Delegate : public ui::ApplicationDelegate {
   public:
    explicit Delegate(EventLog& l) : log(l) {}
    EventLog& log;
    // Sets an appearance value during launch; the end of the test checks that a bar made
    // afterwards picks it up.
    bool didFinishLaunching(ui::Application&) override {
      log.add("didFinishLaunching");
      ui::NavigationBar::appearance().barTintColor = ui::Color::rgb(16, 68, 197);
      return true;
    }
    void willResignActive(ui::Application&) override { log.add("willResignActive"); }
    void didEnterBackground(ui::Application&) override { log.add("didEnterBackground"); }
    void willEnterForeground(ui::Application&) override { log.add("willEnterForeground"); }
    void didBecomeActive(ui::Application&) override { log.add("didBecomeActive"); }
  };
  auto delegate = std::make_shared<Delegate>(log);
  // Expected launch order: the delegate's launch callback, then the initial scene loads and
  // appears, and only then does the application become active.
  application().launch(delegate);
  EXPECT_EQ(log.joined(), "didFinishLaunching, Splash.load, Splash.willAppear, Splash.didAppear, didBecomeActive");
  // Launch gives the delegate a window the size of the screen, 320x568, and makes it the key
  // window.
  ASSERT_TRUE(delegate->window);
  EXPECT_EQ(application().keyWindow(), delegate->window.get());
  EXPECT_EQ(delegate->window->frame(), (ui::Rect{0, 0, 320, 568}));
  log.clear();
  ui::Automation ui;
  // Backgrounding and then foregrounding produce the four activity callbacks in this order.
  ui.background();
  ui.foreground();
  EXPECT_EQ(log.joined(), "willResignActive, didEnterBackground, willEnterForeground, didBecomeActive");
  // Appearance settings reach bars made afterwards.
  ui::NavigationController later(std::make_shared<ui::ViewController>());
  EXPECT_EQ(later.navigationBar().barTintColor, ui::Color::rgb(16, 68, 197));
}

TEST_F(RegistryAndApplicationTest, DeviceStatusBarImagesBundleAndOtherApplications) {
  EXPECT_EQ(ui::Screen::main().bounds(), (ui::Rect{0, 0, 320, 568}));
  // The short size changes the main screen's height to 480 points.
  ui::Screen::main().setSize(ui::Screen::kShortSize);
  EXPECT_EQ(ui::Screen::main().bounds().height(), 480);
  EXPECT_EQ(ui::Device::current().userInterfaceIdiom, ui::UserInterfaceIdiom::Phone);
  int changes = 0;
  // The token is held to the end of the test while the observer counts orientation posts.
  auto token = base::NotificationCenter::defaultCenter().observe(ui::kDeviceOrientationDidChange,
                                                                 [&](const base::Notification&) { ++changes; });
  // Setting the orientation posts the change once; the enum's value is expected to be 4.
  ui::Device::current().setOrientation(ui::DeviceOrientation::LandscapeRight);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(static_cast<int>(ui::Device::current().orientation()), 4);

  application().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
  application().setStatusBarHidden(true);
  EXPECT_EQ(application().statusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_TRUE(application().isStatusBarHidden());

  // Adds a 25x25 picture to the catalog; named finds it with or without ".png", and each name it
  // cannot find is listed in missing().
  ui::ImageCatalog::shared().add("go_back", {25, 25});
  auto img = ui::Image::named("go_back.png");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->size, (ui::Size{25, 25}));
  EXPECT_EQ(ui::Image::named("no_such_picture"), nullptr);
  auto missing = ui::ImageCatalog::shared().missing();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "no_such_picture"), missing.end());

  EXPECT_EQ(ui::Bundle::main().localizedString("NoSuchKey"), "") << "a missing key reads empty";
  // The bundle's version info is read from the "bundle_version" setting.
  EXPECT_EQ(ui::Bundle::main().infoValue("CFBundleVersion"), app().ctx().settings().get("bundle_version"));

  // tel URLs can be opened from the start; the custom scheme cannot until setCanOpenScheme allows
  // it.
  EXPECT_TRUE(application().canOpenURL("tel://13800000000"));
  EXPECT_FALSE(application().canOpenURL("orvanelearn://open"));
  EXPECT_FALSE(application().openURL("orvanelearn://open"));
  application().setCanOpenScheme("orvanelearn://", true);
  EXPECT_TRUE(application().openURL("orvanelearn://open"));
  EXPECT_TRUE(application().openURL("sms://10086"));
  // Each openURL call is recorded, including the refused one, so the custom URL appears twice.
  EXPECT_EQ(application().openedURLs(),
            (std::vector<std::string>{"orvanelearn://open", "orvanelearn://open", "sms://10086"}));
  int exitCode = -1;
  // The handler takes the place of a real exit, so the test process survives and receives the
  // code.
  application().exitHandler = [&](int code) { exitCode = code; };
  application().exit(0);
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace uitest
