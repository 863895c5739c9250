/*
 * Lists the notices stored for one uuid and opens one when it is selected. viewDidLoad reads the
 * notice table once into list, newest id first, and reloads the table; the data source draws each
 * row from list by index. Selecting a row marks it read in memory, on screen and in the table,
 * then pushes MessageDetailViewController with its text. The publish item appears only when isShow
 * was set before the view loads, and it pushes the storyboard's FeedbackViewController for the
 * same uuid.
 */
#include "community/MessageListViewController.h"

#include <nlohmann/json.hpp>

#include "community/FeedbackViewController.h"
#include "core/model/Notice.h"
#include "core/store/SqliteManager.h"
#include "platform/base/Value.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextView.h"

namespace {

// The notice page: the whole text of one notice.
class MessageDetailViewController : public BaseViewController {
 public:
  std::string content;
  void viewDidLoad() override {
    BaseViewController::viewDidLoad();
    // Insets are laid out by hand: the text view starts 64 points down, below the bars, and fills
    // the rest of the view.
    automaticallyAdjustsScrollViewInsets = false;
    setGoBackButton(*this, &MessageDetailViewController::goBack);
    auto text = std::make_shared<ui::TextView>(ui::Rect{0, 64, view()->bounds().width(), view()->bounds().height() - 64});
    text->name = "textView";
    text->editable = false;
    text->font = ui::Font::system(17);
    text->setText(content);
    view()->addSubview(text);
  }
  void goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
  }
};

}  // namespace

// Drops each space, carriage return and line feed byte and keeps everything else, tabs included,
// so "a b\r\nc" becomes "abc". UTF-8 multibyte characters never contain these bytes, so they pass
// through whole.
std::string MessageListViewController::rowText(const std::string& content) {
  std::string out;
  for (char c : content)
    if (c != ' ' && c != '\r' && c != '\n') out += c;
  return out;
}

void MessageListViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, screen});
  tableView->name = "tableView";
  // The table fills the whole screen, so the 64-point top inset keeps the first row below the
  // bars.
  tableView->contentInset = {64, 0, 0, 0};
  tableView->dataSource = this;
  tableView->delegate = this;
  setView(tableView);
}

void MessageListViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setGoBackButton(*this, &MessageListViewController::goBack);
  list.clear();
  // Without the right to publish there is no publish item at all.
  if (isShow) {
    // The item holds only a weak pointer, so it does not keep the list alive; once the list is
    // gone a tap does nothing.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle("发布", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
          if (auto self = ui::lockAs<MessageListViewController>(weak)) self->issueClick();
        }));
  }
  // Rows are gathered first and turned into notices afterwards; a row that
  // Notice::initWithDictionary rejects is left out of the list.
  std::vector<nlohmann::json> rows;
  SqliteManager::sharedManager().executeQueryWithSql(
      {"select * from notice where uuid = ? order by id desc", {uuid}},
      [&rows](const nlohmann::json& row) { rows.push_back(row); });
  for (const auto& row : rows)
    if (auto notice = Notice::initWithDictionary(row)) list.push_back(notice);
  reloadData();
}

void MessageListViewController::reloadData() { tableView->reloadData(); }

void MessageListViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void MessageListViewController::issueClick() {
  auto board = ui::Storyboard::named("Main");
  auto publish = std::dynamic_pointer_cast<FeedbackViewController>(
      board ? board->instantiate(FeedbackViewController::kSceneIdentifier) : nullptr);
  auto* nav = navigationController();
  if (!publish || !nav) return;
  publish->setRelationID(uuid);
  nav->pushViewController(publish, true);
}

int64_t MessageListViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(list.size());
}

std::shared_ptr<ui::TableViewCell> MessageListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& indexPath) {
  // A new cell gets its mark, text and time labels once, tagged 1, 2 and 3; the lookups below find
  // them by tag in new and reused cells alike.
  auto cell = table.dequeueReusableCell("MessageCell");
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "MessageCell");
    auto mark = std::make_shared<ui::Label>(ui::Rect{5, 20, 10, 10});
    mark->name = "unread";
    mark->tag = 1;
    mark->setText("●");
    mark->textColor = ui::Color::rgb(209, 0, 45);
    cell->contentView().addSubview(mark);
    auto text = std::make_shared<ui::Label>(ui::Rect{20, 5, 290, 20});
    text->name = "content";
    text->tag = 2;
    cell->contentView().addSubview(text);
    auto time = std::make_shared<ui::Label>(ui::Rect{20, 27, 290, 15});
    time->name = "createTime";
    time->tag = 3;
    time->font = ui::Font::system(12);
    time->textColor = ui::Color::grayColor();
    cell->contentView().addSubview(time);
  }
  const auto* notice = base::safeAt(list, static_cast<size_t>(indexPath.row));
  // A row beyond the list changes no label.
  if (notice && *notice) {
    // The red dot shows unless isRead is exactly 1.
    if (auto* mark = cell->contentView().viewWithTag(1)) mark->setHidden((*notice)->isRead == 1);
    if (auto* text = cell->contentView().viewWithTagAs<ui::Label>(2)) text->setText(rowText((*notice)->content));
    if (auto* time = cell->contentView().viewWithTagAs<ui::Label>(3)) time->setText((*notice)->createTime);
  }
  // Even rows are white and odd rows light grey.
  cell->setBackgroundColor(indexPath.row % 2 == 0 ? ui::Color::whiteColor() : ui::Color::rgb(240, 240, 240));
  return cell;
}

void MessageListViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  const auto* found = base::safeAt(list, static_cast<size_t>(indexPath.row));
  if (!found || !*found) return;
  const std::shared_ptr<Notice> notice = *found;
  // The mark is hidden on the visible cell at once, and isRead is set so that a later redraw
  // agrees.
  if (auto* cell = table.cellForRow(indexPath))
    if (auto* mark = cell->contentView().viewWithTag(1)) mark->setHidden(true);
  notice->isRead = 1;
  // The update matches both id and uuid, so only this uuid's notice changes; the class screen's
  // unread badge counts these rows.
  SqliteManager::sharedManager().executeUpdateWithSql(
      {"update notice set is_read = 1 where id = ? and uuid = ?", {notice->ID, uuid}});
  auto* nav = navigationController();
  if (!nav) return;
  auto page = std::make_shared<MessageDetailViewController>();
  page->content = notice->content;
  page->setTitle("通知详情");
  nav->pushViewController(page, true);
}
