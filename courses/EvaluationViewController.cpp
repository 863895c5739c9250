/*
 * Lists a course's comments as a table: row 0 holds the member's own rating, and each row after it
 * holds one listed comment. Pages come from "comment!list" in the order the server gives them, and
 * each new request starts after the ID of the last listed comment. apply() keeps `comment` and
 * `isComment` from every answer and appends only comments it has not listed yet. Rating taps, edit
 * taps and scrolling are handed to `scrollDelegate`, and finishEvaluation() loads again after a
 * delay.
 */
#include "courses/EvaluationViewController.h"

#include <set>
#include <string>

#include "core/net/DeviceRequest.h"
#include "core/model/Comment.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/util/UtilManager.h"
#include "courses/UserCell.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMetrics.h"
#include "shell/views/PwStarRatingView.h"

namespace {

// Row 0's prototype once the member has rated: the stars they gave and an edit button.
constexpr const char* kEditCell = "EvaluationEditCell";
// Row 0's prototype before the member has rated: a star control to tap.
constexpr const char* kRatingCell = "EvaluationCell";
// The edit row's five star images take tags 10 to 14. The rating row's star control takes tag 10
// alone, so one tag finds either row's stars.
constexpr int64_t kStarTag = 10;

}  // namespace

void EvaluationViewController::loadView() {
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, ui::Screen::main().size()});
  tableView->name = "evaluationList";
  tableView->dataSource = this;
  tableView->delegate = this;
  setView(tableView);

  // The storyboard's two prototypes of the own-rating row.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const double w = ui::Screen::main().size().width;
  // `weak` keeps the cell's edit button from holding the controller alive.
  tableView->registerCell(kEditCell, [weak, w] {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kEditCell);
    auto title = std::make_shared<ui::Label>(ui::Rect{10, 12, 70, 20});
    title->setText("我的评价");
    title->font = ui::Font::system(15);
    cell->contentView().addSubview(title);
    for (int i = 0; i < 5; ++i) {
      auto star = std::make_shared<ui::ImageView>(ui::Rect{85.0 + 24 * i, 12, 20, 20});
      star->tag = kStarTag + i;
      cell->contentView().addSubview(star);
    }
    auto edit = std::make_shared<ui::Button>(ui::Rect{w - 70, 7, 60, 30});
    edit->name = "editClick";
    edit->setTitle("修改");
    edit->setTitleColor(ui::Color::rgb(0, 113, 220));
    edit->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
      if (auto self = ui::lockAs<EvaluationViewController>(weak)) self->editClick();
    });
    cell->contentView().addSubview(edit);
    return cell;
  });
  tableView->registerCell(kRatingCell, [w] {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kRatingCell);
    auto title = std::make_shared<ui::Label>(ui::Rect{10, 8, w - 20, 20});
    title->setText("我来评价（点击星星为课程打分）");
    title->font = ui::Font::system(15);
    cell->contentView().addSubview(title);
    auto rating = std::make_shared<PwStarRatingView>(ui::Rect{(w - 200) / 2, 36, 200, 30});
    rating->name = "rating";
    rating->tag = kStarTag;
    cell->contentView().addSubview(rating);
    return cell;
  });
  tableView->registerCell(UserCell::kIdentifier, [] { return std::make_shared<UserCell>(); });
}

void EvaluationViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  tableView->setTableFooterView(std::make_shared<ui::View>());
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Offline, the footer only stops spinning and nothing is requested.
  tableView->setRefreshFooter(ui::RefreshControl::footer([weak] {
    auto self = ui::lockAs<EvaluationViewController>(weak);
    if (!self) return;
    if (UtilManager::sharedManager().isEnableNetWork()) self->loadJsonData();
    self->tableView->refreshFooter()->endRefreshing();
  }));
  // An empty cursor and list make the next load ask for the first page.
  commentID = "";
  dataArray.clear();
  loadJsonData();
}

void EvaluationViewController::loadJsonData() {
  // The cursor is the last listed comment's ID. With IDs 30, 29, 28 listed, the next request asks
  // after comment_id=28.
  if (!dataArray.empty()) commentID = std::to_string(dataArray.back()->ID);
  auto& hub = DataManager::sharedManager();
  const std::string user = device::userID();
  const std::string url = base::AppContext::current().settings().baseUrl() +
                          "/device/comment!list.do?course_id=" + std::to_string(courseID) +
                          "&user_id=" + base::strings::encodeQueryValue(user) +
                          "&comment_id=" + base::strings::encodeQueryValue(commentID);
  const std::string file = "comment_" + std::to_string(courseID) + ".json";
  std::weak_ptr<ui::ViewController> weak = sharedController();
  if (dataArray.empty()) {
    // The first page may come from the answer stored last (offline).
    hub.parseJsonData(url, file, false, jsontype::kComment, [weak](const std::optional<JsonList>& list) {
      auto self = ui::lockAs<EvaluationViewController>(weak);
      if (self && list) self->apply(*list);
    });
    return;
  }
  // A later page is appended only from this very request's answer: the one
  // stored before is a page already listed.
  hub.parseJsonData(url, file, false, jsontype::kComment,
                    [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin) {
                      auto self = ui::lockAs<EvaluationViewController>(weak);
                      // A stored answer is skipped here. Any page that is not Fresh, missing or
                      // failed, appends nothing, and the cursor stays where it was.
                      if (self && list && origin == DataManager::AnswerOrigin::Fresh) self->apply(*list);
                    });
}

