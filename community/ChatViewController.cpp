/*
 * Shows one relation's chat. Messages come from the local chat table and from the server's chat.do
 * answers, which are stored, merged into `list` in ascending ID order and drawn as message cells.
 * viewDidLoad fills `list` from the table or, when the table holds nothing for relationID, asks
 * the server. While the screen is visible, a repeating timer polls for newer messages, one request
 * at a time through pollRunning. Every answer, whether polled or from a send, goes through
 * applyAnswer, and pulling the refresh header pages older messages from the table.
 */
#include "community/ChatViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "community/CommunityStore.h"
#include "community/Message.h"
#include "community/MessageCell.h"
#include "core/net/DeviceRequest.h"
#include "core/model/Chat.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dates.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/PropertyList.h"
#include "platform/base/Regex.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Unicode.h"

namespace {

using json = nlohmann::json;

// An emoticon code: a bracket, a run without brackets, a bracket.
const base::Regex& emoticonCodes() {
  // Built once and shared by every call. The pattern matches "[...]" with no bracket inside, so
  // "[[a]" yields only "[a]".
  static const base::Regex codes = *base::Regex::compile(std::u16string(u"\\[[^\\[\\]]*\\]"));
  return codes;
}

std::string jsonFolderPath(const std::string& name) {
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  // Empty when no download root is set, which the callback reads as nothing to remove.
  return root.empty() ? std::string() : base::files::join(base::files::join(root, "json"), name);
}

// Ascending ID order, used both for the first stored page and after each merge.
bool byID(const std::shared_ptr<Chat>& a, const std::shared_ptr<Chat>& b) { return a->ID < b->ID; }

}  // namespace

// --- opening ---------------------------------------------------------------

void ChatViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  list.clear();
  attributesDictionary = {};
  attributesDictionary.font = ui::Font::system(16);
  plistDic.clear();
  // Emoticon codes map to image names, and entries whose value is not a string are left out. A
  // missing or unreadable plist leaves the map empty, so no code is ever replaced.
  if (auto path = ui::Bundle::main().pathForResource("expression", "plist"))
    if (auto emoticons = base::plist::readFile(*path); emoticons && emoticons->is_object())
      for (auto& [code, image] : emoticons->items())
        if (image.is_string()) plistDic[code] = image.get<std::string>();

  loadMainView();
  // The closures hold a weak pointer, so a pending refresh, timer tick or delayed step does
  // nothing once the screen is gone.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  messageList->setRefreshHeader(ui::RefreshControl::header([weak] {
    if (auto self = ui::lockAs<ChatViewController>(weak)) self->loadOlderPage();
  }));

  // With nothing stored for this relation, the first page comes from the server and its callback
  // draws it. Otherwise the stored page is shown without a request.
  if (CommunityStore::newestID(CommunityStore::Table::Chat, relationID) == 0) {
    loadJsonData("2", 0);
    return;
  }
  std::vector<std::shared_ptr<Chat>> page;
  DataManager::sharedManager().loadChatList(page, 0, 0, relationID);
  std::sort(page.begin(), page.end(), byID);
  list.insert(list.end(), page.begin(), page.end());
  // Drawn later on the main queue with "YES", which always scrolls to the bottom.
  dispatch::main([weak] {
    if (auto self = ui::lockAs<ChatViewController>(weak)) self->dataFinishedLoadData("YES");
  });
}

void ChatViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // One timer at a time, also when the screen appears twice.
  stopTimer();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Repeats every kPollInterval until stopTimer invalidates it when the screen disappears.
  timer = base::Timer::scheduled(kPollInterval, true, [weak](base::Timer&) {
    if (auto self = ui::lockAs<ChatViewController>(weak)) self->receiverMessage();
  });
}

void ChatViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  stopTimer();
}

void ChatViewController::stopTimer() {
  if (timer) timer->invalidate();
  timer.reset();
}

