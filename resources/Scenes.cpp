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

std::vector<std::string> plainFieldTargets() {
  // Sign-in and password reset, search, notes and ratings, feedback, new
  // topics, replies and chat messages.
  return {"@userName",    "@login_name",  "@user_name",   "@searchBar", "@note",
          "@commentText", "@textView",    "@titleText",   "@contentText"};
}

}  // namespace resources
