/*
 * Runs the download list screen: two tabs choose between lessons still downloading (headerID 0)
 * and finished ones (headerID 1), each tab listing courses as sections and their lessons as rows.
 * The rows are read from the download store on every appearance, on every download notification
 * and after pausing, starting or deleting. The bottom bar's two buttons change meaning by their
 * tags: start all and pause all normally, mark all and delete in edit mode; the finished tab also
 * shows a storage line. Layout is done by hand in applyLayout from two constraint constants, which
 * selectClickAction and doEdit set before calling it. Row buttons, alerts and headers report back
 * through delegate methods, which keep the tapped course, button and index path in fields for the
 * consent alert and the next screen.
 */
#include "study/download/DownloadViewController.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/net/Enrolments.h"
#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextMetrics.h"
#include "study/download/DownloadListCell.h"
#include "study/download/LessonDownloads.h"

namespace {

// Fixed heights in points: the tab strip sits 64 below the top, under the navigation bar, and the
// strip, the bar and the storage line keep these heights whatever the screen.
constexpr double kTopY = 64;
constexpr double kStripHeight = 40;
constexpr double kBarHeight = 44;
constexpr double kStorageHeight = 35;

// A lesson's key joins the section's course ID with the lesson's identifierref; rows are updated,
// failures forgotten and row buttons matched to their lessons by this key.
std::string lessonKey(const Course& course, const ImsmanifestXML& lesson) {
  return ImsmanifestXML::lessonKey(course.courseID, lesson.identifierref);
}

}  // namespace

void DownloadViewController::loadView() {
  // The scene's layout: the tab strip under the navigation bar, the list,
  // the storage line and the bottom bar.
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  setTitle(kTitle);

  topView = std::make_shared<ui::View>(ui::Rect{0, kTopY, screen.width, kStripHeight});
  topView->name = "topView";
  root->addSubview(topView);
  // The table starts with zero height; applyLayout gives it the space between the strip and the
  // storage line.
  tableView = std::make_shared<ui::TableView>(ui::Rect{0, kTopY + kStripHeight, screen.width, 0});
  tableView->name = "tableView";
  tableView->dataSource = this;
  tableView->delegate = this;
  root->addSubview(tableView);

  storageView = std::make_shared<ui::View>();
  storageView->name = "storageView";
  storageView->clipsToBounds = true;
  storageView->setBackgroundColor(ui::Color::white(0.95));
  storageLabel = std::make_shared<ui::Label>(ui::Rect{10, 3, screen.width - 20, 16});
  storageLabel->name = "storageLabel";
  storageLabel->font = ui::Font::system(12);
  storageView->addSubview(storageLabel);
  progressView = std::make_shared<ui::ProgressView>(ui::Rect{10, 24, screen.width - 20, 4});
  progressView->name = "progressView";
  storageView->addSubview(progressView);
  root->addSubview(storageView);

  bottomView = std::make_shared<ui::View>();
  bottomView->name = "bottomView";
  bottomView->setBackgroundColor(ui::Color::white(0.97));
  bottomView->setHidden(true);
  // Buttons and the bar item hold the controller weakly, so the screen is not kept alive by its
  // own controls, and a tap after it is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto makeButton = [&](const char* name, double x) {
    auto b = std::make_shared<ui::Button>(ui::Rect{x, 7, screen.width / 2 - 20, 30});
    b->name = name;
    b->setTitleColor(ui::Color::rgb(0, 113, 220));
    b->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
      auto self = ui::lockAs<DownloadViewController>(weak);
      // The button's tag, not its title, chooses the action in doAction.
      if (auto* button = dynamic_cast<ui::Button*>(&sender); self && button) self->doAction(*button);
    });
    bottomView->addSubview(b);
    return b;
  };
  firstButton = makeButton("firstButton", 10);
  secondButton = makeButton("secondButton", screen.width / 2 + 10);
  root->addSubview(bottomView);

  // Only their constants are used here: applyLayout reads the storage line's height and how far
  // the bottom bar sits above the bottom edge, a negative constant moving it lower.
  storageViewHeightLayout = std::make_shared<ui::LayoutConstraint>();
  storageViewHeightLayout->identifier = "storageViewHeightLayout";
  bottomViewBottomLayout = std::make_shared<ui::LayoutConstraint>();
  bottomViewBottomLayout->identifier = "bottomViewBottomLayout";

  // The starting state of the layout: "下载中", not editing.
  setBottomButtons(kStartAllButton, "全部开始", kPauseAllButton, "全部暂停");
  rightItem = ui::BarButtonItem::withTitle("编辑 ", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem& item) {
    if (auto self = ui::lockAs<DownloadViewController>(weak)) self->doEdit(item);
  });
  rightItem->tag = kEditItem;
  navigationItem().setRightBarButtonItem(rightItem);
  // Called once here so that the views have frames before the first appearance;
  // viewDidLayoutSubviews repeats it on every layout pass.
  applyLayout();
}

void DownloadViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  automaticallyAdjustsScrollViewInsets = false;
  setGoBackButton(*this, &DownloadViewController::goBack);
  // The top strip must exist before loadMainData, which reloads it with the tab titles.
  loadMainView();
  loadMainData();
}

void DownloadViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  applyLayout();
}

void DownloadViewController::applyLayout() {
  const ui::Rect box = view()->bounds();
  // A constant of 0 puts the bar flush at the bottom; -44, the bar's height, puts it just below
  // the view. Example: a bounds height of 600 gives bottomY 556 with 0 and 600 with -44.
  const double bottomY = box.height() - kBarHeight - bottomViewBottomLayout->constant;
  bottomView->setFrame({0, bottomY, box.width(), kBarHeight});
  // Moved out below the screen, the bar is out of sight.
  bottomView->setHidden(!bottomShown_ || bottomY >= box.height());
  // The storage line sits on top of the bar, or on the bottom edge once the bar is below it, since
  // min keeps it from following the bar off-screen; a height constant of 0 hides it.
  const double storageY = std::min(bottomY, box.height()) - storageViewHeightLayout->constant;
  storageView->setFrame({0, storageY, box.width(), storageViewHeightLayout->constant});
  storageView->setHidden(storageViewHeightLayout->constant <= 0);
  const double tableY = kTopY + kStripHeight;
  // The table fills what is left between the strip and the storage line, never taking a negative
  // height.
  tableView->setFrame({0, tableY, box.width(), std::max(0.0, storageY - tableY)});
}

// The tags set here are what doAction switches on, so titles and tags must always change together.
void DownloadViewController::setBottomButtons(int64_t firstTag, const std::string& first, int64_t secondTag,
                                              const std::string& second) {
  firstButton->tag = firstTag;
  firstButton->setTitle(first);
  secondButton->tag = secondTag;
  secondButton->setTitle(second);
}

void DownloadViewController::loadMainView() {
  const ui::Size screen = ui::Screen::main().size();
  // The popover list is three quarters of the screen wide and half its height, with this
  // controller as its delegate.
  downloadPopListView =
      std::make_shared<DownloadPopListView>(ui::Rect{0, 0, screen.width * 3 / 4, screen.height / 2});
  downloadPopListView->delegate = this;
  popover = std::make_shared<ui::PopoverView>();

  topScrollView = std::make_shared<ZuTopScrollView>(topView->bounds());
  topScrollView->name = "topScrollView";
  topScrollView->setTextSelectedtColor(ui::Color::blackColor());
  // Two cells, for the two tabs whose titles loadMainData supplies.
  topScrollView->setCellCount(2);
  topScrollView->delegate = this;
  topView->addSubview(topScrollView);

  for (const auto& b : {firstButton, secondButton}) {
    b->layer().borderColor = ui::Color::lightGrayColor();
    b->layer().borderWidth = 0.5;
    b->layer().cornerRadius = 4;
  }
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Until bottomShown_ is set, applyLayout hides the bar whatever the constraint says; it is set
  // half a second after loading.
  dispatch::after(0.5, [weak] {
    auto self = ui::lockAs<DownloadViewController>(weak);
    if (!self) return;
    self->bottomShown_ = true;
    self->applyLayout();
  });
}

