// The terminal's commands for the client's own controls, added to the
// standard ones (ui::Terminal::standardCommands) by `orvane`.
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/Terminal.h"
#include "platform/ui/Window.h"
#include "resources/Scenes.h"
#include "shell/views/PwStarRatingView.h"

namespace resources {

namespace {

using Words = ui::Terminal::Words;

// Whether a finger put down at the middle of the view reaches it.
bool reached(ui::View* view) {
  ui::Window* w = view->window();
  if (!w) return false;
  ui::View* hit = w->hitTest(view->convertPointTo(view->bounds().center(), nullptr));
  return hit && (hit == view || hit->isDescendantOf(view) || view->isDescendantOf(hit));
}

// stars [TARGET] N: a finger on the Nth star of a star rating, lifted, as
// a person rates (the rating sheet's @starRatingView, or a comment page's
// @rating, which opens the sheet).
bool stars(ui::Terminal& t, const Words& w, std::string& error) {
  const char* usage = "stars [TARGET] N (N from 1 to 5)";
  if (w.size() < 2 || w.size() > 3) return (error = usage, false);
  const std::string& count = w.back();
  if (count.size() != 1 || count[0] < '1' || count[0] > '0' + PwStarRatingView::kStarCount)
    return (error = usage, false);
  ui::Automation ui;
  PwStarRatingView* rating = nullptr;
  if (w.size() == 3) {
    ui::View* view = ui.resolve(w[1]);
    if (!view) return (error = ui.noMatch(w[1]), false);
    rating = dynamic_cast<PwStarRatingView*>(view);
    if (!rating) return (error = "\"" + w[1] + "\" is not a star rating on screen", false);
  } else {
    // The one a finger reaches (a sheet's over the page's under its mask);
    // failing that, the last, whose tap says what covers it.
    for (ui::View* view : ui.visibleViews()) {
      auto* each = dynamic_cast<PwStarRatingView*>(view);
      if (!each || !each->isInitialized) continue;
      if (!rating || reached(each)) rating = each;
    }
    if (!rating) return (error = "no star rating on screen", false);
  }
  ui::View* star = rating->viewWithTag(count[0] - '0');
  if (!rating->isInitialized || !star) return (error = "the stars are not shown yet", false);
  const bool ok = ui.tap(star);
  if (!ok) error = ui.lastError();
  t.settle();
  return ok;
}

}  // namespace

std::vector<ui::Terminal::Command> terminalCommands() {
  return {
      {"stars", "stars [TARGET] N",
       "rate with N of 5 stars: a finger on the Nth star of the star rating TARGET\n"
       "(or the one on screen: the rating sheet's, or the comment page's, which opens\n"
       "the sheet), lifted",
       stars},
  };
}

}  // namespace resources
