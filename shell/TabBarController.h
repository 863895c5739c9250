#pragma once
// The tab container of the course part, presented over the launcher. Its
// tabs come from the storyboard; their pictures keep their own colours
// (selected or not), and the container registers itself with the service hub
// (DataManager::tabBarController) when it loads; the newest one wins.
// Portrait only.
//
// THREADS: main thread.

#include "platform/ui/TabBarController.h"

class TabBarController : public ui::TabBarController {
 public:
  void awakeFromNib() override;
  void viewDidLoad() override;
  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }
};
