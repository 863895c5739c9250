// The application delegate the client launches with. Until the shell
// provides its own, a plain one: the initial scene of "Main" is shown.
#include "platform/ui/Application.h"
#include "resources/Scenes.h"

namespace resources {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate() { return std::make_shared<ui::ApplicationDelegate>(); }

}  // namespace resources
