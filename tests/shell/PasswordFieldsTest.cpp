// The password fields of the client's screens are the ones the terminal
// masks by name, on any screen, and every other text input is named as an
// ordinary one: every screen of the storyboard is built and searched for
// text inputs.
#include <set>
#include <string>

#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInput.h"
#include "tests/shell/ShellTestSupport.h"

namespace shelltest {
namespace {

struct Inputs {
  std::set<std::string> secure, plain;
};

void collectInputs(const ui::View& view, Inputs& out) {
  if (auto* input = dynamic_cast<const ui::TextInput*>(&view); input && !view.name.empty()) {
    if (auto* field = dynamic_cast<const ui::TextField*>(&view); field && field->secureTextEntry)
      out.secure.insert("@" + view.name);
    else if (view.isTextInput())
      out.plain.insert("@" + view.name);
  }
  for (const auto& sub : view.subviews()) collectInputs(*sub, out);
}

void collectInputs(ui::ViewController& screen, Inputs& out) {
  collectInputs(*screen.view(), out);
  for (const auto& child : screen.childViewControllers()) collectInputs(*child, out);
}

TEST_F(ShellTest, EveryPasswordFieldOfTheScreensIsATargetTheTerminalMasksAndNoOtherInputIs) {
  signIn();
  auto board = ui::Storyboard::named("Main");
  ASSERT_NE(board, nullptr);
  Inputs found;
  for (const auto& identifier : board->sceneIdentifiers()) {
    SCOPED_TRACE(identifier);
    auto screen = board->instantiate(identifier);
    ASSERT_NE(screen, nullptr);
    collectInputs(*screen, found);
  }
  const auto named = resources::passwordFieldTargets();
  EXPECT_EQ(found.secure, std::set<std::string>(named.begin(), named.end()));
  EXPECT_TRUE(found.secure.count("@password")) << "the login screen's, at least";
  // The ordinary inputs a screen has as it is built are named as such (the
  // list also names those made later, a chat's or a reply's).
  const auto plainList = resources::plainFieldTargets();
  const std::set<std::string> plain(plainList.begin(), plainList.end());
  for (const auto& target : found.plain) EXPECT_TRUE(plain.count(target)) << target << " is in neither list";
  for (const auto& target : plain) EXPECT_FALSE(found.secure.count(target)) << target;
  EXPECT_TRUE(found.plain.count("@userName"));
}

}  // namespace
}  // namespace shelltest