void DownloadViewController::loadMainData() {
  // Back to the downloading tab's state, not editing, with no lessons held; loadJsonData fills the
  // list when the screen appears.
  isEdit = false;
  isHeader = false;
  headerID = 0;
  listArray.clear();
  // The enrolments from the server serve the next load and the enrolment
  // choice; the list is not reloaded for them.
  enrolments::reloadAll();
  topScrollView->reloadViewWith({"下载中", "已下载"});
}

void DownloadViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(true);
  // Observers are dropped on disappearing and made again here, so a hidden screen does not reload
  // on notifications and a returning one does not observe twice.
  observers_.clear();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  for (const char* name :
       {DataManager::kDownloadFinished, DataManager::kInitDownloadStatus, DataManager::kStartDownload}) {
    observers_.push_back(
        base::NotificationCenter::defaultCenter().observe(name, [weak](const base::Notification& n) {
          if (auto self = ui::lockAs<DownloadViewController>(weak)) self->downloadFinish(n);
        }));
  }
  // Read afresh on each appearance, since downloads may have ended while the screen was away.
  loadJsonData();
}

void DownloadViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  observers_.clear();
  // Cleared so that unreadable rows are reported again on the next appearance.
  unread_ = false;
}

void DownloadViewController::loadJsonData() {
  courseArray.clear();
  deleteArray.clear();
  auto& rows = DownloadCourseDao::sharedInstance();
  // The tab decides which rows are read: finished lessons on tab 1, the others on tab 0.
  const bool finished = headerID != 0;
  bool read = true;
  courseArray = rows.selectDownloadCourses(finished, &read);
  // Rows that cannot be read are no empty list: the member's downloads may
  // be there all the same.
  if (!read && !unread_) DataManager::sayNoList(DataManager::kLocalListUnreadText);
  // unread_ remembers the failure, so repeated reloads while the rows stay unreadable tell the
  // member only once.
  unread_ = !read;
  for (const auto& section : courseArray) {
    section->imsList = rows.selectDownloadLessons(section->courseID, finished);
    // Each lesson as the engine knows it now: one state for its status
    // line, its button and its taps.
    for (const auto& lesson : section->imsList)
      if (lesson) LessonDownloads::showEngineState(*lesson, lessonKey(*section, *lesson));
  }
  // count is the number refreshButton compares the marked lessons against, to choose between mark
  // all and unmark all.
  count = rows.countWithStatus(4, !finished);
  tableView->reloadData();
}

void DownloadViewController::countSize() {
  const FileManager::Storage storage = FileManager::sharedManager().homeStorage();
  const double gigabyte = 1024.0 * 1024.0 * 1024.0;
  const double total = static_cast<double>(storage.total) / gigabyte;
  const double free = static_cast<double>(storage.free) / gigabyte;
  storageLabel->setText(base::strings::format("总空间%.2fG/剩余%.2fG", total, free));
  // Sizes show in gigabytes with two decimals and the bar shows the used share; 64 G total with 16
  // G free gives 0.75. A total of 0 leaves the bar empty instead of dividing by zero.
  progressView->setProgress(storage.total > 0 ? (total - free) / total : 0.0);
}

void DownloadViewController::refreshButton() {
  secondButton->setTitle("删除");
  // When every counted lesson is marked the first button becomes unmark all; otherwise it marks
  // all.
  if (static_cast<int64_t>(deleteArray.size()) == count) {
    firstButton->tag = kUnmarkAllButton;
    firstButton->setTitle("取消");
  } else {
    firstButton->tag = kMarkAllButton;
    firstButton->setTitle("全选");
  }
}

void DownloadViewController::loadDownloadCourse() { LessonDownloads::loadDownloadCourse(); }

