/*
 * Builds the about screen in code: a 60-point icon centred at y 120, with a full-width centred
 * label below it. Once loaded, the label shows the installed build and the title is set.
 */
#include "shell/VerViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "shell/VersionManager.h"

void VerViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  // (screen.width - 60) / 2 centres the icon; e.g. a 375-wide screen puts it at x 157.5.
  auto icon = std::make_shared<ui::ImageView>(ui::Rect{(screen.width - 60) / 2, 120, 60, 60});
  icon->setImage(ui::Image::named("menu01"));
  root->addSubview(icon);
  // The label spans the full width so its centred text stays in the middle, whatever the length of
  // the build string.
  ver = std::make_shared<ui::Label>(ui::Rect{0, 200, screen.width, 24});
  ver->name = "ver";
  ver->textAlignment = ui::TextAlignment::Center;
  root->addSubview(ver);
}

void VerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(ui::Bundle::main().localizedString("About"));
  ver->setText(VersionManager::installedVersion());
  setGoBackButton(*this, &VerViewController::goBack);
}

void VerViewController::goBack() {
  // Does nothing when the screen is not on a navigation stack.
  if (auto* nav = navigationController()) nav->popViewController(true);
}
