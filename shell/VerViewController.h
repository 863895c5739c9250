#pragma once
// The about screen, scene "VerView": the installed build number.

#include <memory>

#include "shell/BaseViewController.h"

namespace ui {
class Label;
}

class VerViewController : public BaseViewController {
 public:
  std::shared_ptr<ui::Label> ver;

  void loadView() override;
  // Title: the localized text of "About" (empty without one); `ver`: the
  // installed "CFBundleVersion".
  void viewDidLoad() override;
  void goBack();
};
