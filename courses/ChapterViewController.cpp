/*
 * Shows the current course's chapters as table sections and their lessons as rows, each with a
 * download button. Elected courses that are not online also get a header with the downloaded size,
 * the free space and an all-download or all-pause button. The list is reread from CommonDao and
 * synced with the engine through LessonDownloads whenever a download notification arrives, the
 * screen reappears or a download action ends. Taps go through didSelectImsmanifest, which hands
 * lessons to scrollDelegate by courseware type; in video courses selectSection and selectRow mark
 * the current lesson that nextClass and changeDefinition start from. Alerts come back by tag,
 * using the chapter, lesson and button kept in imsmanifest, imsmanifest2 and clickCPV.
 */
#include "courses/ChapterViewController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ChapterCell.h"
#include "courses/ChapterView.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMetrics.h"
#include "study/download/LessonDownloads.h"

namespace {

// These are the courseware types this list treats apart: online courses (5) get no download
// controls, and video courses (1) keep a current lesson that the selection and the row colours
// follow.
constexpr int32_t kOnline = 5;
constexpr int32_t kVideo = 1;
// These are the row text colours that setCellStatus applies: the default grey and the colour of
// the current lesson.
const ui::Color kDefaultRowColor = ui::Color::rgb(102, 102, 102);
const ui::Color kCurrentRowColor = ui::Color::rgb(73, 110, 152);

// Whether the course is chosen is read fresh on each call; it gates lesson taps, the download
// controls and the size line.
bool elected() { return DataManager::sharedManager().isChoose; }

}  // namespace

// The course is read from DataManager on each call, so it can be null or change between calls;
// callers here check it.
std::shared_ptr<Course> ChapterViewController::course() const { return DataManager::sharedManager().currentCourse; }

// The download key joins courseID with the lesson's identifierref; buttons, DAO rows and
// DataManager all use it.
std::string ChapterViewController::keyOf(const ImsmanifestXML& lesson) const {
  return ImsmanifestXML::lessonKey(courseID, lesson.identifierref);
}

// This is a bounds-checked lookup. It answers null for a section or row out of range, or for a
// null chapter or lesson, so a stale selectSection/selectRow reads as no lesson.
std::shared_ptr<ImsmanifestXML> ChapterViewController::lessonAt(const ui::IndexPath& path) const {
  const auto* chapter = base::safeAt(dataArray, static_cast<size_t>(path.section));
  if (!chapter || !*chapter) return nullptr;
  const auto* lesson = base::safeAt((*chapter)->cellList, static_cast<size_t>(path.row));
  return lesson ? *lesson : nullptr;
}

// The path reads courseNO/folder. It is empty when the course is missing or either part fails
// isSafeComponent, and callers take empty to mean no files to measure or remove.
std::string ChapterViewController::lessonPath(const ImsmanifestXML& lesson) const {
  auto c = course();
  const std::string number = c ? c->courseNO : "";
  const std::string folder = lesson.lessonFolder();
  if (!base::files::isSafeComponent(number) || !base::files::isSafeComponent(folder)) return "";
  return number + "/" + folder;
}

// The table is the whole view; its cells come from the ChapterCell nib under that cell's reuse
// identifier.
void ChapterViewController::loadView() {
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, ui::Screen::main().size()});
  tableView->name = "chapterList";
  tableView->registerNib(ChapterCell::kNibName, ChapterCell::kIdentifier);
  tableView->dataSource = this;
  tableView->delegate = this;
  setView(tableView);
}

void ChapterViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // isFirst lets the first tap on a video lesson open it even when that row is already marked
  // current.
  isFirst = true;
  dataArray.clear();
  auto c = course();
  // The header appears only for an elected course that is not online; joinCourse can add it later.
  if (c && c->coursewareType != kOnline && elected()) loadTopView();
  tableView->separatorColor = ui::Color::rgb(220, 220, 220);  // the pattern of "section_seperator"
  tableView->separatorInset = {};
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The first reload waits 0.1 s and holds the controller weakly, so a controller released by then
  // does nothing.
  dispatch::after(0.1, [weak] {
    if (auto self = ui::lockAs<ChapterViewController>(weak)) self->reloadTableView();
  });
}

void ChapterViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // The old entries are dropped before the three are registered again. All three route to
  // downloadFinish, which rebuilds the list.
  observers_.clear();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  for (const char* name :
       {DataManager::kDownloadFinished, DataManager::kInitDownloadStatus, DataManager::kStartDownload}) {
    observers_.push_back(
        base::NotificationCenter::defaultCenter().observe(name, [weak](const base::Notification& n) {
          if (auto self = ui::lockAs<ChapterViewController>(weak)) self->downloadFinish(n);
        }));
  }
  // Back from another screen (the download list may have deleted or
  // started lessons meanwhile, unheard): each lesson as it stands now.
  if (!dataArray.empty()) refreshView();
}

void ChapterViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // With the observers gone, the list stops following downloads until it appears again; the reload
  // shows the state at leaving.
  observers_.clear();
  reloadTableView();
}

void ChapterViewController::loadScormList() {
  // The whole list is replaced by what the store returns for courseID.
  dataArray = CommonDao::sharedInstance().selectScormWithCourseID(courseID);
  // Each lesson as the engine knows it now: one state for its status line,
  // its button and its taps.
  for (const auto& chapter : dataArray)
    if (chapter)
      for (const auto& lesson : chapter->cellList)
        if (lesson) LessonDownloads::showEngineState(*lesson, keyOf(*lesson));
}

void ChapterViewController::loadDownloadCourse() { LessonDownloads::loadDownloadCourse(); }

void ChapterViewController::loadInfo(const std::shared_ptr<Course>& given) {
  // The list is read before the table reloads from it, and the waiting queue starts only after
  // loadDownloadCourse. Only a video course with at least one lesson starts with its first row
  // marked current.
  calculateStorage();
  loadScormList();
  reloadTableView();
  loadDownloadCourse();
  DataManager::sharedManager().startDownloadFromWaiting();
  if (!dataArray.empty() && given && given->coursewareType == kVideo) defaultFirstRowSelected();
}

void ChapterViewController::defaultFirstRowSelected() {
  // Row (0,0) becomes current: it is selected without scrolling, coloured if its cell is on
  // screen, and stored so that reloads reselect it.
  const ui::IndexPath first{0, 0};
  tableView->selectRow(first, false, ui::TableViewScrollPosition::None);
  if (auto* row = tableView->cellForRow(first)) setCellStatus(*row, false);
  selectSection = 0;
  selectRow = 0;
}

void ChapterViewController::loadTopView() {
  // This is a 44-point clipped header, with the size line and the all-download button at fixed
  // positions.
  const double width = view()->bounds().width();
  topView = std::make_shared<ui::View>(ui::Rect{0, 0, width, 44});
  topView->name = "topView";
  topView->clipsToBounds = true;
  topView->setBackgroundColor(ui::Color::whiteColor());
  sizeLabel = std::make_shared<ui::Label>(ui::Rect{6, 12, 240, 21});
  sizeLabel->name = "sizeLabel";
  sizeLabel->font = ui::Font::system(13);
  sizeLabel->textColor = ui::Color::rgb(102, 102, 102);
  topView->addSubview(sizeLabel);
  downloadButton = std::make_shared<ui::Button>(ui::Rect{246, 8, 67, 30});
  downloadButton->name = "downloadButton";
  downloadButton->setTitle(ui::Bundle::main().localizedString("AllDownload"));
  downloadButton->setTitleColor(ui::Color::rgb(0, 113, 220));
  downloadButton->titleLabel().font = ui::Font::system(14);
  downloadButton->setBackgroundColor(ui::Color::rgb(230, 230, 230));
  downloadButton->layer().cornerRadius = 4;
  downloadButton->layer().borderWidth = 1;
  downloadButton->layer().borderColor = ui::Color::rgb(200, 200, 200);
  // The button's action holds the controller weakly and forwards only a Button sender.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  downloadButton->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
    auto self = ui::lockAs<ChapterViewController>(weak);
    if (auto* button = dynamic_cast<ui::Button*>(&sender); self && button) self->downloadAllCourse(*button);
  });
  topView->addSubview(downloadButton);
  tableView->setTableHeaderView(topView);
  // The button's state and the size line are filled in as soon as the header exists.
  showAllDownloadButton();
  calculateStorage();
}

