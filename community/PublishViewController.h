#pragma once
// A new topic on a discussion board, scene "PublishView": a title and a
// text, sent with the bar's send button. The thread list sets `relationID`
// (the board) before the push. An accepted topic closes the screen (the
// thread list then asks for its threads again); a refused one leaves the
// typed texts in place. Empty texts are sent as they are: the server
// decides. While a new topic of the board is out, from this screen or one
// left under it, the send button sends nothing. A tap on the background
// puts the keyboard away.
//
// THREADS: main thread.

#include <memory>
#include <set>
#include <string>

#include "shell/BaseViewController.h"

namespace ui {
class TextView;
}

class PublishViewController : public BaseViewController {
 public:
  static constexpr const char* kSceneIdentifier = "PublishView";
  static constexpr const char* kSendTitle = "发表";

  // The board id; set before the push.
  std::string relationID;
  void setRelationID(const std::string& board) { relationID = board; }
  // The ids of the board's topics the member was shown: a topic whose
  // answer was lost is looked for among the others.
  std::set<std::string> shownThreadIDs;

  // --- outlets
  std::shared_ptr<ui::TextView> titleText;
  std::shared_ptr<ui::TextView> contentText;

  void viewDidLoad() override;

  // The send button.
  void postContent();
  // A tap on the background.
  void tapClick();
  void goBack();
};
