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

std::vector<std::string> passwordFieldTargets() {
  // The login screen's, and the three of the password change.
  return {"@password", "@oldPassword", "@newPassword", "@reNewPassword"};
}

}  // namespace resources