void ChapterViewController::joinCourse() {
  auto c = course();
  // The header is added for any course that is not online, without checking the election;
  // showAllDownloadButton then hides the button for a course not chosen.
  if (c && c->coursewareType != kOnline) loadTopView();
  tableView->reloadData();
}

void ChapterViewController::hideTopView() {
  // An empty header 0.01 high takes the top view's place. Dropping the references turns the
  // sizeLabel and downloadButton steps elsewhere into no-ops.
  tableView->setTableHeaderView(std::make_shared<ui::View>(ui::Rect{0, 0, view()->bounds().width(), 0.01}));
  topView.reset();
  sizeLabel.reset();
  downloadButton.reset();
  tableView->reloadData();
}

void ChapterViewController::refreshView() {
  // Everything that depends on lesson states is rebuilt: the list, the rows, the size line, then
  // the header button, which reads the list once more.
  loadScormList();
  reloadTableView();
  calculateStorage();
  showAllDownloadButton();
}

void ChapterViewController::reloadTableView() {
  if (!tableView) return;
  tableView->reloadData();
  // A reload drops the table's selection; in a video course the selection
  // follows the current lesson (the first until another plays), so the
  // list reads the same whichever comes first, a reload or the manifest.
  auto c = course();
  // The stored path is reselected only while it still names a lesson.
  if (c && c->coursewareType == kVideo && lessonAt({selectSection, selectRow}))
    tableView->selectRow(ui::IndexPath{selectSection, selectRow}, false, ui::TableViewScrollPosition::None);
}

void ChapterViewController::calculateStorage() {
  auto c = course();
  if (!sizeLabel || !c) return;
  auto& files = FileManager::sharedManager();
  // Status 4 marks finished lessons, the same status for which the rows show a size.
  const int64_t finished = DownloadCourseDao::sharedInstance().countOfCourse(c->courseID, 4);
  // The course's files are counted off the main loop (once, until they
  // change); until the count is in, the line says no figure.
  std::optional<double> shown = 0.0;
  // With no finished lessons the figure is 0 straight away and no count starts. Otherwise the
  // callback holds the controller weakly and redraws once the count is in.
  if (finished > 0) {
    std::weak_ptr<ui::ViewController> weak = sharedController();
    shown = files.countedCourseSize(c->courseNO, [weak] {
      if (auto self = ui::lockAs<ChapterViewController>(weak)) self->calculateStorage();
    });
  }
  // The free space is printed with one decimal, e.g. 12.3GB.
  sizeLabel->setText(base::strings::format("本课程已下载%s, 可用空间%.1fGB",
                                           shown ? LessonDownloads::sizeText(*shown, true).c_str() : "--",
                                           files.getFreeStorage(true, "")));
}

void ChapterViewController::setCellStatus(ui::TableViewCell& row, bool isDefault) {
  // The labels are found by their ChapterCell tags, so any cell with labels under tags 4 and 8 is
  // coloured. isDefault picks the grey; otherwise the current colour is used.
  for (int64_t tag : {ChapterCell::kNumberTag, ChapterCell::kTitleTag})
    if (auto* label = dynamic_cast<ui::Label*>(row.viewWithTag(tag)))
      label->textColor = isDefault ? kDefaultRowColor : kCurrentRowColor;
}

// Every download notification rebuilds the whole list, whatever it carries.
void ChapterViewController::downloadFinish(const base::Notification&) { refreshView(); }

void ChapterViewController::deallocObject() {
  observers_.clear();
  if (tableView) {
    // The table's dataSource and delegate are cleared before it is released, so it calls back into
    // nothing.
    tableView->dataSource = nullptr;
    tableView->delegate = nullptr;
  }
  tableView.reset();
}

// --- table

int64_t ChapterViewController::numberOfSections(ui::TableView&) { return static_cast<int64_t>(dataArray.size()); }

