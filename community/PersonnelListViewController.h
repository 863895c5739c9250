#pragma once
// The members of a training class, scene "PersonnelListView": avatar, name
// (the member's own row in blue and bold), introduction and the group
// leader's mark; a search bar narrows the list by name, and a row opens the
// member's contact card (DetailViewController).
//
//   list->setType(0);                 // the members of the current class
//   list->setUuid(clazz->uuid);       // names the offline copy
//
// The class asked for is DataManager::classID. A member is the answer's
// dictionary as it came.
//
// Searching: the search key keeps the members of the rows shown whose name
// contains the text (a second search without clearing narrows the first
// one's result); emptying the field shows every member again at once.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class PersonnelListViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::SearchBarDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "PersonnelListView";
  static constexpr const char* kCellIdentifier = "PersonnelCell";
  static constexpr double kSearchBarHeight = 44;
  static constexpr double kRowHeight = 70;
  // The parts of a row, found by tag.
  static constexpr int64_t kAvatarTag = 1;
  static constexpr int64_t kNameTag = 2;
  static constexpr int64_t kIntroductionTag = 3;
  static constexpr int64_t kLeaderTag = 4;

  PersonnelListViewController();
  ~PersonnelListViewController() override;

  int32_t type = 0;
  std::string uuid;
  void setType(int32_t value) { type = value; }
  void setUuid(const std::string& value) { uuid = value; }

  std::shared_ptr<ui::SearchBar> searchBar;
  std::shared_ptr<ui::TableView> tableView;
  std::vector<nlohmann::json> dataArray;
  std::vector<nlohmann::json> list;

  void loadView() override;
  void viewDidLoad() override;
  void loadData();
  // The cache name of a class's member answer.
  static std::string cacheName(const std::string& uuid);
  // The rows shown after a search for `text` among `shown`.
  static std::vector<nlohmann::json> search(const std::vector<nlohmann::json>& shown, const std::string& text);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

  void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;
  void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
};
