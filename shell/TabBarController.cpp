/*
 * Prepares the tab container. After the storyboard wakes it, each tab's picture and selected
 * picture are switched to original rendering. On load it sets a light status bar and registers
 * itself with DataManager.
 */
#include "shell/TabBarController.h"

#include "core/net/DataManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/TabBarItem.h"

void TabBarController::awakeFromNib() {
  ui::TabBarController::awakeFromNib();
  for (const auto& tab : viewControllers()) {
    auto& item = tab->tabBarItem();
    if (item.image) item.image = item.image->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal);
    if (item.selectedImage)
      item.selectedImage = item.selectedImage->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal);
  }
}

void TabBarController::viewDidLoad() {
  ui::TabBarController::viewDidLoad();
  ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
  // This assignment replaces any earlier container's registration.
  DataManager::sharedManager().tabBarController = shared<ui::TabBarController>();
}
