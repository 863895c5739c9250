/*
 * Shows a two-tab list of training classes and acts on its rows. The strip's selectClickAction
 * sets headerID and calls loadDataWithType. That method fetches the tab's list through
 * DataManager; its callback replaces dataArray and reloads the table, and a counter drops the
 * answers of earlier requests. Row heights come from rowHeight, which uses StudyClassCell's
 * measuring helpers so the heights match the cell's layout. Cell button taps return through
 * buttonClickedWith, which finds the row from the touch point and then folds, unfolds, opens the
 * exams or signs up. Selecting a row in the own-classes tab opens the class page.
 */
#include "community/StudyClassController.h"

#include <algorithm>

#include "community/MyStudyClassViewController.h"
#include "core/model/UserClazz.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/GetModel.h"
#include "core/net/HttpManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ActionAnswer.h"
#include "courses/ExaminationCenterController.h"
#include "platform/base/AppContext.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

constexpr double kStripTop = 64;
constexpr double kStripHeight = 40;
constexpr double kTabBarHeight = 49;

}  // namespace

void StudyClassController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  // The table starts below the 64-point bar plus the 40-point strip and stops above the 49-point
  // tab bar.
  const double top = kStripTop + kStripHeight;
  mainTableView =
      std::make_shared<ui::TableView>(ui::Rect{0, top, screen.width, screen.height - top - kTabBarHeight});
  mainTableView->name = "mainTableView";
  mainTableView->dataSource = this;
  mainTableView->delegate = this;
  root->addSubview(mainTableView);
  setTitle("学习班");
}

void StudyClassController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  automaticallyAdjustsScrollViewInsets = false;
  headerID = kOwnClasses;
  dataArray.clear();
  titleArray.clear();
  // The own-classes list loads first, matching headerID and the strip's first title.
  loadDataWithType(0);
  titleArray = {"我的学习班", "所有学习班"};
  topView = std::make_shared<ZuTopScrollView>(ui::Rect{0, kStripTop, view()->bounds().width(), kStripHeight});
  topView->name = "topView";
  topView->delegate = this;
  topView->setCellCount(static_cast<int64_t>(titleArray.size()));
  topView->setSeparatorHidden(false);
  topView->textSelectedtColor = ui::Color::blackColor();
  topView->reloadViewWith(titleArray);
  view()->addSubview(topView);
}

void StudyClassController::loadDataWithType(int64_t type) {
  mainTableView->reloadData();
  const bool own = type == 0;
  // Type 0 asks for user_class and any other type asks for clazz; both carry the member's user id.
  const std::string url = device::address(own ? "user_class" : "clazz", {{"user_id", device::userID()}});
  // Each call takes a fresh number, and the callback compares it with request_. Only the latest
  // request fills the rows, so switching tabs twice quickly drops the first answer.
  const uint64_t request = ++request_;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, own ? "user_class_0.json" : "class.json", true, own ? jsontype::kUserClass : jsontype::kClass,
      [weak, request](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string& said) {
        auto self = ui::lockAs<StudyClassController>(weak);
        if (!self || request != self->request_) return;
        // No list means no rows: the tab empties instead of keeping the other tab's classes.
        self->dataArray = list ? jsonlist::all<std::shared_ptr<UserClazz>>(*list)
                               : std::vector<std::shared_ptr<UserClazz>>{};
        self->mainTableView->reloadData();
        DataManager::sayNoList(said);
      });
}

void StudyClassController::selectClickAction(int64_t index) {
  // Index 0 gives kOwnClasses (10) and index 1 gives kAllClasses (11); didSelectRowAtIndexPath
  // reads this to decide whether rows open.
  headerID = kOwnClasses + index;
  dataArray.clear();
  loadDataWithType(index == 0 ? 0 : 1);
}

// --- rows ----------------------------------------------------------------------

int64_t StudyClassController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(dataArray.size());
}

std::shared_ptr<ui::TableViewCell> StudyClassController::cellForRowAtIndexPath(ui::TableView& table,
                                                                               const ui::IndexPath& indexPath) {
  // Registration happens on each call, before dequeueing. If the dequeue still yields no
  // StudyClassCell, one is built directly.
  table.registerNib(StudyClassCell::kIdentifier, StudyClassCell::kIdentifier);
  auto cell = std::dynamic_pointer_cast<StudyClassCell>(table.dequeueReusableCell(StudyClassCell::kIdentifier));
  if (!cell) cell = std::make_shared<StudyClassCell>();
  cell->delegate = this;
  const auto* clazz = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  cell->setUserClazz(clazz ? *clazz : nullptr);
  // Even rows are white and odd rows light grey.
  cell->setBackgroundColor(indexPath.row % 2 == 0 ? ui::Color::whiteColor() : ui::Color::rgb(240, 240, 240));
  return cell;
}

