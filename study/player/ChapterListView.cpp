/*
 * Builds the players' chapter panel for the open course. Each entry of dataArray is a section
 * whose cellList holds its lessons, and the marked lesson is tracked in selectSection and
 * selectRow. show() covers the host, builds and loads the panel, marks the current lesson and
 * slides it in; close() slides it out and removes it. colour() keeps the orange mark on the right
 * cell, on selection, deselection and each display. Delayed work goes through pending_ with a weak
 * pointer, so it is skipped once the panel is gone.
 */
#include "study/player/ChapterListView.h"

#include <string>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/package/ParseManager.h"
#include "core/store/CommonDao.h"
#include "core/store/FileManager.h"
#include "core/util/UtilManager.h"
#include "courses/ChapterView.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextMetrics.h"
#include "study/player/ChapterListCell.h"

namespace {
const ui::Color kOrange = ui::Color::rgb(255, 128, 0);
const ui::Color kGrey = ui::Color::rgb(155, 155, 155);
}  // namespace

ChapterListView::ChapterListView(ui::Rect frame) : ui::View(frame) {
  name = "chapterListView";
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, frame.size});
  tableView->name = "chapterPanel";
  tableView->setBackgroundColor(ui::Color::clearColor());
  tableView->dataSource = this;
  tableView->delegate = this;
  addSubview(tableView);
}

ChapterListView::~ChapterListView() = default;

void ChapterListView::layoutSubviews() {
  ui::View::layoutSubviews();
  tableView->setFrame(bounds());
}

void ChapterListView::awakeFromNib() {
  dataArray.clear();
  setBackgroundColor(ui::Color::white(0, 0.5));
  layer().shadowColor = ui::Color::blackColor();
  layer().shadowOffset = {0, 3};
  layer().shadowOpacity = 1.0;
  loadMainData();
}

void ChapterListView::loadMainData() {
  auto& hub = DataManager::sharedManager();
  auto course = hub.currentCourse;
  // Chapter headers stay off unless the manifest file is found and read; in that case
  // hub.isHaveChild, read right after the parse, decides. A courseNO that
  // base::files::isSafeComponent rejects is never joined into the path.
  haveChapters_ = false;
  if (course && base::files::isSafeComponent(course->courseNO)) {
    const std::string manifest = base::files::join(FileManager::sharedManager().QoDownloadPath(),
                                                   "course/" + course->courseNO + "/imsmanifest.xml");
    if (auto bytes = base::files::readFile(manifest)) {
      ParseManager::sharedManager().loadImsmanifestXML(*bytes);
      haveChapters_ = hub.isHaveChild;
    }
  }
  // Lessons come from the store by courseID whether or not the manifest was read. With no course
  // the list is empty and the table shows nothing.
  dataArray = course ? CommonDao::sharedInstance().selectScormWithCourseID(std::to_string(course->courseID))
                     : std::vector<std::shared_ptr<ImsmanifestXML>>{};
  // Building the panel also re-queues the store's unfinished downloads and starts the next waiting
  // one.
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  hub.startDownloadFromWaiting();
  tableView->reloadData();
}

std::shared_ptr<ImsmanifestXML> ChapterListView::lessonAt(const ui::IndexPath& path) const {
  // A section or row out of range gives null instead of indexing, so a caller holding a stale path
  // just gets nothing.
  if (path.section < 0 || path.section >= static_cast<int64_t>(dataArray.size())) return nullptr;
  const auto& lessons = dataArray[path.section]->cellList;
  if (path.row < 0 || path.row >= static_cast<int64_t>(lessons.size())) return nullptr;
  return lessons[path.row];
}

void ChapterListView::setIndexPath(const ui::IndexPath& path) {
  indexPath = path;
  selectSection = path.section;
  selectRow = path.row;
  defaultRowSelected();
}