int64_t ChapterViewController::numberOfRowsInSection(ui::TableView&, int64_t section) {
  const auto* chapter = base::safeAt(dataArray, static_cast<size_t>(section));
  // A section past the list, or a null chapter, has no rows.
  return chapter && *chapter ? static_cast<int64_t>((*chapter)->cellList.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ChapterViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& path) {
  // A dequeued cell that is not a ChapterCell is replaced by a new one.
  auto cell = std::dynamic_pointer_cast<ChapterCell>(table.dequeueReusableCell(ChapterCell::kIdentifier, path));
  if (!cell) cell = std::make_shared<ChapterCell>();
  auto lesson = lessonAt(path);
  auto c = course();
  // With no lesson or no course, the cell is returned unfilled.
  if (!lesson || !c) return cell;
  const bool online = c->coursewareType == kOnline;
  const std::string key = keyOf(*lesson);

  cell->titleLabel->setText(lesson->title);
  cell->datetimeLabel->setText(UtilManager::timeToString(lesson->datetime).value_or(""));
  cell->numLabel->setText(LessonDownloads::lessonNumber(*lesson));
  // Only finished lessons (status 4) show a size. The text may arrive later, when the callback
  // reloads the table, and it is hidden for a course not chosen.
  if (lesson->status == 4) {
    std::weak_ptr<ui::ViewController> weak = sharedController();
    cell->storageLabel->setText(LessonDownloads::lessonSizeText(lessonPath(*lesson), [weak] {
      if (auto self = ui::lockAs<ChapterViewController>(weak)) self->reloadTableView();
    }));
    cell->storageLabel->setHidden(!elected());
  } else {
    cell->storageLabel->setText("");
    cell->storageLabel->setHidden(true);
  }

  auto& button = *cell->CPV;
  // The button is tied to its lesson by the key and to its row by the index path; CPVClick uses
  // both to find the lesson again.
  button.ID = key;
  button.name = "download_" + key;
  button.indexPath = path;
  button.delegate = this;
  cell->statusLabel->setText(LessonDownloads::statusText(*lesson, key));
  // The button shows what the status line says; the engine moves it while
  // the lesson downloads.
  LessonDownloads::bindRow(cell->CPV, lesson, key);
  // Video rows show the current lesson by label colour (setCellStatus), not by a highlight.
  cell->selectionStyle =
      c->coursewareType == kVideo ? ui::TableViewCellSelectionStyle::None : ui::TableViewCellSelectionStyle::Gray;
  // The button and the status line show only for a chosen course that is not online.
  const bool controls = elected() && !online;
  button.setHidden(!controls);
  cell->statusLabel->setHidden(!controls);
  cell->setNeedsLayout();
  // Online rows have no button, so the title is widened to 20 points short of the view's edge. For
  // example, x 28 on a 320 view gives 272.
  if (online) {
    const double x = cell->titleLabel->frame().x();
    ui::Rect f = cell->titleLabel->frame();
    cell->titleLabel->setFrame({x, f.y(), view()->bounds().width() - x - 20, f.height()});
  }
  return cell;
}

double ChapterViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
  auto lesson = lessonAt(path);
  if (!lesson) return 0;
  auto c = course();
  // Titles wrap in 180 points, or in the view width less 80 for online rows; whether a date is
  // present is passed on too.
  const double width = c && c->coursewareType == kOnline ? view()->bounds().width() - 80 : 180;
  return LessonDownloads::rowHeight(lesson->title, !lesson->datetime.empty(), width);
}

double ChapterViewController::heightForHeaderInSection(ui::TableView&, int64_t section) {
  // When isHaveChild is false, headers are 0.1 high and viewForHeaderInSection returns none.
  if (!DataManager::sharedManager().isHaveChild) return 0.1;
  // The numeral section + 1 is measured at 15 pt, and the title wraps at 16 pt in the width less
  // that and 33. The added 22 is the 11 points ChapterView keeps above and below its title. For
  // example, a 320 view with a 9-point numeral leaves 278.
  const double numeral = ui::TextMetrics::boundingSize(UtilManager::intToString(section + 1), ui::Font::system(15),
                                                       ui::TextMetrics::kUnbounded, 20)
                             .width;
  const auto* chapter = base::safeAt(dataArray, static_cast<size_t>(section));
  const std::string title = chapter && *chapter ? (*chapter)->title : "";
  return ui::TextMetrics::boundingSize(title, ui::Font::system(16), view()->bounds().width() - numeral - 33).height +
         22;
}

