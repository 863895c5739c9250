/*
 * Makes the loading sign: a view named "loadingView" with a 60% opaque black background, holding
 * an already-animating spinner. It is returned hidden, so the player shows it only while loading.
 */
#include "study/player/LoadingSign.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace player {

std::shared_ptr<ui::View> makeLoadingSign(const ui::Rect& frame) {
  auto sign = std::make_shared<ui::View>(frame);
  sign->name = "loadingView";
  sign->setBackgroundColor(ui::Color::white(0, 0.6));
  auto spinner = std::make_shared<ui::ActivityIndicatorView>();
  spinner->startAnimating();
  sign->addSubview(spinner);
  sign->setHidden(true);
  return sign;
}

}  // namespace player
