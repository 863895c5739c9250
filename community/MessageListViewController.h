#pragma once
// The notice list, scene "MessageListView": the notices of one uuid (a
// class's, or the system's) from the table "notice", newest first, with an
// unread mark; opening one marks it read and shows its text. A class
// teacher's list (isShow) offers "发布", the publish screen.
//
// The table is read once, when the list loads; rows come into "notice"
// only from elsewhere.
//
// THREADS: main thread; the table work runs on the database queue.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"

class Notice;

class MessageListViewController : public BaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "MessageListView";

  std::string uuid;
  bool isShow = false;
  void setUuid(const std::string& value) { uuid = value; }
  void setIsShow(bool value) { isShow = value; }

  std::shared_ptr<ui::TableView> tableView;
  std::vector<std::shared_ptr<Notice>> list;

  void loadView() override;
  void viewDidLoad() override;
  void reloadData();
  // Opens the publish screen for this uuid.
  void issueClick();
  void goBack();
  // The text of a row: the content without spaces and line breaks.
  static std::string rowText(const std::string& content);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