double ChapterViewController::heightForFooterInSection(ui::TableView&, int64_t) { return 0.1; }

std::shared_ptr<ui::View> ChapterViewController::viewForHeaderInSection(ui::TableView&, int64_t section) {
  if (!DataManager::sharedManager().isHaveChild) return nullptr;
  // The header comes from its nib with this controller as owner, or is built in code if the nib
  // gives none.
  auto header = ui::Nib::loadFirst<ChapterView>(ChapterView::kNibName, this);
  if (!header) header = std::make_shared<ChapterView>();
  header->numLabel->setText(UtilManager::intToString(section + 1));
  const auto* chapter = base::safeAt(dataArray, static_cast<size_t>(section));
  header->titleLabel->setText(chapter && *chapter ? (*chapter)->title : "");
  return header;
}

void ChapterViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath& path) {
  auto c = course();
  // In video courses each row is recoloured as it appears, because a reused cell's labels keep the
  // colour of the row it showed before.
  if (!c || c->coursewareType != kVideo) return;
  setCellStatus(cell, !(path.section == selectSection && path.row == selectRow));
}

void ChapterViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
  didSelectImsmanifest(path);
}

void ChapterViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // A pull above the top (negative offset) asks to unfold, and any scroll down the list asks to
  // fold; an offset of exactly 0 sends nothing.
  const double y = scrollView.contentOffset().y;
  if (auto* d = scrollDelegate.get()) {
    if (y < 0) d->scrollDown(true);
    if (y > 0) d->scrollDown(false);
  }
}

void ChapterViewController::didSelectImsmanifest(const ui::IndexPath& path) {
  auto& overlay = ShowManager::sharedManager();
  // A course not chosen opens nothing. The reload drops the tap's selection, and a notice says
  // why.
  if (!elected()) {
    reloadTableView();
    overlay.showInfo(DataManager::sharedManager().notElectedText(kNotElectedText));
    return;
  }
  auto lesson = lessonAt(path);
  auto c = course();
  if (!lesson || !c) return;
  auto* d = scrollDelegate.get();
  switch (c->coursewareType) {
    case kOnline:
      if (d) d->selectCourse(lesson, path);
      break;
    // A type 3 lesson opens unless its status is 1, in which case a package-loading notice shows
    // instead.
    case 3:
      if (lesson->status == 1) {
        reloadTableView();
        overlay.showInfo(kPackageLoadingText);
        return;
      }
      if (d) d->selectCourse(lesson, path);
      break;
    case 2:
      // For type 2, a finished lesson opens. One at status 0 that downloadWithKey does not take is
      // started through its visible row's button, as if tapped. Any other state shows a loading
      // notice.
      if (lesson->status == 4) {
        if (d) d->selectCourse(lesson, path);
      } else if (lesson->status == 0 && !DataManager::sharedManager().downloadWithKey(keyOf(*lesson))) {
        // An unloaded document downloads first (or asks about cellular data).
        if (auto* row = tableView->cellForRow(path))
          if (auto* button = dynamic_cast<CircularProgressView*>(row->viewWithTag(LessonRowCell::kButtonTag)))
            CPVClick(*button);
      } else {
        reloadTableView();
        overlay.showInfo(kLoadingText);
      }
      break;
    case kVideo: {
      // The selection follows the current lesson, as it starts on the first
      // one: a step by the player's next or previous moves it too.
      const ui::IndexPath current{selectSection, selectRow};
      // The marker moves before opening, so the tapped row shows as current at once.
      markCurrentRow(current, path);
      const bool same = path.section == selectSection && path.row == selectRow;
      // Tapping the current row again opens nothing, except on the first tap after load.
      if (!same || isFirst) {
        if (d && !d->selectCourse(lesson, path)) {
          // It cannot open now (said why): the lesson on show stays the
          // marked one, never the lesson that did not open.
          markCurrentRow(path, current);
          return;
        }
        isFirst = false;
      }
      break;
    }
    default:
      break;
  }
  // Every path that reaches this point stores the row as current, type 2 notices included.
  selectSection = path.section;
  selectRow = path.row;
  // A reload while the lesson opened kept the selection on the one before.
  if (c->coursewareType == kVideo && tableView->indexPathForSelectedRow() != path)
    tableView->selectRow(path, false, ui::TableViewScrollPosition::None);
}

