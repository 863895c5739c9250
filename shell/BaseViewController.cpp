/*
 * Registers each appearing screen with UtilManager after the platform's own handling, and builds
 * the back button whose tap handler owns the given callback.
 */
#include "shell/BaseViewController.h"

#include "core/util/UtilManager.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"

void BaseViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  UtilManager::sharedManager().setCurrentViewController(sharedController());
}

std::shared_ptr<ui::Button> setGoBackButton(ui::ViewController& screen, std::function<void()> onTap,
                                            const std::string& name) {
  auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 25, 25});
  back->name = name;
  back->setBackgroundImage(ui::Image::named("go_back"));
  // The handler owns the moved callback; an empty one leaves the button inert, so a tap does
  // nothing.
  back->addTarget(ui::TouchUpInside, [onTap = std::move(onTap)](ui::Control&) {
    if (onTap) onTap();
  });
  screen.navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
  return back;
}
