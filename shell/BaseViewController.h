#pragma once
// The base of most screens: each time one is about to appear it becomes the
// current screen of UtilManager (named in crash reports).

#include "platform/ui/ViewController.h"

class BaseViewController : public ui::ViewController {
 public:
  using ui::ViewController::ViewController;

  // After the platform's own handling: UtilManager's current screen := this.
  void viewWillAppear(bool animated) override;
};
