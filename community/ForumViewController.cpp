/*
 * Builds the reply screen in code and runs it. viewDidLoad lays out the list, the reply bar, the
 * mask and the input panel, then asks for the replies. The table methods read only dataArray, and
 * only the loadData callback replaces it. The panel's place is held in inputViewBottomLayout's
 * constant, and placeInputPanel turns it into a frame, so every path that moves the panel sets the
 * constant first and then calls it. Keyboard observers live from viewWillAppear to
 * viewWillDisappear. Every callback holds the controller weakly, so a screen already gone is left
 * alone.
 */
#include "community/ForumViewController.h"

#include <set>

#include "core/model/Login.h"
#include "core/model/ModelFields.h"
#include "core/model/Thread.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/CopyableLabel.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"

namespace {

// Space kept above the first row. It is the table's top content inset, and negated it is the
// starting offset, so the list opens scrolled to its first row rather than under the top.
constexpr double kTopBars = 64;

// The layout's prototype row: the author (tag 1), the time (tag 2) and the
// text (tag 3, copied by a long press).
std::shared_ptr<ui::TableViewCell> makeReplyCell() {
  // Built for each reuse by the table's registration. cellForRowAtIndexPath finds the labels again
  // only through their tags, so the tags must stay kNameTag, kTimeTag and kContentTag.
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                  ForumViewController::kCellIdentifier);
  cell->setFrame({0, 0, 320, 44});
  cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
  auto name = std::make_shared<ui::Label>(ui::Rect{15, 8, 140, 18});
  name->tag = ForumViewController::kNameTag;
  name->font = ui::Font::system(14);
  name->textColor = ui::Color::rgb(16, 68, 197);
  cell->contentView().addSubview(name);
  // The time shares the name's 8 pt line: the name covers x 15 to 155 and the time covers 160 to
  // 305, right aligned, so the two never overlap.
  auto time = std::make_shared<ui::Label>(ui::Rect{160, 8, 145, 18});
  time->tag = ForumViewController::kTimeTag;
  time->font = ui::Font::system(12);
  time->textColor = ui::Color::grayColor();
  time->textAlignment = ui::TextAlignment::Right;
  cell->contentView().addSubview(time);
  auto content = std::make_shared<ui::CopyableLabel>(ui::Rect{15, 32, 290, 18});
  content->tag = ForumViewController::kContentTag;
  content->font = ui::Font::system(15);
  // With zero lines and character wrap, a long reply wraps over as many lines as it needs instead
  // of being cut off.
  content->numberOfLines = 0;
  content->lineBreakMode = ui::LineBreakMode::CharWrap;
  cell->contentView().addSubview(content);
  return cell;
}

// The InFlight key of a reply to the thread of the board.
std::string replyKey(const std::string& board, const std::string& thread) {
  // Both ids are query-encoded, so an id holding '&' or '=' cannot make two different board and
  // thread pairs share one key.
  return "discuss!post reply relation_id=" + base::strings::encodeQueryValue(board) +
         "&thread_id=" + base::strings::encodeQueryValue(thread);
}

// Gives a thin light-gray border and rounded corners. A radius of half the height makes the ends
// fully round: 30 pt high gives 15.
void outline(ui::View& view, double radius) {
  view.layer().borderWidth = 0.5;
  view.layer().borderColor = ui::Color::lightGrayColor();
  view.layer().cornerRadius = radius;
}

}  // namespace

// Drops any observer still registered and detaches the table's data source and delegate, so a
// table that outlives the controller does not call back into it.
ForumViewController::~ForumViewController() {
  base::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableView) {
    tableView->dataSource = nullptr;
    tableView->delegate = nullptr;
  }
}

std::string ForumViewController::cacheName(const std::string& thread) {
  // The thread id goes through fileNamePart before it becomes part of the name, giving each thread
  // its own cache file of the form discuss_reply_<part>.json.
  return "discuss_reply_" + device::fileNamePart(thread) + ".json";
}

void ForumViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setGoBackButton(*this, &ForumViewController::goBack);
  // The layout must come first, because the background, the outline calls and loadData below all
  // use views it creates.
  buildLayout();
  tableView->setBackgroundColor(ui::Color::white(0.9));
  outline(*keyboardButton, keyboardButton->frame().height() / 2);
  outline(*textView, 4);
  loadData(1);
}