// Adds the title, the introduction and fixed space for the middle block, the gaps and, where
// shown, the fold button. For example, a 20-point title with an 80-point introduction folded to 54
// gives 20 + 54 + 120 = 194, and 20 + 80 + 120 = 220 when unfolded. An introduction too short to
// fold gets 90 extra points, or 60 when it is blank.
double StudyClassController::rowHeight(const UserClazz& clazz) {
  const double title = StudyClassCell::titleHeight(clazz.className);
  const double full = StudyClassCell::introductionHeight(clazz.introduction);
  const double folded = StudyClassCell::foldedIntroductionHeight(clazz.introduction);
  if (clazz.isOpen) return title + full + 120;
  if (full == folded) return title + full + (UtilManager::isBlankString(clazz.introduction) ? 60 : 90);
  return title + folded + 120;
}

double StudyClassController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto* clazz = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  // A missing or null class gives a zero-height row.
  return clazz && *clazz ? rowHeight(**clazz) : 0;
}

void StudyClassController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  // Rows of the all-classes tab do not open; they act only through their buttons.
  if (headerID == kAllClasses) return;
  const auto* found = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  if (!found || !*found) return;
  const std::shared_ptr<UserClazz> clazz = *found;
  // An ended class (status 1) only shows kEndedText.
  if (clazz->status == 1) {
    ShowManager::sharedManager().showInfo(kEndedText);
    return;
  }
  auto board = ui::Storyboard::named("Main");
  auto page = std::dynamic_pointer_cast<MyStudyClassViewController>(
      board ? board->instantiate(MyStudyClassViewController::kSceneIdentifier) : nullptr);
  auto* nav = navigationController();
  if (!page || !nav) return;
  page->setUserClazz(clazz);
  // Set before the push, so the class page and the screens it opens read the class opened last.
  DataManager::sharedManager().classID = clazz->classID;
  page->hidesBottomBarWhenPushed = true;
  // The stored is_class_teacher flag decides whether the page gets setIsShow(true).
  if (base::UserDefaults::standard().boolForKey("is_class_teacher")) page->setIsShow(true);
  nav->pushViewController(page, true);
}

// --- buttons -------------------------------------------------------------------

void StudyClassController::buttonClickedWith(ui::Button& button, const ui::Event* event) {
  const ui::Touch* touch = event ? event->firstTouch() : nullptr;
  if (!touch) return;
  // The cell is reused, so the row is found from where the touch lies in the table, not from the
  // cell.
  const auto indexPath = mainTableView->indexPathForRowAtPoint(touch->locationInView(mainTableView.get()));
  if (!indexPath) return;
  const auto* found = base::safeAt(dataArray, static_cast<size_t>(indexPath->row));
  if (!found || !*found) return;
  const std::shared_ptr<UserClazz> clazz = *found;
  switch (button.tag) {
    // Both rowHeight and layoutSubviews read the model's isOpen, so it changes before the row
    // reloads. The tag flips as well, so the next tap does the opposite.
    case StudyClassCell::kFoldTag:
      clazz->isOpen = false;
      mainTableView->reloadRows({*indexPath}, ui::TableViewRowAnimation::Automatic);
      button.tag = StudyClassCell::kUnfoldTag;
      break;
    case StudyClassCell::kUnfoldTag:
      clazz->isOpen = true;
      mainTableView->reloadRows({*indexPath}, ui::TableViewRowAnimation::Automatic);
      button.tag = StudyClassCell::kFoldTag;
      break;
    case StudyClassCell::kActionTag:
      // isUser marks an own class, whose button opens the exams; on any other class the button is
      // the sign-up one.
      if (clazz->isUser)
        openExams(*clazz);
      else
        signUp(*clazz);
      break;
    default: break;
  }
}

void StudyClassController::openExams(const UserClazz& clazz) {
  auto board = ui::Storyboard::named("Main");
  auto exams = std::dynamic_pointer_cast<ExaminationCenterController>(
      board ? board->instantiate("ExaminationCenterController") : nullptr);
  auto* nav = navigationController();
  if (!exams || !nav) return;
  exams->hidesBottomBarWhenPushed = true;
  exams->setIsPush(true);
  exams->setType(2);
  exams->setClassExam(clazz.classExam);
  // As with the class page, the exam page reads the class from DataManager::classID.
  DataManager::sharedManager().classID = clazz.classID;
  nav->pushViewController(exams, true);
}

void StudyClassController::signUp(const UserClazz& clazz) {
  GetModel get;
  get.urlStr = device::address("clazz!sign", {{"user_id", device::userID()}, {"class_id", clazz.classID}});
  std::weak_ptr<ui::ViewController> weak = sharedController();
  HttpManager::sharedManager().doGetJson(
      get,
      [weak](const std::string& body, int status) {
        // Only an answer that courses::isAcceptedOne accepts counts as signed up; any other body
        // or status reports failure.
        if (!courses::isAcceptedOne(body, status)) {
          ShowManager::sharedManager().showInfo(kNotSignedUpText);
          return;
        }
        ShowManager::sharedManager().showInfo(kSignedUpText);
        // After a sign-up the all-classes list is fetched again, so the row shows its new state.
        // If the screen is gone, nothing reloads.
        if (auto self = ui::lockAs<StudyClassController>(weak)) self->loadDataWithType(1);
      },
      [](const net::HttpError*) { ShowManager::sharedManager().showInfo(kNotSignedUpText); });
}
