// The password fields of the client's screens are the ones the terminal
// masks by name, on any screen: every screen of the storyboard is built and
// searched for text fields with secure text entry.
#include <set>
#include <string>

#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "tests/shell/ShellTestSupport.h"

namespace shelltest {
namespace {

void collectSecureFields(const ui::View& view, std::set<std::string>& out) {
  if (auto* field = dynamic_cast<const ui::TextField*>(&view); field && field->secureTextEntry)
    out.insert("@" + field->name);
  for (const auto& sub : view.subviews()) collectSecureFields(*sub, out);
}

void collectSecureFields(ui::ViewController& screen, std::set<std::string>& out) {
  collectSecureFields(*screen.view(), out);
  for (const auto& child : screen.childViewControllers()) collectSecureFields(*child, out);
}

TEST_F(ShellTest, EveryPasswordFieldOfTheScreensIsATargetTheTerminalMasks) {
  signIn();
  auto board = ui::Storyboard::named("Main");
  ASSERT_NE(board, nullptr);
  std::set<std::string> found;
  for (const auto& identifier : board->sceneIdentifiers()) {
    SCOPED_TRACE(identifier);
    auto screen = board->instantiate(identifier);
    ASSERT_NE(screen, nullptr);
    collectSecureFields(*screen, found);
  }
  const auto named = resources::passwordFieldTargets();
  EXPECT_EQ(found, std::set<std::string>(named.begin(), named.end()));
  EXPECT_TRUE(found.count("@password")) << "the login screen's, at least";
}

}  // namespace
}  // namespace shelltest
