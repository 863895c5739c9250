#include "resources/Scenes.h"

#include <mutex>

namespace resources {

void registerScenes() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerShellScenes();
    registerCoursesScenes();
    registerStudyScenes();
    registerCommunityScenes();
  });
}

}  // namespace resources