void ChapterViewController::markCurrentRow(const ui::IndexPath& from, const ui::IndexPath& to) {
  // Only visible cells are recoloured here; other rows get their colour in willDisplayCell.
  if (auto* old = tableView->cellForRow(from)) setCellStatus(*old, true);
  if (auto* row = tableView->cellForRow(to)) setCellStatus(*row, false);
  if (tableView->indexPathForSelectedRow() != to) tableView->selectRow(to, false, ui::TableViewScrollPosition::None);
}

// --- downloads

void ChapterViewController::CPVClick(CircularProgressView& tapped) {
  // The tapped button's chapter goes into imsmanifest and the button into clickCPV, for the alerts
  // that may answer later.
  imsmanifest = nullptr;
  if (const auto* chapter = base::safeAt(dataArray, static_cast<size_t>(tapped.indexPath.section)))
    imsmanifest = *chapter;
  clickCPV = std::dynamic_pointer_cast<CircularProgressView>(tapped.shared_from_this());
  std::shared_ptr<ImsmanifestXML> lesson;
  if (imsmanifest)
    for (const auto& l : imsmanifest->cellList)
      if (l && keyOf(*l) == tapped.ID) lesson = l;
  // If the list changed and no lesson in that chapter has the button's key, the header and the row
  // are only redrawn.
  if (!lesson) {
    showAllDownloadButton();
    tableView->reloadRows({tapped.indexPath}, ui::TableViewRowAnimation::None);
    return;
  }
  // imsmanifest2 keeps the lesson for the consent alert and for stopping the player after a
  // delete.
  imsmanifest2 = lesson;
  // The first callback starts this lesson's download. The second asks to confirm a delete, and
  // button 1 of that alert confirms it. When tapButton answers false, the button, header and row
  // are left as they are.
  const bool reached = LessonDownloads::tapButton(
      *lesson, tapped.ID, this, kStartOneConsentAlert, [&] { startDownloadWith(*lesson); },
      [this] {
        auto alert = ui::AlertView::make(std::string("提示"), std::string(kDeleteMessage), this, std::string("取消"),
                                         {"确定"});
        alert->tag = kDeleteAlert;
        alert->show();
      });
  if (!reached) return;
  tapped.changProgressStatus(lesson->status);
  showAllDownloadButton();
  tableView->reloadRows({tapped.indexPath}, ui::TableViewRowAnimation::None);
}

void ChapterViewController::startDownloadWith(ImsmanifestXML& lesson) {
  auto c = course();
  if (!c) return;
  // The last tapped button, which may be null, goes along with the lesson; the whole table reloads
  // afterwards.
  LessonDownloads::queue(*c, lesson, clickCPV.get());
  tableView->reloadData();
}

void ChapterViewController::doDownload(const std::string& key) { LessonDownloads::handOver(key); }

void ChapterViewController::showAllDownloadButton() {
  // The list is reread first so the counts below see the latest states. This happens even when
  // there is no header.
  loadScormList();
  if (!downloadButton) return;
  auto c = course();
  size_t total = 0;
  for (const auto& chapter : dataArray) total += chapter ? chapter->cellList.size() : 0;
  if (!elected() || !c || c->coursewareType == kOnline) {
    downloadButton->setHidden(true);
    return;
  }
  downloadButton->setHidden(false);
  auto& rows = DownloadCourseDao::sharedInstance();
  const int64_t active = rows.countOfCourse(c->courseID, DownloadCourseDao::kAny, 6);
  // More lessons than the rows counted here offers 全部下载 (e.g. 10 lessons, 7 counted). If every
  // lesson is finished (status 4), the button is hidden; otherwise it offers 全部暂停.
  if (static_cast<int64_t>(total) > active) {
    downloadButton->tag = kDownloadAll;
    downloadButton->setTitle("全部下载");
    return;
  }
  if (static_cast<int64_t>(total) == rows.countOfCourse(c->courseID, 4)) {
    downloadButton->setHidden(true);
    return;
  }
  downloadButton->tag = kPauseAll;
  downloadButton->setTitle("全部暂停");
}

