#pragma once
// The splash, the initial scene of storyboard "Main": a full-screen image for
// 1.0 s, then the login screen, or, when a sign-in is remembered ("NotLogin"),
// the restore of that sign-in and the launcher ("MainNav"). A failed restore
// shows the login screen and forgets the remembered sign-in.
//
// THREADS: main thread.

#include <memory>

#include "shell/BaseViewController.h"

class DataManager;

namespace ui {
class ImageView;
}

class ADViewController : public BaseViewController {
 public:
  static constexpr double kDuration = 1.0;

  ADViewController() { launchScreen = true; }

  // The shared service hub, taken when the animation starts.
  DataManager* dataManager = nullptr;
  // The full-screen splash image.
  std::shared_ptr<ui::ImageView> adImageview;

  void viewWillAppear(bool animated) override;
  void startAnimation();
  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }

 private:
  void showFirstScreen();
};
