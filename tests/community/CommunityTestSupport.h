#pragma once
// Shared pieces of the community screen tests: the signed-in client on its
// launcher, with the community screens pushed on the launcher's navigation
// stack as their openers push them (scene, settings, push), the user's
// database and the sample server at hand (coursetest::CoursesTest).

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "tests/courses/CoursesTestSupport.h"

namespace communitytest {

inline constexpr const char* kClass = "801";

class CommunityTest : public coursetest::CoursesTest {
 protected:
  // Signs in as `name` and closes the launcher's notice pop-up.
  void signInToLauncher(const std::string& name = shelltest::kName) {
    signIn(name);
    if (auto* launcher = rootStackTop<MainViewController>()) launcher->popover->dismiss();
    ui().settle();
  }
  ui::NavigationController* launcherStack() { return dynamic_cast<ui::NavigationController*>(root()); }
  // Makes the scene of "Main", lets `configure` set it up, pushes it on the
  // launcher's stack and lets the push end.
  template <typename T>
  std::shared_ptr<T> push(const std::string& scene, const std::function<void(T&)>& configure = {}) {
    auto screen = std::dynamic_pointer_cast<T>(ui::Storyboard::named("Main")->instantiate(scene));
    EXPECT_NE(screen, nullptr) << scene;
    if (!screen) return nullptr;
    if (configure) configure(*screen);
    auto* stack = launcherStack();
    EXPECT_NE(stack, nullptr);
    if (!stack) return nullptr;
    stack->pushViewController(screen, true);
    ui().settle();
    return screen;
  }
  // Pushes a screen made in code the same way.
  template <typename T>
  void pushScreen(const std::shared_ptr<T>& screen) {
    auto* stack = launcherStack();
    ASSERT_NE(stack, nullptr);
    stack->pushViewController(screen, true);
    ui().settle();
  }
  void popTop() {
    if (auto* stack = launcherStack()) stack->popViewController(true);
    ui().settle();
  }
  size_t requests(const std::string& action) { return server().requestsFor(action).size(); }
};

}  // namespace communitytest