void ChapterViewController::downloadAllCourse(ui::Button& button) {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The tag set by showAllDownloadButton picks the action.
  if (button.tag == kDownloadAll) {
    LessonDownloads::startOrAsk(this, kStartAllConsentAlert, [this] { startDownloadAllFile(); });
  } else if (button.tag == kPauseAll) {
    // Every request goes, this course's or another's; a lesson of another
    // course that was cut shows paused, not downloading.
    auto& hub = DataManager::sharedManager();
    hub.pauseAllDownloads();
    auto& rows = DownloadCourseDao::sharedInstance();
    for (const auto& chapter : dataArray)
      for (const auto& lesson : chapter->cellList) {
        const std::string key = keyOf(*lesson);
        // Lessons at status 2 or 3 are stopped and their rows kept as status 6 with their progress
        // so far. A lesson at status 1 is stopped and its row removed.
        if (lesson->status == 2 || lesson->status == 3) {
          hub.stopDownload(0, key);
          rows.updateStatus(key, 6, lesson->progress);
        } else if (lesson->status == 1) {
          hub.stopDownload(0, key);
          rows.deleteLesson(key);
        }
      }
    // The list is rebuilt through refreshLater, which holds the controller weakly.
    LessonDownloads::refreshLater(
        [weak] {
          if (auto self = ui::lockAs<ChapterViewController>(weak)) self->refreshView();
        },
        true);
  }
}

void ChapterViewController::startDownloadAllFile() {
  auto c = course();
  bool told = false;
  bool toldUnwritten = false;
  for (const auto& chapter : dataArray)
    for (const auto& lesson : chapter->cellList) {
      // Only lessons at status 0 or 6 are queued, each stored as a status 2 row with progress 0.
      if (lesson->status != 0 && lesson->status != 6) continue;
      // A lesson that cannot be fetched gets no row (said once for all).
      if (!c || !LessonDownloads::mayQueue(*c, *lesson, !told)) {
        told = true;
        continue;
      }
      // Nor one whose row cannot be written (a full disk: said once).
      if (!LessonDownloads::storeQueued(keyOf(*lesson), 2, 0.0f, !toldUnwritten)) {
        toldUnwritten = true;
        continue;
      }
      // Any earlier failure record for the queued lesson is cleared.
      DataManager::sharedManager().forgetDownloadFailure(keyOf(*lesson));
    }
  std::weak_ptr<ui::ViewController> weak = sharedController();
  LessonDownloads::refreshLater(
      [weak] {
        if (auto self = ui::lockAs<ChapterViewController>(weak)) self->refreshView();
      },
      true);
}

void ChapterViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  switch (alertView.tag) {
    case kDeleteAlert: {
      std::shared_ptr<ImsmanifestXML> lesson;
      // The delete goes ahead only with button 1, and only while the remembered chapter still
      // holds a lesson with the tapped button's key.
      if (buttonIndex == 1 && imsmanifest && clickCPV)
        for (const auto& l : imsmanifest->cellList)
          if (l && keyOf(*l) == clickCPV->ID) lesson = l;
      if (lesson) {
        // The DAO row goes first, then the lesson's files under course/. The list is then rebuilt
        // and the player told to stop that lesson.
        DownloadCourseDao::sharedInstance().deleteLesson(clickCPV->ID);
        // Only safe names reach a path; any other skips the files (logged).
        const std::string path = lessonPath(*lesson);
        if (path.empty())
          base::log::format("chapter list: no files removed for lesson %s", clickCPV->ID.c_str());
        else
          FileManager::sharedManager().deleteBelowUserFolder("course/" + path, true);
        refreshView();
        if (auto* d = scrollDelegate.get()) d->stopPlaySingleVideo(imsmanifest2, false);
      }
      // Storage and the waiting queue are refreshed whether the delete went ahead or was
      // cancelled.
      calculateStorage();
      DataManager::sharedManager().startDownloadFromWaiting();
      break;
    }
    case kStartOneConsentAlert:
      // The choice is stored either way; button 0 declines.
      LessonDownloads::storeConsent(buttonIndex != 0);
      if (buttonIndex != 0 && imsmanifest2) {
        startDownloadWith(*imsmanifest2);
        if (clickCPV) clickCPV->changProgressStatus(imsmanifest2->status);
        showAllDownloadButton();
      }
      break;
    case kStartAllConsentAlert:
      LessonDownloads::storeConsent(buttonIndex != 0);
      if (buttonIndex != 0) startDownloadAllFile();
      break;
    default:
      break;
  }
}

