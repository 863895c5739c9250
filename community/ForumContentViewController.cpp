/*
 * Lists one board's threads in a table and sizes each row from its text. loadView makes the table
 * its own data source and delegate. loadDate, run on every viewWillAppear, replaces dataArray with
 * the board's threads and reloads. heightForRowAtIndexPath writes each thread's isShow and
 * contentH, and ForumViewCell::setThread reads them. A fold tap comes back through buttonClicked,
 * flips isOpen and reloads that row so both are worked out again. Rows open the thread's replies,
 * and the compose button opens a new topic, both pushed on the navigation controller.
 */
#include "community/ForumContentViewController.h"

#include "community/ForumViewController.h"
#include "community/PublishViewController.h"
#include "core/model/ModelFields.h"
#include "core/model/Thread.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Touch.h"

namespace {

constexpr double kTopBars = 64;

// Height of `text` wrapped at 300 points; with a maxHeight it is cut to the whole lines that fit
// in it.
double textHeight(const std::string& text, double fontSize, double maxHeight = ui::TextMetrics::kUnbounded) {
  return ui::TextMetrics::boundingSize(text, ui::Font::system(fontSize), ForumContentViewController::kTextWidth,
                                       maxHeight)
      .height;
}

}  // namespace

// The table holds plain pointers to this controller, so they are cleared in case the table
// outlives it.
ForumContentViewController::~ForumContentViewController() {
  if (tableView) {
    tableView->dataSource = nullptr;
    tableView->delegate = nullptr;
  }
}

// Board "7" gives "discuss_thread_" + fileNamePart("7") + ".json", so each board has its own cache
// file.
std::string ForumContentViewController::cacheName(const std::string& board) {
  return "discuss_thread_" + device::fileNamePart(board) + ".json";
}

void ForumContentViewController::loadView() {
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, ui::Screen::main().size()});
  tableView->name = "threadList";
  // The 64-point inset and matching negative offset put the first row just below the bars, not
  // under them.
  tableView->contentInset = {kTopBars, 0, 0, 0};
  tableView->setContentOffset({0, -kTopBars});
  tableView->dataSource = this;
  tableView->delegate = this;
  setView(tableView);
}

void ForumContentViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  tableView->setBackgroundColor(ui::Color::white(0.9));
  setGoBackButton(*this, &ForumContentViewController::goBack);
  auto compose = std::make_shared<ui::Button>(ui::Rect{0, 0, 44, 30});
  compose->name = "compose";
  compose->setTitle(kComposeTitle);
  compose->setTitleColor(ui::Color::whiteColor());
  std::weak_ptr<ui::ViewController> weak = sharedController();
  compose->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<ForumContentViewController>(weak)) self->doPosted();
  });
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(compose));
}

void ForumContentViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  loadDate();
}

void ForumContentViewController::loadDate() {
  // The board id is encoded as a query value before it is appended.
  const std::string url = base::AppContext::current().settings().baseUrl() +
                          "/device/discuss!thread.do?relation_id=" + base::strings::encodeQueryValue(relationID);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, cacheName(relationID), true, jsontype::kThread,
      [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin, const std::string& said) {
        auto self = ui::lockAs<ForumContentViewController>(weak);
        if (!self) return;
        // A missing list empties the table. Each answer builds new Thread objects, which is why
        // fold states do not survive a reload.
        self->dataArray = list ? jsonlist::all<std::shared_ptr<Thread>>(*list) : std::vector<std::shared_ptr<Thread>>{};
        // Only a fresh answer, not a cached one, is passed on to settlePosts.
        if (origin == DataManager::AnswerOrigin::Fresh) DataManager::settlePosts(self->relationID, "0", self->dataArray);
        self->tableView->reloadData();
        DataManager::sayNoList(said);
      });
}

void ForumContentViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void ForumContentViewController::doPosted() {
  auto storyboard = ui::Storyboard::named("Main");
  auto publish = std::dynamic_pointer_cast<PublishViewController>(
      storyboard ? storyboard->instantiate(PublishViewController::kSceneIdentifier) : nullptr);
  auto* nav = navigationController();
  if (!publish || !nav) return;
  publish->setRelationID(relationID);
  // The new-topic screen receives the ids of the threads listed now; null entries are skipped.
  for (const auto& t : dataArray)
    if (t) publish->shownThreadIDs.insert(t->ID);
  nav->pushViewController(publish, true);
}

