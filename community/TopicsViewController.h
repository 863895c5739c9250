#pragma once
// The discussion boards, scene "TopicsView" (opened from the launcher,
// without parameters): one row per board with its name and its number of
// threads. The boards are the same for every member; the list is asked for
// each time the screen is about to appear. A board opens its threads
// (ForumContentViewController).
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"

class Discuss;

class TopicsViewController : public BaseViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "TopicsView";
  static constexpr const char* kCellIdentifier = "topicsViewCell";
  static constexpr const char* kCacheName = "discuss.json";
  static constexpr int64_t kNameTag = 1;
  static constexpr int64_t kCountTag = 2;

  ~TopicsViewController() override;

  std::shared_ptr<ui::TableView> tableView;
  std::vector<std::shared_ptr<Discuss>> dataArray;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Asks for the boards; the answer replaces the list (empty when none came).
  void loadDate();
  void goBack();

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
