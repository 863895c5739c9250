#pragma once
// The pull-to-refresh header and the load-more footer of a list. A person
// pulls the list down past its top (or up past its end) and lets go: the
// control starts refreshing and calls its action at once. The screen ends it
// with endRefreshing (often at once, before the new data arrives).
//
//   table->setRefreshHeader(ui::RefreshControl::header([this] { reload(); }));
//   table->refreshHeader()->endRefreshing();

#include <functional>
#include <memory>
#include <string>

namespace ui {

class RefreshControl {
 public:
  enum class Kind { Header, Footer };
  enum class State { Idle, Pulling, Refreshing, NoMoreData };

  RefreshControl(Kind kind, std::function<void()> action) : kind_(kind), action_(std::move(action)) {}
  static std::shared_ptr<RefreshControl> header(std::function<void()> action) {
    return std::make_shared<RefreshControl>(Kind::Header, std::move(action));
  }
  static std::shared_ptr<RefreshControl> footer(std::function<void()> action) {
    return std::make_shared<RefreshControl>(Kind::Footer, std::move(action));
  }

  Kind kind() const { return kind_; }
  State state() const { return state_; }
  bool isRefreshing() const { return state_ == State::Refreshing; }
  bool hidden = false;

  // Starts refreshing and calls the action (nothing while already
  // refreshing, or for a footer that has no more data).
  void beginRefreshing();
  void endRefreshing();
  // Footer: shows that everything is loaded; pulls do nothing until reset.
  void endRefreshingWithNoMoreData();
  void resetNoMoreData();
  void setAction(std::function<void()> action) { action_ = std::move(action); }
  int refreshCount() const { return count_; }

  // Driver: the list is pulled past its edge (or let go of).
  void setPulling(bool pulling);

 private:
  Kind kind_;
  std::function<void()> action_;
  State state_ = State::Idle;
  int count_ = 0;
};

}  // namespace ui