void ForumViewController::buildLayout() {
  view()->setBackgroundColor(ui::Color::whiteColor());
  const ui::Rect bounds = view()->bounds();
  // Weak handle captured by every control action below, so the controls never keep the controller
  // alive.
  std::weak_ptr<ui::ViewController> weak = sharedController();

  // The list stops kBarHeight short of the bottom, and the bar starts exactly there. For a 568 pt
  // view, the list spans 0 to 524 and the bar spans 524 to 568.
  tableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, bounds.width(), bounds.height() - kBarHeight});
  tableView->name = "replyList";
  tableView->contentInset = {kTopBars, 0, 0, 0};
  tableView->setContentOffset({0, -kTopBars});
  tableView->estimatedRowHeight = 44;
  // Rows size themselves; 44 is only the estimate used before a row is measured.
  tableView->rowHeight = ui::TableView::kAutomaticDimension;
  tableView->registerCell(kCellIdentifier, makeReplyCell);
  tableView->dataSource = this;
  tableView->delegate = this;
  view()->addSubview(tableView);

  // The bar under the replies: the button that opens the input panel.
  auto bar = std::make_shared<ui::View>(ui::Rect{0, bounds.height() - kBarHeight, bounds.width(), kBarHeight});
  bar->name = "replyBar";
  bar->setBackgroundColor(ui::Color::white(0.95));
  keyboardButton = std::make_shared<ui::Button>(ui::Rect{10, 7, bounds.width() - 20, 30});
  keyboardButton->name = "keyboardButton";
  // The tag, not the control, decides what showInputView does. The mask and the close button carry
  // kCloseInputTag and share the same action.
  keyboardButton->tag = kOpenInputTag;
  keyboardButton->setTitle(kReplyTitle);
  keyboardButton->setTitleColor(ui::Color::grayColor());
  keyboardButton->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
    if (auto self = ui::lockAs<ForumViewController>(weak)) self->showInputView(sender.tag);
  });
  bar->addSubview(keyboardButton);
  view()->addSubview(bar);

  // Over the replies while the panel is open; a tap on it closes the panel.
  auto mask = std::make_shared<ui::Button>(bounds);
  mask->name = "maskView";
  mask->tag = kCloseInputTag;
  mask->setBackgroundColor(ui::Color::white(0, 0.3));
  mask->setHidden(true);
  mask->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
    if (auto self = ui::lockAs<ForumViewController>(weak)) self->showInputView(sender.tag);
  });
  maskView = mask;
  view()->addSubview(maskView);

  // Starts with its top at the view's bottom edge, off screen until placeInputPanel moves it.
  inputPanel = std::make_shared<ui::View>(ui::Rect{0, bounds.height(), bounds.width(), kPanelHeight});
  inputPanel->name = "inputPanel";
  inputPanel->setBackgroundColor(ui::Color::white(0.95));
  auto close = std::make_shared<ui::Button>(ui::Rect{10, 5, 50, 30});
  close->name = "closeInput";
  close->tag = kCloseInputTag;
  close->setTitle(kCloseTitle);
  close->setTitleColor(ui::Color::blackColor());
  close->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
    if (auto self = ui::lockAs<ForumViewController>(weak)) self->showInputView(sender.tag);
  });
  inputPanel->addSubview(close);
  // Left in whatever state updatePostButton sets, first at the end of buildLayout and then on each
  // text change.
  postButton = std::make_shared<ui::Button>(ui::Rect{bounds.width() - 60, 5, 50, 30});
  postButton->name = "postButton";
  postButton->setTitle(kPostTitle);
  postButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<ForumViewController>(weak)) self->post();
  });
  inputPanel->addSubview(postButton);
  textView = std::make_shared<ui::TextView>(ui::Rect{10, 40, bounds.width() - 20, kPanelHeight - 50});
  textView->name = "textView";
  textView->font = ui::Font::system(15);
  textView->lineBreakMode = ui::LineBreakMode::CharWrap;
  textView->delegate = this;
  inputPanel->addSubview(textView);
  view()->addSubview(inputPanel);

  // The relation reads view.bottom = panel.bottom + constant. kHiddenBottom is minus the panel
  // height, which puts the panel's top on the bottom edge. A constant equal to the keyboard height
  // lifts the panel to sit on the keyboard.
  inputViewBottomLayout = ui::LayoutConstraint::make(view(), ui::LayoutAttribute::Bottom, ui::LayoutRelation::Equal,
                                                     inputPanel, ui::LayoutAttribute::Bottom, 1, kHiddenBottom);
  inputViewBottomLayout->identifier = "inputViewBottomLayout";
  view()->addConstraint(inputViewBottomLayout);
  // The frame is set straight from the constant, so the panel does not wait for a layout pass.
  placeInputPanel();
  updatePostButton();
}

