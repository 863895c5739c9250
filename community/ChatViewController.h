#pragma once
// The class chat, scene "ChatView": the messages of one training class as
// speech bubbles over the input bar. Its opener sets `relationID` (the
// class's uuid) and the title before pushing it.
//
// The messages live in the table "chat" (one row per message id, with the
// class it was fetched for). Opening shows the newest local page of 20 (or
// asks the server when the class has none); while the screen is shown the
// server is asked every 5 s for what is newer than the newest local message;
// a pull-down pages back through older local rows (never the server); the
// input bar sends, and the send's answer is applied like a poll's.
//
// Answers are applied idempotently: a message already stored is skipped (the
// others are stored), one already on screen is not shown again, and the
// list stays in ascending id order. Messages the table cannot keep (a full
// disk) show all the same, and that they were not kept is said once. A poll is not sent while the previous
// one is still out. "delete_chat" ids are taken only as integers
// (CommunityStore).
//
// THREADS: main thread; the database work runs on its queue.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "community/InputViewController.h"
#include "community/TableView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AttributedString.h"
#include "shell/BaseViewController.h"

class Chat;
class Message;

class ChatViewController : public BaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public InputViewControllerDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "ChatView";
  static constexpr const char* kCacheName = "chat.json";
  static constexpr const char* kAllLoadedText = "已加载所有信息";
  static constexpr double kPollInterval = 5.0;
  static constexpr int32_t kPageSize = 20;
  static constexpr double kTopBars = 64;

  // The class's uuid; set before the view loads.
  std::string relationID;
  void setRelationID(const std::string& uuid) { relationID = uuid; }

  std::vector<std::shared_ptr<Chat>> list;  // ascending id
  std::shared_ptr<TableView> messageList;
  std::shared_ptr<InputViewController> inputViewController;
  std::map<std::string, std::string> plistDic;  // emoticon code -> image name
  ui::TextAttributes attributesDictionary;
  std::shared_ptr<base::Timer> timer;
  ui::Rect tableViewOriFrame;
  ui::Rect inputViewOriFrame;
  // A poll is out and has not answered yet.
  bool pollRunning = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void loadMainView();
  // One request for the class's messages from `chatID` (0: the newest local).
  void loadJsonData(const std::string& type, int64_t chatID);
  // One tick of the poll.
  void receiverMessage();
  void deleteChat(const nlohmann::json& ids);
  // Stores the messages: "" when stored (or none), else why not
  // ("存储空间不足", "文件写入失败").
  std::string insertChat(const std::vector<std::shared_ptr<Chat>>& chats);
  // Applies a chat answer read from its bytes (the send's saved answer).
  void parseJsonData(const std::string& data, const std::string& type);
  // Applies the deletions, then stores and (type "2") shows the messages.
  // Messages the table could not keep still show; why they were not kept
  // is said once, until messages are stored again.
  void applyAnswer(const nlohmann::json& ids, const std::vector<std::shared_ptr<Chat>>& chats,
                   const std::string& type);
  // The text of the message with its emoticon codes as images.
  void replaceEmoticon(Message& message);
  void dataFinishedLoadData(const std::string& flag);
  void scrollToBottom(bool animated);
  void reloadData();
  void showInfo();
  void goBack();
  // The pull-down: the next older local page.
  void loadOlderPage();
  // The row model of the message at `row`.
  std::shared_ptr<Message> messageAt(size_t row);

  // InputViewControllerDelegate
  void inputViewFrameChang(const ui::Rect& frame) override;
  void sendMessageEnd(const std::string& answer) override;

  // Table
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  void stopTimer();
  void after(double seconds, void (ChatViewController::*step)());
  bool unstoredTold_ = false;
};
