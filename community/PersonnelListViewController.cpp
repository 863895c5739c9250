/*
 * Shows the members of the current class. loadView lays out a table below the bars, with a search
 * bar as its header. viewDidLoad clears the shown rows and fetches the class's members through
 * DataManager, cached under a name made from uuid. dataArray keeps every member of the answer and
 * list holds the rows shown. The search handlers rebuild list from dataArray or narrow it, and
 * each row reads its member from list by index. Cells get their tagged subviews once and are
 * filled for each row; a tap pushes the member's DetailViewController from the Main storyboard.
 */
#include "community/PersonnelListViewController.h"

#include <nlohmann/json.hpp>

#include "community/DetailViewController.h"
#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/util/UtilManager.h"
#include "platform/base/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

using json = nlohmann::json;
using modelfields::textField;

constexpr double kTopBars = 64;

}  // namespace

PersonnelListViewController::PersonnelListViewController() = default;

PersonnelListViewController::~PersonnelListViewController() {
  // The table header also holds the search bar, so its delegate is cleared to leave the bar no
  // pointer to the destroyed controller.
  if (searchBar) searchBar->delegate = nullptr;
}

std::string PersonnelListViewController::cacheName(const std::string& uuid) {
  // The uuid's file-name part followed by "_users.json", so each class has its own offline copy.
  return device::fileNamePart(uuid) + "_users.json";
}

void PersonnelListViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  // The list starts below the bars.
  tableView = std::make_shared<ui::TableView>(ui::Rect{0, kTopBars, screen.width, screen.height - kTopBars});
  tableView->name = "tableView";
  tableView->dataSource = this;
  tableView->delegate = this;
  searchBar = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, screen.width, kSearchBarHeight});
  searchBar->name = "searchBar";
  searchBar->placeholder = "姓名";
  tableView->setTableHeaderView(searchBar);
  root->addSubview(tableView);
  setView(root);
}

void PersonnelListViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  list.clear();
  searchBar->delegate = this;
  loadData();
}

void PersonnelListViewController::loadData() {
  // With no class id set, the request carries an empty class_id value.
  const std::string classID = DataManager::sharedManager().classID.value_or("");
  // The answer holds the page only weakly; if the page is gone by then, the answer is dropped.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      device::address("clazz!user", {{"class_id", classID}}), cacheName(uuid), true, jsontype::kClassUsers,
      [weak](const std::optional<JsonList>& answer, DataManager::AnswerOrigin, const std::string& said) {
        auto self = ui::lockAs<PersonnelListViewController>(weak);
        if (!self) return;
        // With no answer, both lists are emptied and no rows show. Any earlier narrowing is
        // discarded, because list restarts as every member of the answer.
        self->dataArray = answer ? jsonlist::all<json>(*answer) : std::vector<json>{};
        self->list = self->dataArray;
        self->tableView->reloadData();
        DataManager::sayNoList(said);
      });
}

// --- search ------------------------------------------------------------------------

std::vector<json> PersonnelListViewController::search(const std::vector<json>& shown, const std::string& text) {
  std::vector<json> found;
  for (const json& member : shown)
    if (textField(member, "realname").find(text) != std::string::npos) found.push_back(member);
  return found;
}

void PersonnelListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
  // Only a blank field resets the rows. Typing non-blank text changes nothing until the search key
  // is pressed.
  if (!UtilManager::isBlankString(searchText)) return;
  list = dataArray;
  tableView->reloadData();
}

void PersonnelListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  // The search runs over list rather than dataArray, so a second search narrows the first one's
  // result. A blank text brings back every member.
  list = UtilManager::isBlankString(bar.text()) ? dataArray : search(list, bar.text());
  tableView->reloadData();
}

// Dragging the list puts the keyboard away.
void PersonnelListViewController::scrollViewWillBeginDragging(ui::ScrollView&) { searchBar->resignFirstResponder(); }

// --- rows ------------------------------------------------------------------------

int64_t PersonnelListViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(list.size());
}

double PersonnelListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> PersonnelListViewController::cellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  // A new cell gets its subviews once; a reused cell keeps them, and the fill below finds them by
  // tag.
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    auto& content = cell->contentView();
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 50, 50});
    avatar->name = "avatar";
    avatar->tag = kAvatarTag;
    content.addSubview(avatar);
    auto name = std::make_shared<ui::Label>(ui::Rect{70, 10, 150, 24});
    name->name = "realname";
    name->tag = kNameTag;
    content.addSubview(name);
    auto introduction = std::make_shared<ui::Label>(ui::Rect{70, 38, 220, 20});
    introduction->name = "introduction";
    introduction->tag = kIntroductionTag;
    introduction->font = ui::Font::system(14);
    introduction->textColor = ui::Color::grayColor();
    content.addSubview(introduction);
    auto leader = std::make_shared<ui::Label>(ui::Rect{225, 12, 40, 20});
    leader->name = "groupLeader";
    leader->tag = kLeaderTag;
    leader->setText("组长");
    leader->font = ui::Font::system(12);
    leader->textAlignment = ui::TextAlignment::Center;
    leader->textColor = ui::Color::whiteColor();
    leader->setBackgroundColor(ui::Color::rgb(209, 0, 45));
    leader->layer().cornerRadius = 10;
    leader->layer().masksToBounds = true;
    content.addSubview(leader);
    cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
  }
  // safeAt gives null for a row past the end of list; the cell is then returned as it is.
  const json* member = base::safeAt(list, static_cast<size_t>(indexPath.row));
  if (!member) return cell;
  auto& content = cell->contentView();
  if (auto* avatar = content.viewWithTagAs<ui::ImageView>(kAvatarTag))
    DetailViewController::showAvatar(*avatar, textField(*member, "avatar"));
  if (auto* name = content.viewWithTagAs<ui::Label>(kNameTag)) {
    name->setText(textField(*member, "realname"));
    // The colour and font are set on every fill, so a reused cell never carries another row's
    // own-member style.
    const bool own = DetailViewController::isSignedInMember(*member);
    name->textColor = own ? ui::Color::rgb(67, 101, 139) : ui::Color::blackColor();
    name->font = own ? ui::Font::boldSystem(18) : ui::Font::system(18);
  }
  if (auto* introduction = content.viewWithTagAs<ui::Label>(kIntroductionTag))
    introduction->setText(textField(*member, "introduction"));
  if (auto* leader = content.viewWithTag(kLeaderTag))
    leader->setHidden(base::intValue(base::objectWithKey(*member, "group_leader")) != 1);
  return cell;
}

void PersonnelListViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  searchBar->resignFirstResponder();
  // The row is deselected even when nothing gets pushed below.
  table.deselectRow(indexPath, true);
  const json* member = base::safeAt(list, static_cast<size_t>(indexPath.row));
  auto board = ui::Storyboard::named("Main");
  auto* nav = navigationController();
  // Without a member, the storyboard or a navigation controller, nothing is pushed.
  if (!member || !board || !nav) return;
  auto card = std::dynamic_pointer_cast<DetailViewController>(board->instantiate(DetailViewController::kSceneIdentifier));
  if (!card) return;
  // The card gets the member's dictionary as the answer gave it.
  card->setUser(*member);
  nav->pushViewController(card, true);
}