void ChapterListView::defaultRowSelected() {
  // The scroll waits 0.1 s and checks the path again, because the list may change in the meantime.
  // The selection and colouring below happen at once, and only for a path that names a lesson. A
  // cell that is off screen is coloured later by willDisplayCell.
  const ui::IndexPath path = indexPath;
  std::weak_ptr<ui::View> weak = sharedView();
  pending_.after(kScrollDelay, [weak, path] {
    auto self = std::dynamic_pointer_cast<ChapterListView>(weak.lock());
    if (self && self->lessonAt(path)) self->tableView->scrollToRow(path, ui::TableViewScrollPosition::Bottom, false);
  });
  if (!lessonAt(path)) return;
  tableView->selectRow(path, false, ui::TableViewScrollPosition::None);
  if (auto* cell = tableView->cellForRow(path)) colour(*cell, true);
}

void ChapterListView::colour(ui::TableViewCell& cell, bool marked) {
  if (auto* row = dynamic_cast<ChapterListCell*>(&cell)) {
    row->numLabel->textColor = marked ? kOrange : kGrey;
    row->titleLabel->textColor = marked ? kOrange : kGrey;
    row->setSelected(marked);
  }
}

// --- presentation by a player

ChapterListView::Shown ChapterListView::show(ui::View& host, ChapterListViewDelegate* owner,
                                             const ui::IndexPath& current, std::function<void()> onCoverTap) {
  Shown shown;
  // For example, a 568×320 host gives the panel the frame {328, -240, 240, 240}, wholly above the
  // top edge; the animation then moves it to y 40.
  const double W = host.bounds().width(), H = host.bounds().height();
  shown.cover = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
  shown.cover->name = "chapterCover";
  shown.cover->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
      [onCoverTap](ui::GestureRecognizer&) {
        if (onCoverTap) onCoverTap();
      }));
  host.addSubview(shown.cover);
  // The nib's first object is used when it is a ChapterListView; otherwise a plain one is built,
  // so a panel always exists.
  auto objects = ui::Nib::load("ChapterListView", nullptr);
  shown.panel = objects.empty() ? nullptr : std::dynamic_pointer_cast<ChapterListView>(objects.front());
  if (!shown.panel) shown.panel = std::make_shared<ChapterListView>();
  auto& panel = *shown.panel;
  panel.setFrame({W - kWidth, -(H - 80), kWidth, H - 80});
  // awakeFromNib must come before setIndexPath, because it fills dataArray, and setIndexPath needs
  // that list to find and select the current lesson.
  panel.awakeFromNib();
  panel.delegate = owner;
  panel.setIndexPath(current);
  shown.cover->addSubview(shown.panel);
  auto moving = shown.panel;
  ui::View::animate(kSlideDuration, [moving] {
    ui::Rect f = moving->frame();
    moving->setFrame({f.x(), 40, f.width(), f.height()});
  });
  return shown;
}

void ChapterListView::close(Shown& shown, std::function<void()> done) {
  auto panel = shown.panel;
  auto cover = shown.cover;
  // The caller's Shown is cleared first, so a second close on it does nothing. The local copies
  // keep both views alive until the slide ends.
  shown = {};
  if (!panel) return;
  ui::View::animate(
      kSlideDuration,
      [panel] {
        ui::Rect f = panel->frame();
        // Slides the panel up by its own height, leaving it just above the top edge.
        panel->setFrame({f.x(), -f.height(), f.width(), f.height()});
      },
      [panel, cover, done](bool) {
        panel->removeFromSuperview();
        if (cover) cover->removeFromSuperview();
        if (done) done();
      });
}

// --- table

int64_t ChapterListView::numberOfSections(ui::TableView&) { return static_cast<int64_t>(dataArray.size()); }

int64_t ChapterListView::numberOfRowsInSection(ui::TableView&, int64_t section) {
  return section < static_cast<int64_t>(dataArray.size()) ? static_cast<int64_t>(dataArray[section]->cellList.size())
                                                          : 0;
}