void DownloadViewController::goBack() {
  // The study record is sent on a background queue, only with a network and only when there are
  // rows to send; the screen pops at once without waiting for it.
  dispatch::global([] {
    if (!UtilManager::sharedManager().isEnableNetWork()) return;
    auto study = DataManager::studyToSend();
    if (!study.rows.empty()) DataManager::sharedManager().buildJsonFile(study, [](bool) {});
  });
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void DownloadViewController::doEdit(ui::BarButtonItem& item) {
  // The bar item's tag tells editing from not editing: entering edit mode brings the bar up with
  // mark all and delete; leaving it restores start and pause, hides the bar again on the finished
  // tab and clears every mark.
  if (item.tag == kEditItem) {
    isEdit = true;
    item.tag = kDoneItem;
    item.setTitle("完成 ");
    topScrollView->userInteractionEnabled = false;
    setBottomButtons(kMarkAllButton, "全选", kDeleteButton, "删除");
    bottomViewBottomLayout->constant = 0;
  } else {
    isEdit = false;
    item.tag = kEditItem;
    item.setTitle("编辑 ");
    topScrollView->userInteractionEnabled = true;
    setBottomButtons(kStartAllButton, "全部开始", kPauseAllButton, "全部暂停");
    // Only the finished tab hides the bar outside edit mode; on the downloading tab it stays up
    // for start and pause.
    if (headerID == 1) bottomViewBottomLayout->constant = -kBarHeight;
    deleteArray.clear();
    for (const auto& section : courseArray)
      for (const auto& lesson : section->imsList) lesson->isCheck = false;
  }
  applyLayout();
  tableView->reloadData();
}

void DownloadViewController::doAction(ui::Button& button) {
  switch (button.tag) {
    case kMarkAllButton:
    case kUnmarkAllButton: {
      // Mark all rebuilds deleteArray from every listed lesson and unmark all leaves it empty;
      // either way each lesson's isCheck matches, which the cells read on reload.
      const bool mark = button.tag == kMarkAllButton;
      deleteArray.clear();
      for (const auto& section : courseArray)
        for (const auto& lesson : section->imsList) {
          lesson->isCheck = mark;
          if (mark) deleteArray.push_back(lesson);
        }
      tableView->reloadData();
      refreshButton();
      break;
    }
    case kDeleteButton:
      if (deleteArray.empty()) {
        ui::AlertView::make(std::string("提示"), std::string("请选择删除课程"), nullptr, std::nullopt, {"确定"})->show();
      } else {
        // What the question asks about: a reload under it (a download
        // ending) unmarks the rows, not the lessons the member confirms.
        confirming_ = deleteArray;
        auto alert = ui::AlertView::make(std::string("提示"), std::string("确定删除已选下载?"), this,
                                         std::string("取消"), {"确定"});
        alert->tag = kDeleteAlert;
        alert->show();
      }
      break;
    case kStartAllButton:
      LessonDownloads::startOrAsk(this, kStartAllConsentAlert, [this] { startDownloadAllFile(); });
      break;
    case kPauseAllButton: {
      // Every request of both queues goes; a lesson of a course not listed
      // here that was cut shows paused as well.
      auto& hub = DataManager::sharedManager();
      // The requests stop first; the rows of listed lessons in statuses 1 to 3 are then rewritten
      // as 6 with their progress kept, and start all takes exactly the status-6 lessons.
      hub.pauseAllDownloads();
      auto& rows = DownloadCourseDao::sharedInstance();
      for (const auto& section : courseArray) {
        hub.stopDownload(1, std::to_string(section->courseID));
        for (const auto& lesson : section->imsList)
          if (lesson->status == 1 || lesson->status == 2 || lesson->status == 3)
            rows.updateStatus(lessonKey(*section, *lesson), 6, lesson->progress);
      }
      reloadLater(false);
      break;
    }
    default:
      break;
  }
}

void DownloadViewController::downloadFinish(const base::Notification&) {
  // Any of the three observed notifications refreshes the storage line and rereads the rows; which
  // one arrived does not matter.
  countSize();
  loadJsonData();
}

std::shared_ptr<Course> DownloadViewController::sectionAt(int64_t section) const {
  // An index from a table that has not reloaded yet may be out of range; safeAt gives null then,
  // and callers treat a null section as nothing to show.
  const auto* c = base::safeAt(courseArray, static_cast<size_t>(section));
  return c ? *c : nullptr;
}

std::shared_ptr<ImsmanifestXML> DownloadViewController::lessonAt(const ui::IndexPath& path) const {
  auto section = sectionAt(path.section);
  const auto* entry = section ? base::safeAt(section->imsList, static_cast<size_t>(path.row)) : nullptr;
  return entry ? *entry : nullptr;
}

std::shared_ptr<ImsmanifestXML> DownloadViewController::lessonOf(const Course& section, const std::string& key) const {
  for (const auto& lesson : section.imsList)
    if (lesson && lessonKey(section, *lesson) == key) return lesson;
  return nullptr;
}

void DownloadViewController::startDownloadWith(ImsmanifestXML& lesson) {
  // Needs course, set by CPVClick; without it nothing is queued.
  if (!course) return;
  LessonDownloads::queue(*course, lesson, clickCPV.get());
  tableView->reloadData();
}

void DownloadViewController::doDownload(ImsmanifestXML& lesson) {
  if (course) LessonDownloads::handOver(lessonKey(*course, lesson));
}

void DownloadViewController::startDownloadAllFile() {
  auto& rows = DownloadCourseDao::sharedInstance();
  bool told = false;
  for (const auto& section : courseArray)
    for (const auto& lesson : section->imsList) {
      // Only status-6 lessons, as pause all leaves them, are started; every other lesson is
      // skipped.
      if (lesson->status != 6) continue;
      // A lesson that cannot be fetched stays as it is (said once for all).
      if (!LessonDownloads::mayQueue(*section, *lesson, !told)) {
        // told lets mayQueue speak for the first refused lesson only; later ones are skipped
        // silently.
        told = true;
        continue;
      }
      const std::string key = lessonKey(*section, *lesson);
      DataManager::sharedManager().forgetDownloadFailure(key);
      rows.updateStatus(key, 2, lesson->progress);
    }
  reloadLater(true);
}

void DownloadViewController::reloadLater(bool startWaiting) {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  LessonDownloads::refreshLater(
      [weak] {
        // Through the weak reference the delayed reload does nothing once the screen is gone.
        if (auto self = ui::lockAs<DownloadViewController>(weak)) self->loadJsonData();
      },
      startWaiting);
}

// --- table

int64_t DownloadViewController::numberOfSections(ui::TableView&) { return static_cast<int64_t>(courseArray.size()); }

int64_t DownloadViewController::numberOfRowsInSection(ui::TableView&, int64_t section) {
  // A section index past the list gives no rows.
  auto c = sectionAt(section);
  return c ? static_cast<int64_t>(c->imsList.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> DownloadViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
  // A cell is reused, else loaded from its nib, else built in code, so a missing nib still gives a
  // row.
  auto cell = std::dynamic_pointer_cast<DownloadListCell>(table.dequeueReusableCell(DownloadListCell::kIdentifier));
  if (!cell) cell = ui::Nib::loadFirst<DownloadListCell>(DownloadListCell::kIdentifier, this);
  if (!cell) cell = std::make_shared<DownloadListCell>();
  auto section = sectionAt(path.section);
  auto entry = lessonAt(path);
  // With no section or lesson behind the path the cell is returned unfilled.
  if (!section || !entry) return cell;
  ImsmanifestXML& lesson = *entry;
  const std::string key = lessonKey(*section, lesson);

  cell->titleLabel->setText(lesson.title);
  cell->datetimeLabel->setText(UtilManager::timeToString(lesson.datetime).value_or(""));
  cell->numLabel->setText(LessonDownloads::lessonNumber(lesson));
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The size text comes from the lesson's course-and-folder path; the callback given with it
  // reloads the table through a weak reference to the screen.
  cell->storageLabel->setText(headerID == 1 ? LessonDownloads::lessonSizeText(
                                                  lesson.course_no + "/" + lesson.lessonFolder(),
                                                  [weak] {
                                                    auto self = ui::lockAs<DownloadViewController>(weak);
                                                    if (self && self->tableView) self->tableView->reloadData();
                                                  })
                                            : "");

  auto& button = *cell->CPV;
  button.isPlay = true;
  // The button carries the lesson key and index path so CPVClick can find its section and lesson
  // again after the list is reread.
  button.ID = key;
  button.name = "download_" + key;
  button.indexPath = path;
  button.delegate = this;

  // In edit mode the check column is 25 wide and the button takes no taps, a row tap marking the
  // lesson instead; the cell's layout reads the width from the constraint.
  if (isEdit) {
    cell->checkImageViewWidthLayout->constant = 25;
    button.userInteractionEnabled = false;
    cell->checkImageView->setImage(ui::Image::named(lesson.isCheck ? "button_tick" : "check_box"));
  } else {
    cell->checkImageViewWidthLayout->constant = 0;
    button.userInteractionEnabled = true;
  }
  cell->statusLabel->setText(LessonDownloads::statusText(lesson, key));

  // The button shows what the status line says; the engine moves it while
  // the lesson downloads.
  LessonDownloads::bindRow(cell->CPV, entry, key);
  // The constraint constants changed above take effect only on the next layout.
  cell->setNeedsLayout();
  return cell;
}

double DownloadViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
  auto entry = lessonAt(path);
  if (!entry) return 0;
  // The title's width is the view's less 80 for the row's fixed parts, 25 for the check mark in
  // edit mode and 45 for the size column on the finished tab; a 375-wide view in edit mode on tab
  // 1 leaves 225.
  const double width = view()->bounds().width() - 80 - (isEdit ? 25 : 0) - (headerID == 1 ? 45 : 0);
  return LessonDownloads::rowHeight(entry->title, !entry->datetime.empty(), width);
}

double DownloadViewController::heightForHeaderInSection(ui::TableView&, int64_t section) {
  auto c = sectionAt(section);
  const std::string name = c ? c->courseName : "";
  // The title is measured in system 16 at the header label's width, the view's less 42, plus 22
  // for the label's top and bottom insets.
  return ui::TextMetrics::boundingSize(name, ui::Font::system(16), view()->bounds().width() - 42).height + 22;
}

double DownloadViewController::heightForFooterInSection(ui::TableView&, int64_t) { return 0.1; }

std::shared_ptr<ui::View> DownloadViewController::viewForHeaderInSection(ui::TableView&, int64_t section) {
  // A new header each time, from its nib when it loads, else built in code; its button's tag is
  // the section, reported back to this controller.
  auto header = ui::Nib::loadFirst<DownloadHeaderView>(DownloadHeaderView::kNibName, this);
  if (!header) header = std::make_shared<DownloadHeaderView>();
  header->delegate = this;
  auto c = sectionAt(section);
  header->setLabelText(c ? c->courseName : "", section);
  return header;
}

void DownloadViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  auto lesson = lessonAt(path);
  if (!lesson) return;
  // In edit mode a tap toggles the mark, keeps deleteArray in step and updates only the tapped
  // cell's image without a reload; outside it only a finished lesson opens, through pushNextView
  // with indexPath kept.
  if (isEdit) {
    lesson->isCheck = !lesson->isCheck;
    if (lesson->isCheck)
      deleteArray.push_back(lesson);
    else
      std::erase(deleteArray, lesson);
    refreshButton();
    if (auto* cell = dynamic_cast<DownloadListCell*>(table.cellForRow(path)))
      cell->checkImageView->setImage(ui::Image::named(lesson->isCheck ? "button_tick" : "check_box"));
    return;
  }
  if (headerID == 1) {
    indexPath = path;
    pushNextView();
  }
}

