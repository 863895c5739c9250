#pragma once
// The client's scene registry: the storyboards ("Main" and the others) and
// nibs of every screen, made in code and registered with the toolkit
// (ui::Storyboard, ui::Nib). Each subsystem keeps its registrations in its
// own file under resources/scenes/; registerScenes() runs them all once.
//
//   resources::registerScenes();
//   auto login = ui::Storyboard::named("Main")->instantiate("LoginView");
//
// A screen registers itself by adding, in its subsystem's file:
//   ui::Storyboard::registerScene("Main", "LoginView", [] { return std::make_shared<LoginViewController>(); });
//   ui::Nib::registerNib("DemoCell", [](ui::Responder* owner) { ... return ui::Nib::Objects{cell}; });
// and the shell sets the initial scene of "Main".

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Terminal.h"

namespace ui {
class ApplicationDelegate;
}

namespace resources {

// Registers every scene and nib of the client; later calls do nothing.
void registerScenes();

// One per subsystem (resources/scenes/*.cpp).
void registerShellScenes();
void registerCoursesScenes();
void registerStudyScenes();
void registerCommunityScenes();

// The targets ("@name") of every password field of the client's screens
// (a text field with secure text entry): a terminal line that types into
// one carries a secret, whatever screen it meets.
std::vector<std::string> passwordFieldTargets();
// The targets of every other text input of the client's screens: a line
// that types into one carries no secret, whatever screen it meets. A line
// typing into a target named in neither list, and not on show, is masked.
std::vector<std::string> plainFieldTargets();

// The terminal's commands for the client's own controls (stars: a star
// rating), besides the standard ones (resources/TerminalCommands.cpp).
std::vector<ui::Terminal::Command> terminalCommands();

// The application delegate main() launches with (the shell's).
std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate();

}  // namespace resources
