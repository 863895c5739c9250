/*
 * Builds a white screen holding one centred notice label. It then picks its bar buttons by whether
 * it sits inside a tab container: inside one, "返回" and "设置"; otherwise only the go-back button.
 */
#include "shell/TabPlaceholderViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

TabPlaceholderViewController::TabPlaceholderViewController(std::string tabTitle) { setTitle(tabTitle); }

void TabPlaceholderViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  auto note = std::make_shared<ui::Label>(ui::Rect{20, 200, screen.width - 40, 40});
  note->name = "placeholder";
  note->setText("此栏目暂未开放");
  note->textAlignment = ui::TextAlignment::Center;
  root->addSubview(note);

  // The button closures hold only a weak reference, so the buttons do not keep the controller
  // alive, and a tap after it is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  if (!tabBarController()) {
    // Pushed by code (a launcher item whose screen is not built yet): the
    // go-back button returns to the screen below.
    setGoBackButton(*this, &TabPlaceholderViewController::goBack);
    return;
  }
  navigationItem().setLeftBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = ui::lockAs<TabPlaceholderViewController>(weak)) self->goBack();
      }));
  navigationItem().setRightBarButtonItem(
      ui::BarButtonItem::withTitle("设置", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = ui::lockAs<TabPlaceholderViewController>(weak)) self->setting();
      }));
}

void TabPlaceholderViewController::setting() {
  auto board = ui::Storyboard::named("Main");
  auto settings = board ? board->instantiate("SettingView") : nullptr;
  auto* nav = navigationController();
  // Returns quietly when the storyboard, the scene or a navigation stack is missing.
  if (!settings || !nav) return;
  settings->hidesBottomBarWhenPushed = true;
  nav->pushViewController(settings, true);
}

void TabPlaceholderViewController::goBack() {
  // Inside a tab container this dismisses the whole container, not just this tab; the pop serves
  // only the pushed case.
  if (auto* tabs = tabBarController()) {
    tabs->dismissViewController(true);
    return;
  }
  if (auto* nav = navigationController()) nav->popViewController(true);
}
