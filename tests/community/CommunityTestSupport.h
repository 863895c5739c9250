#pragma once
// Shared pieces of the community screen tests: the signed-in client on its
// launcher, with the community screens pushed on the launcher's navigation
// stack as their openers push them (scene, settings, push), the user's
// database and the sample server at hand (coursetest::CoursesTest), and
// what a member's sign-in shows of them, to tell that nothing of it changed.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/model/Login.h"
#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "shell/PasswordKeychain.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/Shell.h"

namespace communitytest {

inline constexpr const char* kClass = "801";

// What a member's sign-in shows of them: who is signed in, the account the
// device remembers, their database and folder, and everything in them.
struct MemberState {
  std::string member;
  bool signedIn = false;
  std::string rememberedName, rememberedPassword;
  std::string database;
  std::string folder;
  std::string rows;                          // the database, dumped
  std::map<std::string, std::string> files;  // every file below the folder, by path
  bool operator==(const MemberState&) const = default;
};

// Every file below `folder` but the database's own and the working files
// of what is under way (a fetch's, named with a leading dot); of "db", the
// member's unsettled actions (MemberRecords).
inline void readMemberFiles(const std::string& folder, std::map<std::string, std::string>& out) {
  namespace files = base::files;
  for (const std::string& name : files::listDirectory(folder)) {
    if (name.empty() || name[0] == '.') continue;
    const std::string path = files::join(folder, name);
    if (name == "db") {
      const std::string records = files::join(path, "unsettled.json");
      if (files::exists(records)) out[records] = files::readFile(records).value_or("(unreadable)");
    } else if (files::isDirectory(path)) {
      readMemberFiles(path, out);
    } else {
      out[path] = files::readFile(path).value_or("(unreadable)");
    }
  }
}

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

  MemberState memberState() {
    MemberState s;
    auto login = hub().login.load();
    s.member = login ? login->ID : "";
    s.signedIn = hub().isSignedIn();
    s.rememberedName = defaults().getString("username").value_or("");
    s.rememberedPassword = PasswordKeychain::password().value_or("");
    s.database = FileManager::sharedManager().databasePath();
    s.folder = FileManager::sharedManager().QoDownloadPath();
    s.rows = testsupport::runCommand("sqlite3 -batch '" + s.database + "' .dump 2>&1");
    readMemberFiles(s.folder, s.files);
    return s;
  }
  // What 注销 on the launcher does, whatever is on show over it (a screen's
  // spinner may cover the button, as a failed re-verification signs out
  // whatever is on show): the login screen is the root.
  void signOutFromLauncher() {
    auto* stack = launcherStack();
    ASSERT_TRUE(stack && !stack->viewControllers().empty());
    auto launcher = std::dynamic_pointer_cast<MainViewController>(stack->viewControllers().front());
    ASSERT_NE(launcher, nullptr);
    launcher->goBack();
    ui().settle();
    ASSERT_NE(rootAs<LoginViewController>(), nullptr);
  }
  // From the login screen on show, `name` signs in: done once the launcher
  // shows the people online (the clock moved by the sign-in's own delay).
  void signInThroughLogin(const std::string& name, const std::string& password = shelltest::kPassword) {
    submitLogin(name, password);
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] { return hub().isSignedIn() && rootStackTop<MainViewController>() != nullptr; }))
        << ui().describe();
    auto* launcher = rootStackTop<MainViewController>();
    ASSERT_TRUE(waitFor([&] { return !launcher->peopleNumber->text().empty(); }));
  }
};

}  // namespace communitytest