// --- delegates

void DownloadViewController::selectClickAction(int64_t index) {
  // Tab 1 shows the storage line and moves the bar below the screen; tab 0 hides the storage line
  // and brings the bar up for start and pause.
  headerID = index;
  if (index == 1) {
    countSize();
    storageViewHeightLayout->constant = kStorageHeight;
    bottomViewBottomLayout->constant = -kBarHeight;
  } else {
    storageViewHeightLayout->constant = 0;
    bottomViewBottomLayout->constant = 0;
  }
  applyLayout();
  loadJsonData();
  // Back to the top of the newly read list.
  tableView->setContentOffset({0, tableView->minContentOffset().y}, true);
}

void DownloadViewController::CPVClick(CircularProgressView& tapped) {
  // The tapped button's section, the button and its path stay in fields: the start-one consent
  // alert reads course and clickCPV after this method returns.
  course = sectionAt(tapped.indexPath.section);
  clickCPV = std::dynamic_pointer_cast<CircularProgressView>(tapped.shared_from_this());
  indexPath = tapped.indexPath;
  auto lesson = course ? lessonOf(*course, tapped.ID) : nullptr;
  // A button whose lesson has left the list after a reload only makes the table reload.
  if (!lesson) {
    tableView->reloadData();
    return;
  }
  const int32_t before = lesson->status;
  const bool reached = LessonDownloads::tapButton(
      *lesson, tapped.ID, this, kStartOneConsentAlert, [&] { startDownloadWith(*lesson); }, [this] { pushNextView(); });
  // When tapButton reports that the tap did not reach the lesson, the button and the table are
  // left as they are.
  if (!reached) return;
  // A cancelled lesson leaves the list.
  if (before != lesson->status && lesson->status == 0) loadJsonData();
  // The button takes the lesson's new status at once, before the reload redraws the row.
  tapped.changProgressStatus(lesson->status);
  tableView->reloadData();
}

void DownloadViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  switch (alertView.tag) {
    case kDeleteAlert: {
      // confirming_ is emptied on any answer, so a cancelled question leaves no lessons for a
      // later one.
      const auto confirmed = std::exchange(confirming_, {});
      // Button 1 confirms; any other answer deletes nothing.
      if (buttonIndex != 1) return;
      auto& hub = DataManager::sharedManager();
      auto& files = FileManager::sharedManager();
      for (const auto& lesson : confirmed) {
        const std::string key = lesson->course_scoID;
        // Only a course number and lesson folder that are safe names reach
        // a path; any other skips the files (the refusal is logged). Files
        // behind a link cannot be removed: such a lesson stays listed with
        // them rather than leaving the list while they remain.
        const std::string lessonPath = lesson->course_no + "/" + lesson->lessonFolder();
        const bool safe = base::files::isSafeRelativePath(lessonPath);
        if (safe && !(files.canDeleteBelowUserFolder("course/" + lessonPath) &&
                      files.canDeleteBelowUserFolder("temporary/" + lessonPath))) {
          base::log::format("the files of %s lie behind a link: the lesson is kept", key.c_str());
          continue;
        }
        hub.stopDownload(0, key);
        hub.removeDownloadWithKey(key);
        // The download is stopped and dropped first; if the row cannot be deleted, the failure
        // record and the files stay, and the lesson stays listed with them.
        if (!DownloadCourseDao::sharedInstance().deleteLesson(key)) continue;
        hub.forgetDownloadFailure(key);
        files.deleteBelowUserFolder("course/" + lessonPath);
        files.deleteBelowUserFolder("temporary/" + lessonPath);
      }
      // After every deletion the rows are reread and the buttons reset, then waiting downloads are
      // started again, since the deleted lessons' downloads were stopped.
      loadJsonData();
      refreshButton();
      hub.startDownloadFromWaiting();
      break;
    }
    case kStartAllConsentAlert:
      // The answer is stored either way; button 0 declines and starts nothing.
      LessonDownloads::storeConsent(buttonIndex != 0);
      if (buttonIndex != 0) startDownloadAllFile();
      break;
    case kStartOneConsentAlert: {
      LessonDownloads::storeConsent(buttonIndex != 0);
      // The lesson is found again by the button's key, since the list may have been reread while
      // the question showed.
      if (buttonIndex == 0 || !course || !clickCPV) return;
      auto lesson = lessonOf(*course, clickCPV->ID);
      if (!lesson) return;
      startDownloadWith(*lesson);
      clickCPV->changProgressStatus(lesson->status);
      break;
    }
    default:
      break;
  }
}