std::shared_ptr<ui::TableViewCell> ChapterListView::cellForRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<ChapterListCell>(table.dequeueReusableCell(ChapterListCell::kIdentifier));
  if (!cell) cell = std::make_shared<ChapterListCell>();
  if (auto lesson = lessonAt(path)) {
    // The number shown is the lesson folder with every "sco" removed; for example, "sco3" shows as
    // "3".
    std::string number = lesson->lessonFolder();
    cell->numLabel->setText(base::strings::replaceAll(number, "sco", ""));
    cell->titleLabel->setText(lesson->title);
  }
  return cell;
}

double ChapterListView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
  auto lesson = lessonAt(path);
  if (!lesson) return 30;
  const double h =
      ui::TextMetrics::boundingSize(lesson->title, ui::Font::system(14), bounds().width() - 55).height;
  // The title is measured at the cell's title width, the bounds less 55. A measured height of 20
  // or less gives a 30-high row, and taller text adds 20, so 18 gives 30 and 36 gives 56.
  return h > 20 ? h + 20 : 30;
}

double ChapterListView::heightForHeaderInSection(ui::TableView&, int64_t section) {
  // With no chapter headers, or for a section past the list, the header height is close to zero.
  if (!haveChapters_ || section >= static_cast<int64_t>(dataArray.size())) return 0.1;
  const std::string number = UtilManager::intToString(section + 1);
  const double numberWidth = ui::TextMetrics::width(number, ui::Font::system(15));
  // The title wraps in the width left after the number and the fixed gaps of 10, 13 and 23. For
  // example, a 240-wide panel with a 9-wide number leaves 185. The wrapped height then has 22
  // added.
  return ui::TextMetrics::boundingSize(dataArray[section]->title, ui::Font::system(15),
                                       std::max(0.0, bounds().width() - 10 - numberWidth - 13 - 23))
             .height +
         22;
}

double ChapterListView::heightForFooterInSection(ui::TableView&, int64_t) { return 0.1; }

std::shared_ptr<ui::View> ChapterListView::viewForHeaderInSection(ui::TableView&, int64_t section) {
  if (!haveChapters_ || section >= static_cast<int64_t>(dataArray.size())) return nullptr;
  // A new header is built on each call, from the chapter nib when it yields a ChapterView and in
  // code otherwise; both of its labels get white 15-point text.
  auto objects = ui::Nib::load(ChapterView::kNibName, nullptr);
  auto header = objects.empty() ? nullptr : std::dynamic_pointer_cast<ChapterView>(objects.front());
  if (!header) header = std::make_shared<ChapterView>();
  header->setBackgroundColor(ui::Color::clearColor());
  header->numLabel->setText(UtilManager::intToString(section + 1));
  header->titleLabel->setText(dataArray[section]->title);
  for (auto* label : {header->numLabel.get(), header->titleLabel.get()}) {
    label->textColor = ui::Color::whiteColor();
    label->font = ui::Font::system(15);
  }
  return header;
}

void ChapterListView::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath& path) {
  // Cells are reused, so each one is recoloured when shown; otherwise a reused cell could keep
  // another row's orange mark.
  colour(cell, path.section == selectSection && path.row == selectRow);
}

void ChapterListView::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  // A tap on the lesson that is already marked does nothing, and the delegate is not told.
  if (path.section == selectSection && path.row == selectRow) return;
  if (auto* old = table.cellForRow({selectSection, selectRow})) colour(*old, false);
  if (auto* cell = table.cellForRow(path)) colour(*cell, true);
  selectSection = path.section;
  selectRow = path.row;
  // The delegate is told 0.2 s later, and only if the panel still exists; since the delegate is
  // held weakly, nothing is called if it has gone.
  std::weak_ptr<ui::View> weak = sharedView();
  pending_.after(kSelectDelay, [weak, path] {
    auto self = std::dynamic_pointer_cast<ChapterListView>(weak.lock());
    if (!self) return;
    if (auto* d = self->delegate.get()) d->selectCourse(path);
  });
}

void ChapterListView::didDeselectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  if (auto* cell = table.cellForRow(path)) colour(*cell, false);
}
