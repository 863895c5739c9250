/*
 * Keeps one refusal reason per application context: noteTouchRefused writes it, and
 * takeTouchRefusal reads and clears it.
 */
#include "platform/ui/TouchRefusal.h"

#include <utility>

#include "platform/base/AppContext.h"

namespace ui {

namespace {

struct TouchRefusal {
  std::string why;
};

std::string& noted() { return base::AppContext::current().single<TouchRefusal>().why; }

}  // namespace

void noteTouchRefused(std::string why) { noted() = std::move(why); }

std::string takeTouchRefusal() { return std::exchange(noted(), std::string()); }

}  // namespace ui