void EvaluationViewController::apply(const JsonList& list) {
  // Element 0 is the list of comments and element 1 is the member's own. The member's rating is
  // the first entry of element 1, or nullptr when element 1 is absent or empty.
  const JsonList* comments = jsonlist::at<JsonList>(list, 0);
  const JsonList* mine = jsonlist::at<JsonList>(list, 1);
  const auto* own = mine ? jsonlist::at<std::shared_ptr<Comment>>(*mine, 0) : nullptr;
  comment = own ? *own : nullptr;
  // `isComment` is only ever set to true here. Once a page names the member's rating, row 0 keeps
  // the edit prototype even if a later answer does not name it.
  if (mine && !mine->empty()) isComment = true;
  std::set<int64_t> listed;
  for (const auto& c : dataArray) listed.insert(c->ID);
  if (comments)
    for (const auto& c : jsonlist::all<std::shared_ptr<Comment>>(*comments))
      if (listed.insert(c->ID).second) dataArray.push_back(c);
  tableView->reloadData();
}

void EvaluationViewController::finishEvaluation() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The reload runs only if the controller is still alive when the delay ends. With comments
  // listed, it asks for the page after the last one, and apply() takes the member's rating from
  // that answer.
  dispatch::after(kReloadDelay, [weak] {
    if (auto self = ui::lockAs<EvaluationViewController>(weak)) self->loadJsonData();
  });
}

void EvaluationViewController::editClick() {
  if (!scrollDelegate) return;
  // With no rating held, the delegate gets score 0 and no comment text.
  scrollDelegate->doEvaluation(comment ? comment->score : 0,
                               comment ? std::optional<std::string>(comment->comment) : std::nullopt);
}

int64_t EvaluationViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  // The extra row is row 0, so row n shows dataArray[n - 1].
  return static_cast<int64_t>(dataArray.size()) + 1;
}

std::shared_ptr<ui::TableViewCell> EvaluationViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                   const ui::IndexPath& indexPath) {
  if (indexPath.row > 0) {
    auto cell = std::dynamic_pointer_cast<UserCell>(table.dequeueReusableCell(UserCell::kIdentifier, indexPath));
    if (cell) cell->setComment(dataArray[static_cast<size_t>(indexPath.row - 1)]);
    return cell;
  }
  auto cell = table.dequeueReusableCell(isComment ? kEditCell : kRatingCell, indexPath);
  cell->separatorInset = {};
  if (isComment) {
    showScoreStars(cell->contentView(), kStarTag, comment ? comment->score : 0);
    return cell;
  }
  if (auto* rating = cell->contentView().viewWithTagAs<PwStarRatingView>(kStarTag)) {
    std::weak_ptr<ui::ViewController> weak = sharedController();
    // Setting the stars back to 0 after each tap leaves the row empty. The chosen count goes only
    // to the delegate, with no comment text. A callback with fewer than one star does nothing.
    rating->setStars(0, [weak, rating](int32_t stars) {
      base::log::line("newRating = " + std::to_string(stars));
      auto self = ui::lockAs<EvaluationViewController>(weak);
      if (!self || stars < 1) return;
      if (self->scrollDelegate) self->scrollDelegate->doEvaluation(stars, std::nullopt);
      rating->setStars(0);
    });
  }
  return cell;
}

double EvaluationViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row == 0) return isComment ? kCommentedRowHeight : kRatingRowHeight;
  const auto& c = dataArray[static_cast<size_t>(indexPath.row - 1)];
  // The comment is measured at width 240 in a 13-point system font. Text 18 high gets a row of 70,
  // and text 40 high gets a row of 90.
  const double h = ui::TextMetrics::boundingSize(c->comment, ui::Font::system(13), 240, 1000).height;
  return h > 20 ? h + 50 : 70;
}

void EvaluationViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Pulling past the top (y < 0) calls scrollDown(true), and any offset below the top calls
  // scrollDown(false). At exactly 0, neither is called.
  const double y = scrollView.contentOffset().y;
  if (y < 0 && scrollDelegate) scrollDelegate->scrollDown(true);
  if (y > 0 && scrollDelegate) scrollDelegate->scrollDown(false);
}
