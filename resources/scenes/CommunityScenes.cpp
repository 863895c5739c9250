// Scenes and nibs of the community screens.
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "resources/Scenes.h"

namespace resources {

void registerCommunityScenes() {
  // ui::Storyboard::registerScene("Main", "<identifier>", [] { return std::make_shared<Screen>(); });
}

}  // namespace resources