void ChatViewController::loadMainView() {
  setGoBackButton(*this, &ChatViewController::goBack);
  const ui::Rect bounds = view()->bounds();

  inputViewController = std::make_shared<InputViewController>();
  const ui::Size bar = inputViewController->view()->frame().size;
  // The input bar keeps its own size and sits flush with the bottom, and the table fills the
  // height above it.
  inputViewController->initInputViewController({0, bounds.height() - bar.height, bar.width, bar.height});
  inputViewController->relationID = relationID;
  inputViewController->delegate = this;
  // The original frames are kept so inputViewFrameChang can shrink the table by exactly how far
  // the bar has risen.
  inputViewOriFrame = inputViewController->view()->frame();

  messageList = std::make_shared<TableView>(ui::Rect{0, 0, bounds.width(), bounds.height() - bar.height});
  messageList->name = "messageList";
  // The content starts below the status and navigation bars.
  messageList->contentInset = {kTopBars, 0, 0, 0};
  messageList->setContentOffset({0, -kTopBars});
  messageList->dataSource = this;
  messageList->delegate = this;
  messageList->parent = static_cast<ui::Delegate*>(static_cast<ui::TableViewDataSource*>(this));
  messageList->keyboardDismissMode = ui::KeyboardDismissMode::OnDrag;
  messageList->separatorColor = ui::Color::clearColor();
  messageList->setBackgroundColor(ui::Color::rgb(230, 230, 230));
  tableViewOriFrame = messageList->frame();
  view()->addSubview(messageList);
  // The child view controller steps run in the usual order: add the child, add its view, then tell
  // it that it moved.
  addChildViewController(inputViewController);
  view()->addSubview(inputViewController->view());
  inputViewController->didMoveToParentViewController(this);
}

void ChatViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// --- requests and answers ----------------------------------------------------

void ChatViewController::receiverMessage() {
  if (pollRunning) return;  // the last one has not answered yet
  // Cleared in loadJsonData's callback, so while an answer is slow, later timer ticks return at
  // once until it arrives.
  pollRunning = true;
  loadJsonData("2", CommunityStore::newestID(CommunityStore::Table::Chat, relationID));
}

void ChatViewController::loadJsonData(const std::string& type, int64_t chatID) {
  // An id of 0 means the newest stored id; when nothing is stored, that is 0 as well.
  if (chatID == 0) chatID = CommunityStore::newestID(CommunityStore::Table::Chat, relationID);
  base::log::line("uuid = " + relationID);
  // relationID and type are encoded as query values, and each request asks for kPageSize messages.
  const std::string url = base::AppContext::current().settings().baseUrl() + "/device/chat.do?relation_id=" +
                          base::strings::encodeQueryValue(relationID) + "&id=" + std::to_string(chatID) +
                          "&count=" + std::to_string(kPageSize) + "&type=" + base::strings::encodeQueryValue(type);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, kCacheName, false, jsontype::kChat, [weak, type](const std::optional<JsonList>& result) {
        // Gone at once: a later request that fails must not find this answer.
        if (std::string path = jsonFolderPath(kCacheName); !path.empty()) base::files::removeAll(path);
        auto self = ui::lockAs<ChatViewController>(weak);
        if (!self) return;
        // Cleared before the network check, so a poll answered while offline still frees the next
        // one.
        self->pollRunning = false;
        // Offline, the answer is dropped without touching `list` or the table, but the delayed
        // redraw below still runs.
        if (UtilManager::sharedManager().isEnableNetWork()) {
          std::vector<std::shared_ptr<Chat>> chats;
          json ids = json::array();
          if (result) {
            // Element 0 of the result is the chat list and element 1 the deleted ids; a missing
            // element counts as empty.
            chats = jsonlist::all<std::shared_ptr<Chat>>(
                jsonlist::at<JsonList>(*result, 0) ? *jsonlist::at<JsonList>(*result, 0) : JsonList{});
            if (const json* deleted = jsonlist::at<json>(*result, 1)) ids = *deleted;
          }
          self->applyAnswer(ids, chats, type);
        }
        // The redraw with "NO" follows the answer by a second and scrolls only if the member was
        // at the bottom.
        dispatch::after(1.0, [weak] {
          if (auto self = ui::lockAs<ChatViewController>(weak)) self->dataFinishedLoadData("NO");
        });
      });
}

