#pragma once
// PLACEHOLDER screen: stands in a tab of the course part whose own screen
// (home page, all courses, exam centre, classes, study centre) is not part of
// the client yet. It says so, and offers the two ways out that the home
// page's controls give: the settings screen and back to the launcher. A tab
// whose scene is registered shows that scene instead. Pushed by code (a
// launcher item whose screen is not built yet) it says the same, with the
// go-back button in place of both.

#include <string>

#include "shell/BaseViewController.h"

class TabPlaceholderViewController : public BaseViewController {
 public:
  explicit TabPlaceholderViewController(std::string tabTitle);

  void loadView() override;
  // Pushes "SettingView" with the tab bar hidden.
  void setting();
  // Dismisses the tab container, back to the launcher; pushed by code, pops.
  void goBack();
};
