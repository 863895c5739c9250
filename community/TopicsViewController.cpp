/*
 * Builds the board list in code, asks the server for the boards each time the screen is about to
 * appear, and fills one row per board from dataArray. loadView must run before viewDidLoad, which
 * uses tableView. A tapped board opens ForumContentViewController from the "Main" storyboard with
 * that board's name and id. The answer callback holds the controller weakly, so an answer that
 * arrives after the screen is gone is dropped.
 */
#include "community/TopicsViewController.h"

#include "community/ForumContentViewController.h"
#include "core/model/Discuss.h"
#include "core/net/DataManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

// The height of the bars above the list; the table's content starts below it.
constexpr double kTopBars = 64;

// The layout's prototype row: the board's name (tag 1) and its thread count
// (tag 2) on one line; the row is at least 44 points high and grows with a
// name that wraps.
std::shared_ptr<ui::TableViewCell> makeTopicCell() {
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                  TopicsViewController::kCellIdentifier);
  cell->setFrame({0, 0, 320, 44});
  cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
  // A 1-point-wide, 44-point-high spacer in the content view stops the automatic row height from
  // going below 44 when the name is short.
  auto least = std::make_shared<ui::View>(ui::Rect{0, 0, 1, 44});
  cell->contentView().addSubview(least);
  auto name = std::make_shared<ui::Label>(ui::Rect{15, 12, 170, 20});
  name->tag = TopicsViewController::kNameTag;
  name->font = ui::Font::system(16);
  name->numberOfLines = 0;
  cell->contentView().addSubview(name);
  auto count = std::make_shared<ui::Label>(ui::Rect{190, 12, 110, 20});
  count->tag = TopicsViewController::kCountTag;
  count->font = ui::Font::system(14);
  count->textColor = ui::Color::grayColor();
  cell->contentView().addSubview(count);
  return cell;
}

}  // namespace

// Clears the table's links back to this controller, so a table still held elsewhere can no longer
// call into a destroyed object.
TopicsViewController::~TopicsViewController() {
  if (tableView) {
    tableView->dataSource = nullptr;
    tableView->delegate = nullptr;
  }
}

void TopicsViewController::loadView() {
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, ui::Screen::main().size()});
  tableView->name = "topicList";
  tableView->contentInset = {kTopBars, 0, 0, 0};
  // Starts scrolled to the inset, so the first row shows just below the bars and not under them.
  tableView->setContentOffset({0, -kTopBars});
  tableView->rowHeight = ui::TableView::kAutomaticDimension;
  tableView->estimatedRowHeight = 44;
  tableView->registerCell(kCellIdentifier, makeTopicCell);
  tableView->dataSource = this;
  tableView->delegate = this;
  setView(tableView);
}

void TopicsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // A title set by whoever opened the screen is kept; the default applies only when none was set.
  if (title().empty()) setTitle("交流分享");
  tableView->setBackgroundColor(ui::Color::white(0.9));
  setGoBackButton(*this, &TopicsViewController::goBack);
}

void TopicsViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  loadDate();
}

void TopicsViewController::loadDate() {
  const std::string url = base::AppContext::current().settings().baseUrl() + "/device/discuss!list.do";
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, kCacheName, true, jsontype::kDiscuss,
      [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string& said) {
        auto self = ui::lockAs<TopicsViewController>(weak);
        if (!self) return;
        // When no list came, the rows are emptied rather than left showing the previous answer.
        self->dataArray = list ? jsonlist::all<std::shared_ptr<Discuss>>(*list) : std::vector<std::shared_ptr<Discuss>>{};
        self->tableView->reloadData();
        DataManager::sayNoList(said);
      });
}

void TopicsViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

int64_t TopicsViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(dataArray.size());
}

std::shared_ptr<ui::TableViewCell> TopicsViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                              const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCell(kCellIdentifier, indexPath);
  // When no cell can be dequeued, a blank cell is returned, because the table must always get a
  // cell back.
  if (!cell) return std::make_shared<ui::TableViewCell>();
  const auto* board = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  // safeAt gives null for a row past the end; that row and a null entry return the cell without
  // touching its labels.
  if (!board || !*board) return cell;
  if (auto* name = cell->contentView().viewWithTagAs<ui::Label>(kNameTag)) name->setText((*board)->name);
  if (auto* count = cell->contentView().viewWithTagAs<ui::Label>(kCountTag))
    count->setText(base::strings::formatAt("(共%@个热帖)", {(*board)->threadCount}));
  return cell;
}

void TopicsViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  // The row is deselected first, so its highlight clears even when nothing is pushed.
  table.deselectRow(indexPath, true);
  const auto* board = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  auto* nav = navigationController();
  if (!board || !*board || !nav) return;
  auto storyboard = ui::Storyboard::named("Main");
  auto threads = std::dynamic_pointer_cast<ForumContentViewController>(
      storyboard ? storyboard->instantiate(ForumContentViewController::kSceneIdentifier) : nullptr);
  // A missing storyboard, or a scene that is not a ForumContentViewController, leaves the screen
  // where it is.
  if (!threads) return;
  threads->setTitle((*board)->name);
  threads->setRelationID((*board)->ID);
  nav->pushViewController(threads, true);
}