// --- lesson navigation

// Chapters without lessons are passed over in both directions, and the ends are the first and last lessons.
void ChapterViewController::nextClass(bool next) {
  // The network is checked per lesson: with it on, any lesson can be reached; offline, only
  // finished ones (status 4).
  auto online = [] { return UtilManager::sharedManager().isEnableNetWork(); };
  auto count = [this](int64_t c) { return static_cast<int64_t>(dataArray[c]->cellList.size()); };
  auto downloaded = [this](int64_t c, int64_t r) { return dataArray[c]->cellList[r]->status == 4; };
  const int64_t last = static_cast<int64_t>(dataArray.size()) - 1;
  const int64_t s = selectSection, r = selectRow;
  // Nothing moves when the current section is out of range, as with an empty list, where last is
  // -1.
  if (s < 0 || s > last) return;
  std::optional<ui::IndexPath> target;
  if (next) {
    // Within a chapter, the step goes to the next reachable lesson of the same chapter. If none is
    // reachable, the current lesson stays, with no jump to a later chapter.
    if (r < count(s) - 1) {
      for (int64_t i = r + 1; i < count(s) && !target; ++i)
        if (online() || downloaded(s, i)) target = ui::IndexPath{s, i};
    } else {
      // From a chapter's last lesson, the step goes to the first reachable lesson of any later
      // chapter. The last-lesson notice shows only when no later chapter holds any lesson; if
      // later lessons exist but none is reachable, nothing happens.
      for (int64_t c = s + 1; c <= last && !target; ++c)
        for (int64_t i = 0; i < count(c) && !target; ++i)
          if (online() || downloaded(c, i)) target = ui::IndexPath{c, i};
      bool laterLessons = false;
      for (int64_t c = s + 1; c <= last; ++c) laterLessons = laterLessons || count(c) > 0;
      if (!laterLessons) {
        if (auto* d = scrollDelegate.get()) d->showInfoMessage(kLastLessonText);
        return;
      }
    }
  } else {
    if (r > 0) {
      // Going back within a chapter takes the row before, without checking the network or the
      // download state.
      target = ui::IndexPath{s, r - 1};
    } else {
      bool earlierLessons = false;
      for (int64_t c = s - 1; c >= 0; --c) earlierLessons = earlierLessons || count(c) > 0;
      if (!earlierLessons) {
        if (auto* d = scrollDelegate.get()) d->showInfoMessage(kFirstLessonText);
        return;
      }
      // Otherwise the step goes to the last reachable lesson of the nearest earlier chapter. For
      // example, from (2,0) with chapter 1 empty and chapter 0 holding three lessons, it lands on
      // (0,2) if that one is reachable.
      for (int64_t c = s - 1; c >= 0 && !target; --c)
        for (int64_t i = count(c) - 1; i >= 0 && !target; --i)
          if (online() || downloaded(c, i)) target = ui::IndexPath{c, i};
    }
  }
  // The step takes the same path as a tap, so it is refused, recoloured and stored the same way.
  if (target) didSelectImsmanifest(*target);
}

void ChapterViewController::changeDefinition() {
  // The current lesson is reopened through selectCourse at the same path, and the marker stays
  // put; nothing happens if the path no longer names a lesson.
  auto lesson = lessonAt({selectSection, selectRow});
  if (auto* d = scrollDelegate.get(); d && lesson) d->selectCourse(lesson, {selectSection, selectRow});
}
