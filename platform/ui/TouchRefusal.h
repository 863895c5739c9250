#pragma once
// A touch that did nothing because its screen refused the action by its own
// state (the answer to the same action still out): the screen notes why,
// and whoever delivered the touch takes the reason, so that the touch is
// known to have been in vain (the terminal fails the tap with it, as it
// fails a covered one).
//
//   ui::noteTouchRefused("not sent: the message before is still waiting for its answer");
//   ...
//   const std::string why = ui::takeTouchRefusal();   // "" when none
//
// One note per application context; main thread.

#include <string>

namespace ui {

void noteTouchRefused(std::string why);
// The reason noted since the last take ("" for none), cleared.
std::string takeTouchRefusal();

}  // namespace ui
