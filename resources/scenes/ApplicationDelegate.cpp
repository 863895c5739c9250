// The application delegate the client launches with: the shell's.
#include "resources/Scenes.h"
#include "shell/AppDelegate.h"

namespace resources {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate() { return std::make_shared<AppDelegate>(); }

}  // namespace resources
