#pragma once
// The threads of one discussion board, scene "ForumContentView". The board
// list sets `relationID` (the board id) and the title (its name) before the
// push. The threads are asked for each time the screen is about to appear
// (also when coming back from a thread or a new topic) and kept per board
// in the answer cache, so offline a board shows its own last threads.
//
// Each thread is a ForumViewCell. Its height and fold are worked out before
// it is drawn (texts wrapped at 300 points): T the title at 17 pt, C the
// text at 15 pt, L the whole lines of the text that fit in 72 points.
//   unfolded:                       fold button, text C,  row T + C + 95
//   folded (C > L):                 fold button, text L,  row T + L + 95
//   short text:                     no button,   text C,  row T + C + 70
//   blank text:                     no button,   text 0,  row T + 56
// The fold state lives in the threads of the current list, so leaving the
// screen and coming back folds every thread again.
//
// A thread opens its replies (ForumViewController); the compose button a
// new topic on this board (PublishViewController).
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "community/ForumViewCell.h"
#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"

class Thread;

class ForumContentViewController : public BaseViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ForumViewCellDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "ForumContentView";
  static constexpr const char* kComposeTitle = "发帖";
  static constexpr double kTextWidth = 300;
  static constexpr double kFoldedTextHeight = 72;

  ~ForumContentViewController() override;

  // The board id; set before the view loads.
  std::string relationID;
  void setRelationID(const std::string& board) { relationID = board; }

  std::shared_ptr<ui::TableView> tableView;
  std::vector<std::shared_ptr<Thread>> dataArray;

  // The cache name of a board's threads.
  static std::string cacheName(const std::string& board);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Asks for the board's threads; the answer replaces the list (empty when
  // none came).
  void loadDate();
  void goBack();
  // The compose button: a new topic on this board.
  void doPosted();

  // ForumViewCellDelegate: the fold button of the row under the touch.
  void buttonClicked(ui::Control& sender, const ui::Event* event) override;

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  std::shared_ptr<Thread> threadAt(int64_t row) const;
};
