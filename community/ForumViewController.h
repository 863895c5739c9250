#pragma once
// The replies of one discussion thread, scene "ForumView", with the panel
// for writing a reply. The thread list sets `relationID` (the board),
// `threadID` and the title (the thread's title) before the push.
//
// The replies come in answer order (the thread itself first, as the server
// sends it), each row the author, the time and the text, which a long press
// copies. They are asked for with type 1 when the screen opens and with
// type 2 after each reply the member posts, whether or not the post was
// accepted. Each thread's replies are kept under a cache name of their own.
//
// A reply goes out once: while a reply to the topic is out, from this
// screen or the topic opened again, the post button sends nothing
// (InFlight, keyed by the board and the thread). A thread id that is empty
// or reads as 0 names no thread (the server would take "0" for a new
// topic): nothing is sent, and the page says so.
//
// The input panel sits below the bottom edge (inputViewBottomLayout at
// kHiddenBottom) until the reply button (tag 501) opens it: the text is
// cleared, the mask covers the replies and the keyboard comes up, carrying
// the panel on it. The close button (tag 502, also the mask) puts it away at
// once; when the keyboard goes the panel goes with it and the mask hides.
// The post button is enabled, with a black title, only while there is text.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "shell/BaseViewController.h"

namespace base {
struct Notification;
}
namespace ui {
class Button;
class LayoutConstraint;
}  // namespace ui

class Thread;

class ForumViewController : public BaseViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::TextViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "ForumView";
  static constexpr const char* kCellIdentifier = "ForumCell";
  static constexpr int64_t kOpenInputTag = 501;
  static constexpr int64_t kCloseInputTag = 502;
  static constexpr int64_t kNameTag = 1;
  static constexpr int64_t kTimeTag = 2;
  static constexpr int64_t kContentTag = 3;
  static constexpr double kPanelHeight = 145;
  static constexpr double kHiddenBottom = -145;
  static constexpr double kBarHeight = 44;
  static constexpr const char* kReplyTitle = "写回复";
  static constexpr const char* kPostTitle = "发表";
  static constexpr const char* kCloseTitle = "取消";
  static constexpr const char* kNoThreadText = "这个帖子没有编号,无法回复";

  ~ForumViewController() override;

  // The board id and the thread id; set before the view loads.
  std::string relationID;
  std::string threadID;
  void setRelationID(const std::string& board) { relationID = board; }
  void setThreadID(const std::string& thread) { threadID = thread; }

  std::vector<std::shared_ptr<Thread>> dataArray;

  // --- outlets
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::TextView> textView;
  std::shared_ptr<ui::Button> postButton;
  std::shared_ptr<ui::Button> keyboardButton;
  std::shared_ptr<ui::View> maskView;
  std::shared_ptr<ui::View> inputPanel;
  std::shared_ptr<ui::LayoutConstraint> inputViewBottomLayout;

  // The cache name of a thread's replies.
  static std::string cacheName(const std::string& thread);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Asks for the replies with type 1 (opening) or 2 (after a post).
  void loadData(int type);
  // Tag 501 opens the input panel, 502 closes it; other tags do nothing.
  void showInputView(int64_t tag);
  // Sends the typed reply.
  void post();
  void goBack();

  // ui::TextViewDelegate
  void textViewDidChange(ui::TextView& textView) override;

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;

 private:
  void buildLayout();
  void keyboardWillShow(const base::Notification& notification);
  void keyboardWillHide(const base::Notification& notification);
  void updatePostButton();
  // Places the input panel from inputViewBottomLayout.
  void placeInputPanel();
};