void ChatViewController::parseJsonData(const std::string& data, const std::string& type) {
  json answer;
  // Parses a send's raw answer text, and text that does not parse changes nothing.
  if (!base::parseJsonObject(data, answer)) {
    base::log::line("json parse failed \r\n");
    return;
  }
  // A status other than 1 still runs applyAnswer, with no ids and no chats.
  if (base::intValue(base::objectWithKey(answer, "status")) != 1) {
    applyAnswer(json::array(), {}, type);
    return;
  }
  // Mapped the same way as a polled answer: element 0 holds the chats and element 1 the deleted
  // ids.
  JsonList mapped = DataManager::sharedManager().getDownloadArray(answer, jsontype::kChat);
  const JsonList* chats = jsonlist::at<JsonList>(mapped, 0);
  const json* ids = jsonlist::at<json>(mapped, 1);
  applyAnswer(ids ? *ids : json::array(), chats ? jsonlist::all<std::shared_ptr<Chat>>(*chats) : std::vector<std::shared_ptr<Chat>>{},
              type);
}

void ChatViewController::applyAnswer(const json& ids, const std::vector<std::shared_ptr<Chat>>& chats,
                                     const std::string& type) {
  // Deletions go first, so an id that is both deleted and sent again in one answer ends up stored
  // and shown.
  deleteChat(ids);
  const std::string unstored = insertChat(chats);
  // What the server holds now settles the member's messages whose outcome
  // was not known.
  DataManager::settleMessages(relationID, chats);
  if (unstored.empty()) {
    // A fully stored answer re-arms the notice, so each run of failures is told once.
    unstoredTold_ = false;
  } else if (!unstoredTold_) {
    // Shown all the same; the next poll asks for them again.
    unstoredTold_ = true;
    ShowManager::sharedManager().showInfo(unstored);
  }
  // Only type "2" answers grow the list; other types only update the stored table.
  if (type != "2") return;
  std::vector<std::shared_ptr<Chat>> fresh;
  for (const auto& chat : chats) {
    if (!chat) continue;
    // A chat already listed, or repeated within this answer, is added once. For example, a list of
    // 5, 6 and an answer of 6, 7, 7 adds only 7.
    const bool shown = std::any_of(list.begin(), list.end(), [&](const auto& c) { return c->ID == chat->ID; });
    const bool twice = std::any_of(fresh.begin(), fresh.end(), [&](const auto& c) { return c->ID == chat->ID; });
    if (!shown && !twice) fresh.push_back(chat);
  }
  list.insert(list.end(), fresh.begin(), fresh.end());
  // Answers may overlap (a send and a poll from the same newest id): the
  // list stays in ascending order whatever order they came in.
  std::stable_sort(list.begin(), list.end(), byID);
}

void ChatViewController::deleteChat(const json& ids) {
  // Only the ids that CommunityStore::idsToDelete returns are acted on.
  const std::vector<int64_t> deleted = CommunityStore::idsToDelete(ids);
  for (int64_t id : deleted) {
    // The first listed row with the id leaves `list`, then the stored rows are deleted.
    auto it = std::find_if(list.begin(), list.end(), [id](const auto& c) { return c->ID == id; });
    if (it != list.end()) list.erase(it);
  }
  CommunityStore::deleteRows(CommunityStore::Table::Chat, deleted);
}

std::string ChatViewController::insertChat(const std::vector<std::shared_ptr<Chat>>& chats) {
  std::vector<SqlStatement> statements;
  for (const auto& c : chats) {
    if (!c) continue;
    // A message stored before (by an overlapping answer) is skipped; the
    // rest of the answer is stored.
    statements.emplace_back(
        "insert or ignore into chat (id, relation_id, user_id, realname, content, avatar, create_time) "
        "values (?, ?, ?, ?, ?, ?, ?)",
        std::vector<SqlValue>{c->ID, relationID, c->userID, c->realname, c->content, c->avatar, c->createTime});
  }
  // The returned text names what was not stored; empty means the store reported nothing.
  const std::string unstored = CommunityStore::store(statements);
  if (!unstored.empty()) base::log::line("chat messages not stored: " + unstored);
  return unstored;
}