void ForumViewController::placeInputPanel() {
  const ui::Rect bounds = view()->bounds();
  // Worked for a 568 pt view: a hidden constant of -145 gives y 568. With a 216 pt keyboard the
  // constant is 216, and y = 568 - 216 - 145 = 207, so the panel's bottom meets the keyboard's top
  // at 352.
  inputPanel->setFrame(
      {0, bounds.height() - inputViewBottomLayout->constant - kPanelHeight, bounds.width(), kPanelHeight});
}

void ForumViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  auto& center = base::NotificationCenter::defaultCenter();
  // Removing first means repeated appearances never register a second pair of observers.
  center.removeObserver(this);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  center.addObserver(this, ui::kKeyboardWillShow, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<ForumViewController>(weak)) self->keyboardWillShow(n);
  });
  center.addObserver(this, ui::kKeyboardWillHide, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<ForumViewController>(weak)) self->keyboardWillHide(n);
  });
}

void ForumViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  base::NotificationCenter::defaultCenter().removeObserver(this);
}

void ForumViewController::keyboardWillShow(const base::Notification& notification) {
  auto move = ui::KeyboardMove::from(notification);
  // A notification without keyboard geometry is ignored, and the panel stays where it is.
  if (!move) return;
  // Only the end frame's height is used, so the panel sits on the keyboard whatever the keyboard's
  // origin or width.
  const double height = move->frameEnd.height();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ui::View::animate(move->duration, [weak, height] {
    auto self = ui::lockAs<ForumViewController>(weak);
    if (!self) return;
    self->inputViewBottomLayout->constant = height;
    self->placeInputPanel();
  });
}

void ForumViewController::keyboardWillHide(const base::Notification& notification) {
  auto move = ui::KeyboardMove::from(notification);
  // Unlike showing, hiding still runs without geometry, using the keyboard's standard duration, so
  // the panel always goes back below the edge.
  const double duration = move ? move->duration : ui::Keyboard::shared().animationDuration;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ui::View::animate(
      duration,
      [weak] {
        auto self = ui::lockAs<ForumViewController>(weak);
        if (!self) return;
        self->inputViewBottomLayout->constant = kHiddenBottom;
        self->placeInputPanel();
      },
      [weak](bool) {
        // The mask is hidden only in the completion, whatever its finished flag, so it stays over
        // the list until the panel has left.
        if (auto self = ui::lockAs<ForumViewController>(weak)) self->maskView->setHidden(true);
      });
}

void ForumViewController::showInputView(int64_t tag) {
  if (tag == kOpenInputTag) {
    // Clearing the text and then updating the button starts each reply empty with the post button
    // disabled.
    textView->setText("");
    updatePostButton();
    maskView->setHidden(false);
    // Bringing up the keyboard is what raises the panel, through keyboardWillShow.
    textView->becomeFirstResponder();
  } else if (tag == kCloseInputTag) {
    // The panel is put under the edge at once, without animation. The mask is not hidden here;
    // keyboardWillHide's completion hides it.
    view()->endEditing(true);
    inputViewBottomLayout->constant = kHiddenBottom;
    placeInputPanel();
  }
}

void ForumViewController::textViewDidChange(ui::TextView&) { updatePostButton(); }

void ForumViewController::updatePostButton() {
  // Any text counts, even only spaces or newlines; only an empty string disables the button.
  const bool hasText = !textView->text().empty();
  postButton->setEnabled(hasText);
  postButton->setTitleColor(hasText ? ui::Color::blackColor() : ui::Color::rgb(156, 156, 156));
}

