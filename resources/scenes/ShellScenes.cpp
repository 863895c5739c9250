// Scenes and nibs of the shell screens: the splash (the initial scene of
// "Main"), the login screen, the launcher's and the reset form's navigation
// stacks, the tab container of the course part, settings, the password forms
// and the about screen.
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "resources/Scenes.h"
#include "shell/ADViewController.h"
#include "shell/DemoCell.h"
#include "shell/DemoView.h"
#include "shell/LoginViewController.h"
#include "shell/MainViewController.h"
#include "shell/NavigationViewController.h"
#include "shell/ResetPasswordViewController.h"
#include "shell/SetPasswordViewController.h"
#include "shell/SettingViewController.h"
#include "shell/TabBarController.h"
#include "shell/TabPlaceholderViewController.h"
#include "shell/VerViewController.h"

namespace resources {

namespace {

// The tabs of the course part, in order: the scene that fills each tab (a
// placeholder until that scene is registered), its title and its picture.
struct TabSpec {
  // Scene identifier looked up in storyboard "Main" when the tab container is built.
  const char* scene;
  // Shown both on the tab's bar item and, if the scene is absent, by the placeholder.
  const char* title;
  // Image name passed to ui::Image::named for the bar item.
  const char* image;
};
// Array order is tab order: makeTabBarController appends one stack per entry and hands the stacks
// over in that order.
const TabSpec kTabs[] = {
    {"RecommendViewController", "首页", "tab_home"},
    {"AllCourseViewController", "全部课程", "tab_course"},
    {"ExaminationCenterController", "考试中心", "tab_exam"},
    {"StudyClassController", "学习班", "tab_class"},
    {"StudyCenterController", "学习中心", "tab_center"},
};

// Runs each time "TabBarController" is instantiated, not at registration. Scenes that
// registerCoursesScenes and registerCommunityScenes add later are therefore found, as long as
// instantiation happens after registerScenes. Each tab gets its own NavigationViewController whose
// root is the tab's scene.
std::shared_ptr<ui::ViewController> makeTabBarController() {
  auto tabs = std::make_shared<TabBarController>();
  auto board = ui::Storyboard::named("Main");
  std::vector<std::shared_ptr<ui::ViewController>> stacks;
  for (const TabSpec& tab : kTabs) {
    std::shared_ptr<ui::ViewController> root;
    // The hasScene check and the null check below both end in a placeholder titled after the tab,
    // so a missing scene or a failed instantiation never leaves a tab empty.
    if (board && board->hasScene(tab.scene)) root = board->instantiate(tab.scene);
    if (!root) root = std::make_shared<TabPlaceholderViewController>(tab.title);
    auto stack = std::make_shared<NavigationViewController>(root);
    // The bar item goes on the navigation stack, not on its root, because the stack is what the
    // container holds as the tab.
    stack->setTabBarItem(std::make_shared<ui::TabBarItem>(tab.title, ui::Image::named(tab.image), 0));
    stacks.push_back(stack);
  }
  tabs->setViewControllers(stacks);
  return tabs;
}

// The quality chooser: a bar with the confirm button over the three rows.
ui::Nib::Objects makeDemoView(ui::Responder*) {
  // The chooser spans the full screen width. Its height is a 44-point bar plus three rows: with a
  // row height of 50, that is 44 + 150 = 194.
  const double width = ui::Screen::main().size().width;
  auto chooser = std::make_shared<DemoView>(ui::Rect{0, 0, width, 44 + 3 * DemoView::kRowHeight});
  chooser->name = "demoView";
  chooser->setBackgroundColor(ui::Color::whiteColor());
  // The button is 60 wide and ends 10 points before the right edge. On a 320-wide screen it covers
  // x = 250 to 310, over the full height of the bar.
  auto confirm = std::make_shared<ui::Button>(ui::Rect{width - 70, 0, 60, 44});
  confirm->name = "confirm";
  confirm->setTitle("确定");
  // The action belongs to a subview of the chooser, so capturing the chooser strongly would form a
  // cycle. With a weak pointer, the tap does nothing once the chooser is gone.
  std::weak_ptr<ui::View> weak = chooser;
  confirm->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto view = std::dynamic_pointer_cast<DemoView>(weak.lock())) view->buttonClick();
  });
  chooser->addSubview(confirm);
  // The table starts under the bar at y = 44 and is exactly three rows tall, so all three choices
  // show without scrolling.
  chooser->_tableView = std::make_shared<ui::TableView>(ui::Rect{0, 44, width, 3 * DemoView::kRowHeight});
  chooser->_tableView->name = "_tableView";
  // The table's data source and delegate are raw pointers to the chooser. The chooser owns the
  // table through _tableView and holds it as a subview, so they stay valid as long as the table is
  // kept only there.
  chooser->_tableView->dataSource = chooser.get();
  chooser->_tableView->delegate = chooser.get();
  chooser->addSubview(chooser->_tableView);
  return {chooser};
}

}  // namespace

void registerShellScenes() {
  ui::Storyboard::registerScene("Main", "ADViewController", [] { return std::make_shared<ADViewController>(); });
  // Makes the splash the scene "Main" starts with. It refers to the identifier registered on the
  // line above.
  ui::Storyboard::setInitialScene("Main", "ADViewController");
  ui::Storyboard::registerScene("Main", "LoginView", [] { return std::make_shared<LoginViewController>(); });
  // "MainNav" and "ResetNav" each wrap a new root controller in a new navigation stack per
  // instantiation.
  ui::Storyboard::registerScene("Main", "MainNav", [] {
    return std::make_shared<NavigationViewController>(std::make_shared<MainViewController>());
  });
  ui::Storyboard::registerScene("Main", "ResetNav", [] {
    return std::make_shared<NavigationViewController>(std::make_shared<ResetPasswordViewController>());
  });
  // The function itself is the factory, so each instantiation builds a new tab container (see
  // makeTabBarController).
  ui::Storyboard::registerScene("Main", "TabBarController", makeTabBarController);
  ui::Storyboard::registerScene("Main", "SettingView", [] { return std::make_shared<SettingViewController>(); });
  ui::Storyboard::registerScene("Main", "ResetPasswordViewController",
                                [] { return std::make_shared<ResetPasswordViewController>(); });
  ui::Storyboard::registerScene("Main", "SetPasswordView", [] { return std::make_shared<SetPasswordViewController>(); });
  // A push segue named "SetPassword" that leads to the "SetPasswordView" scene registered on the
  // line above.
  ui::Storyboard::registerSegue("Main", "SetPassword", "SetPasswordView", ui::SegueKind::Push);
  ui::Storyboard::registerScene("Main", "VerView", [] { return std::make_shared<VerViewController>(); });

  // DemoView's nib is built in code by makeDemoView. DemoCell's nib is just a new cell, and the
  // owner is ignored.
  ui::Nib::registerNib("DemoView", makeDemoView);
  ui::Nib::registerNib("DemoCell", [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<DemoCell>()}; });
}

}  // namespace resources