// --- paging back --------------------------------------------------------------

void ChatViewController::loadOlderPage() {
  size_t added = 0;
  if (!list.empty()) {
    std::vector<std::shared_ptr<Chat>> older;
    DataManager::sharedManager().loadChatList(older, 0, list.front()->ID, relationID);
    // Older messages come from the table, below the first shown id. Each is put at the front in
    // turn, so the last one returned ends up first.
    for (const auto& chat : older) list.insert(list.begin(), chat);
    added = older.size();
  }
  // With none added, the "all loaded" notice shows after a second.
  if (added == 0) after(1.0, &ChatViewController::showInfo);
  // The table redraws after half a second either way, and the header stops refreshing at once.
  after(0.5, &ChatViewController::reloadData);
  if (auto* header = messageList->refreshHeader()) header->endRefreshing();
}

// Runs a member step later on the main queue, only if the screen still exists.
void ChatViewController::after(double seconds, void (ChatViewController::*step)()) {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  dispatch::after(seconds, [weak, step] {
    if (auto self = ui::lockAs<ChatViewController>(weak)) ((*self).*step)();
  });
}

void ChatViewController::showInfo() { ShowManager::sharedManager().showInfo(kAllLoadedText); }

void ChatViewController::reloadData() { dataFinishedLoadData("NO"); }

// --- drawing -------------------------------------------------------------------

void ChatViewController::dataFinishedLoadData(const std::string& flag) {
  // Measured before reloadData, so the bottom check sees where the member was rather than the new
  // content. For example, content 1000, offset 600 and visible 400 give 400 ≤ 401, so it scrolls.
  const double contentHeight = messageList->contentSize().height;
  const double offset = messageList->contentOffset().y;
  const double visible = messageList->bounds().height();
  messageList->reloadData();
  messageList->layoutIfNeeded();
  if (flag == "YES") {
    // No overlay is taken down here: the first load shows none, and a
    // send's spinner is closed by the send itself.
    scrollToBottom(true);
    return;
  }
  // Follow new messages only when the member was at the bottom.
  if (std::trunc(contentHeight) - std::trunc(offset) <= std::trunc(visible) + 1) scrollToBottom(true);
}

void ChatViewController::scrollToBottom(bool animated) {
  // Laid out first so that contentSize includes the rows just loaded.
  messageList->layoutIfNeeded();
  const double content = messageList->contentSize().height;
  const double visible = messageList->bounds().height();
  // The content starts kTopBars below the top: the bottom row shows whole
  // only from an offset of content - visible, also when the content is a
  // little shorter than the table (as a raised keyboard makes it). Content
  // that fits below the bars stays at -kTopBars.
  const double y = std::max(content - visible, -kTopBars);
  // For example, content 1500 and visible 500 give 1000. Content 300 gives -200, which is replaced
  // by -kTopBars when that is higher.
  messageList->setContentOffset({0, y}, animated);
}

void ChatViewController::inputViewFrameChang(const ui::Rect& frame) {
  // For example, a bar moving from y 600 to 340 has risen 260, and the table loses 260 points of
  // height. A lowered bar gives a negative rise, and the table grows back.
  const double raised = inputViewOriFrame.y() - frame.y();
  const ui::Rect table{tableViewOriFrame.x(), tableViewOriFrame.y(), tableViewOriFrame.width(),
                       tableViewOriFrame.height() - raised};
  auto list = messageList;
  ui::View::animate(0.25, [list, table] { list->setFrame(table); });
  // Scrolls at once, without animation, while the frame change animates.
  scrollToBottom(false);
}

void ChatViewController::sendMessageEnd(const std::string& answer) {
  // The answer as it came, not as a file: a full disk keeps no file. A
  // message found in the table after its answer was lost has none.
  if (!answer.empty()) parseJsonData(answer, "2");
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Drawn a second later with "YES", which scrolls to the bottom whether or not the member was
  // there.
  dispatch::after(1.0, [weak] {
    if (auto self = ui::lockAs<ChatViewController>(weak)) self->dataFinishedLoadData("YES");
  });
}