void ForumViewController::post() {
  // "0" as the thread id would post a new topic, with an empty title.
  if (!modelfields::isTextID(threadID) || modelfields::readsAsZero(threadID)) {
    base::log::line("reply not sent: the thread id \"" + threadID + "\" names no thread");
    ShowManager::sharedManager().showInfo(kNoThreadText);
    return;
  }
  // Reached only after the id checks pass, so a refused reply leaves the panel, the keyboard and
  // the text as they were.
  view()->endEditing(true);
  // One reply to a topic at a time: a second, from the panel opened again
  // or from the topic opened again, would post the reply twice.
  auto held = InFlight::shared().start(replyKey(relationID, threadID),
                                       "not sent: a reply to this topic is still waiting for its answer");
  // start yields nothing while the same board and thread key is held, and the tap is then dropped.
  if (!held) return;
  // The reply carries the thread's id as its own ID, together with the board and the signed-in
  // user.
  auto reply = std::make_shared<Thread>();
  reply->content = textView->text();
  reply->relationID = relationID;
  reply->userID = device::userID();
  reply->ID = threadID;
  // The ids of the rows now shown go along with the post. As a set, duplicate ids count once, and
  // null entries are skipped.
  std::set<std::string> shown;
  for (const auto& r : dataArray)
    if (r) shown.insert(r->ID);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().doPostDiscuss(
      reply,
      [weak, held](bool) {
        // The key is released first, even when the screen is already gone, so a later reply to
        // this topic is not blocked.
        held->release();
        // Reloaded whatever the answer: what the server holds now is shown.
        if (auto self = ui::lockAs<ForumViewController>(weak)) self->loadData(2);
      },
      shown);
}

void ForumViewController::loadData(int type) {
  // For board b1 and thread 7 at opening, the url is
  // <baseUrl>/device/discuss!reply.do?relation_id=b1&thread_id=7&type=1.
  const std::string url = base::AppContext::current().settings().baseUrl() +
                          "/device/discuss!reply.do?relation_id=" + base::strings::encodeQueryValue(relationID) +
                          "&thread_id=" + base::strings::encodeQueryValue(threadID) +
                          "&type=" + std::to_string(type);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, cacheName(threadID), true, jsontype::kReply,
      [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin, const std::string& said) {
        auto self = ui::lockAs<ForumViewController>(weak);
        if (!self) return;
        // No list empties the table rather than keeping the old rows.
        self->dataArray = list ? jsonlist::all<std::shared_ptr<Thread>>(*list) : std::vector<std::shared_ptr<Thread>>{};
        // Only an answer fresh from the server, not one read from the cache, is handed to
        // settlePosts.
        if (origin == DataManager::AnswerOrigin::Fresh) DataManager::settlePosts(self->relationID, self->threadID, self->dataArray);
        self->tableView->reloadData();
        // Called on every answer, with whatever the server said.
        DataManager::sayNoList(said);
      });
}

void ForumViewController::goBack() {
  // Does nothing when the screen is not in a navigation stack.
  if (auto* nav = navigationController()) nav->popViewController(true);
}

int64_t ForumViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(dataArray.size());
}

std::shared_ptr<ui::TableViewCell> ForumViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCell(kCellIdentifier, indexPath);
  // The table always gets a cell, even a blank one, when none is dequeued.
  if (!cell) return std::make_shared<ui::TableViewCell>();
  const auto* reply = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  // A row past the end of dataArray, or a null entry, comes back unfilled.
  if (!reply || !*reply) return cell;
  // Each label is looked up by tag and filled only if found, so a cell missing one still comes
  // back.
  if (auto* name = cell->contentView().viewWithTagAs<ui::Label>(kNameTag)) name->setText((*reply)->realname);
  if (auto* time = cell->contentView().viewWithTagAs<ui::Label>(kTimeTag)) time->setText((*reply)->postTime);
  if (auto* content = cell->contentView().viewWithTagAs<ui::Label>(kContentTag)) content->setText((*reply)->content);
  return cell;
}
