#include "shell/BaseViewController.h"

#include "core/util/UtilManager.h"

void BaseViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  UtilManager::sharedManager().setCurrentViewController(sharedController());
}