void ChatViewController::replaceEmoticon(Message& message) {
  if (message.content.empty()) return;
  // The regex offsets are UTF-16 units, so the text is converted before matching and cutting.
  const std::u16string content = ui::unicode::toUtf16(message.content);
  // Only a code of the emoticon list with its picture becomes one: any
  // other bracketed text ("[1]", "[smile]") is the member's own words and
  // stays as it was written.
  struct Picture {
    base::Regex::Match code;
    std::shared_ptr<ui::Image> image;
  };
  std::vector<Picture> pictures;
  for (const auto& code : emoticonCodes().matches(content)) {
    auto known = plistDic.find(ui::unicode::fromUtf16(content.substr(code.location, code.length)));
    if (known == plistDic.end()) continue;
    // A known code whose image cannot be loaded stays as text.
    if (auto image = ui::Image::named(known->second)) pictures.push_back({code, image});
  }
  std::u16string plain;
  size_t from = 0;
  // The plain text is the pieces between the kept codes, joined in match order.
  for (const auto& picture : pictures) {
    plain += content.substr(from, picture.code.location - from);
    from = picture.code.location + picture.code.length;
  }
  plain += content.substr(from);
  message.attributedContent = ui::AttributedString(ui::unicode::fromUtf16(plain), attributesDictionary);
  // Each code becomes one picture character where it stood.
  size_t removed = 0;
  // Each insert position is shifted back by the codes already removed, less their one picture
  // character each. For example, "a[x]b[y]" gives the plain text "ab"; [x] at 1 goes in at 1 and
  // removed becomes 2, then [y] at 5 goes in at 3.
  for (const auto& picture : pictures) {
    message.attributedContent.insertAttachment({picture.image, {2, -5, 24, 24}}, picture.code.location - removed);
    removed += picture.code.length - 1;
  }
}

std::shared_ptr<Message> ChatViewController::messageAt(size_t row) {
  // Null for a row past the end or an empty entry, which the table methods treat as a zero-height,
  // unfilled row.
  const auto* chat = base::safeAt(list, row);
  if (!chat || !*chat) return nullptr;
  auto message = std::make_shared<Message>();
  // A createTime that does not parse gives a time of 0.
  message->time = base::dates::parse("yyyy-MM-dd HH:mm:ss", (*chat)->createTime).value_or(0);
  message->realname = (*chat)->realname;
  const std::string member = device::userID();
  // A message is own when a member id is known and the chat's userID equals it as a number. Own
  // messages get from 0 and peer "receiver"; others get from 1 and "sender".
  const bool own = !member.empty() && (*chat)->userID == base::intValue(json(member));
  message->from = own ? 0 : 1;
  message->peer = own ? "receiver" : "sender";
  message->isReceived = !own;
  message->messageType = Message::kText;
  message->content = (*chat)->content;
  replaceEmoticon(*message);
  return message;
}

// --- table ------------------------------------------------------------------------

int64_t ChatViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(list.size());
}

double ChatViewController::heightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  auto message = messageAt(static_cast<size_t>(indexPath.row));
  return message ? MessageCell::heightOfCellWithContent(*message, table.bounds().width()) : 0;
}

std::shared_ptr<ui::TableViewCell> ChatViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& indexPath) {
  // Reuses a queued cell, or makes one with the shared identifier.
  auto cell = std::dynamic_pointer_cast<MessageCell>(table.dequeueReusableCell(MessageCell::kIdentifier));
  if (!cell) cell = std::make_shared<MessageCell>(ui::TableViewCellStyle::Default, MessageCell::kIdentifier);
  auto message = messageAt(static_cast<size_t>(indexPath.row));
  if (!message) return cell;
  // Indexing directly is in range here, because messageAt returned a message for this row.
  const auto& chat = list[static_cast<size_t>(indexPath.row)];
  UtilManager::showPicture(*cell->photo, chat->avatar, ui::Image::named("default"));
  cell->setup(*message, table.bounds().width());
  return cell;
}
