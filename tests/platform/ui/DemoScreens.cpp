/*
 * Registers the demo storyboard's scenes, a navigation controller over the sign-in form and the
 * list screen, and makes "Start" the initial scene.
 */
#include "tests/platform/ui/DemoScreens.h"

#include "platform/ui/Storyboard.h"

namespace uitest {

void registerDemoStoryboard() {
  ui::Storyboard::registerScene("Demo", "Start", [] {
    return std::make_shared<ui::NavigationController>(std::make_shared<DemoLoginScreen>());
  });
  ui::Storyboard::registerScene("Demo", "List", [] { return std::make_shared<DemoListScreen>(); });
  ui::Storyboard::setInitialScene("Demo", "Start");
}

}  // namespace uitest