std::shared_ptr<Thread> ForumContentViewController::threadAt(int64_t row) const {
  // An out-of-range row gives null instead of reading past the list.
  const auto* thread = base::safeAt(dataArray, static_cast<size_t>(row));
  return thread ? *thread : nullptr;
}

// The fold button does not know its row, so the row is found from where the touch landed in the
// table; a missing touch or row does nothing.
void ForumContentViewController::buttonClicked(ui::Control& sender, const ui::Event* event) {
  const ui::Touch* touch = event ? event->firstTouch() : nullptr;
  if (!touch) return;
  const auto indexPath = tableView->indexPathForRowAtPoint(touch->locationInView(tableView.get()));
  if (!indexPath) return;
  auto thread = threadAt(indexPath->row);
  if (!thread) return;
  // Reloading the row makes the table ask for its height again and refill the cell, so the fold
  // and the button image change together.
  if (sender.tag == ForumViewCell::kUnfoldedTag) {
    thread->isOpen = false;
    tableView->reloadRows({*indexPath}, ui::TableViewRowAnimation::Automatic);
    sender.tag = ForumViewCell::kFoldedTag;
  } else if (sender.tag == ForumViewCell::kFoldedTag) {
    thread->isOpen = true;
    tableView->reloadRows({*indexPath}, ui::TableViewRowAnimation::Automatic);
    sender.tag = ForumViewCell::kUnfoldedTag;
  }
}

int64_t ForumContentViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(dataArray.size());
}

std::shared_ptr<ui::TableViewCell> ForumContentViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& indexPath) {
  // On a miss the nib is registered (a no-op once registered) and a cell loaded from it; if that
  // fails, a plain cell keeps the table from getting null.
  auto cell = std::dynamic_pointer_cast<ForumViewCell>(table.dequeueReusableCell(ForumViewCell::kReuseIdentifier));
  if (!cell) {
    ForumViewCell::registerNib();
    cell = ui::Nib::loadFirst<ForumViewCell>(ForumViewCell::kNibName, nullptr);
  }
  if (!cell) return std::make_shared<ui::TableViewCell>();
  cell->delegate = this;
  cell->setThread(threadAt(indexPath.row));
  return cell;
}

// setThread relies on the isShow and contentH written here. Example: title 21, text 120 and folded
// fit 72 give a folded row of 21+72+95 = 188 and an unfolded one of 21+120+95 = 236. A 36-point
// text that fits gives 21+36+70 = 127, and a blank one gives 21+56 = 77.
double ForumContentViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  auto thread = threadAt(indexPath.row);
  if (!thread) return 0;
  const double title = textHeight(thread->topic, ForumViewCell::kTitleFontSize);
  const double content = textHeight(thread->content, ForumViewCell::kContentFontSize);
  if (thread->isOpen) {
    // An unfolded thread keeps its button so it can be folded again.
    thread->isShow = true;
    thread->contentH = content;
    return title + content + 95;
  }
  const double fitting = textHeight(thread->content, ForumViewCell::kContentFontSize, kFoldedTextHeight);
  // The text is longer than the whole lines that fit, so the row folds and offers the button.
  if (content > fitting) {
    thread->isShow = true;
    thread->contentH = fitting;
    return title + fitting + 95;
  }
  thread->isShow = false;
  // A text that isBlankString judges blank gets no text area at all; setThread closes the gaps
  // around it when contentH is 0.
  if (UtilManager::isBlankString(thread->content)) {
    thread->contentH = 0;
    return title + 56;
  }
  thread->contentH = content;
  return title + content + 70;
}

void ForumContentViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRow(indexPath, true);
  auto thread = threadAt(indexPath.row);
  auto storyboard = ui::Storyboard::named("Main");
  auto* nav = navigationController();
  if (!thread || !storyboard || !nav) return;
  auto replies = std::dynamic_pointer_cast<ForumViewController>(
      storyboard->instantiate(ForumViewController::kSceneIdentifier));
  if (!replies) return;
  // A thread that does not name its board is one of this board's: its
  // replies are asked for under the board shown, never an empty one.
  replies->setRelationID(modelfields::isTextID(thread->relationID) ? thread->relationID : relationID);
  replies->setThreadID(thread->ID);
  replies->setTitle(thread->topic);
  nav->pushViewController(replies, true);
}
