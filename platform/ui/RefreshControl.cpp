/*
 * Moves a refresh control between idle, pulling, refreshing and no-more-data states, counting each
 * start of a refresh and running the action at that moment.
 */
#include "platform/ui/RefreshControl.h"

namespace ui {

void RefreshControl::beginRefreshing() {
  if (state_ == State::Refreshing || state_ == State::NoMoreData || hidden) return;
  state_ = State::Refreshing;
  ++count_;
  if (action_) {
    // Calls a copy, so the action can replace itself through setAction while it runs.
    auto a = action_;
    a();
  }
}

void RefreshControl::endRefreshing() {
  if (state_ == State::Refreshing || state_ == State::Pulling) state_ = State::Idle;
}

void RefreshControl::endRefreshingWithNoMoreData() { state_ = State::NoMoreData; }

void RefreshControl::resetNoMoreData() {
  if (state_ == State::NoMoreData) state_ = State::Idle;
}

void RefreshControl::setPulling(bool pulling) {
  if (state_ == State::Refreshing || state_ == State::NoMoreData) return;
  state_ = pulling ? State::Pulling : State::Idle;
}

}  // namespace ui
