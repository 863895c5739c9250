/*
 * Shows the teachers by group: a strip of three titles sits above a grid of photo tiles. The whole
 * teacher list is fetched once, and `showGroup` copies into `dataArray` the teachers whose
 * "teacher_type" equals the chosen title, then reloads the grid. The strip reports a zero-based
 * index and `showGroup` takes a one-based group, so `selectClickAction` adds one. A tapped teacher
 * opens the course list in list type 11, with the teacher's "id" passed as `subjectID` and the
 * name as the title.
 */
#include "courses/TeacherViewController.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/util/UtilManager.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/base/Value.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

using json = nlohmann::json;

constexpr double kStripTop = 64;
constexpr double kStripHeight = 40;
// The tile's parts fill its 196-point height: photo 0 to 120, name 124 to 144, duty 146 to 196.
const ui::Size kItemSize{90, 196};

// A value of a teacher as text; a missing or null one is "".
std::string text(const json& teacher, const char* key) { return modelfields::textField(teacher, key); }

std::shared_ptr<ui::Label> cellLabel(ui::Rect frame, int64_t tag, double size) {
  auto label = std::make_shared<ui::Label>(frame);
  label->tag = tag;
  label->font = ui::Font::system(size);
  label->textAlignment = ui::TextAlignment::Center;
  return label;
}

}  // namespace

TeacherViewController::TeacherViewController() = default;

// The grid holds raw pointers to this controller, so both are cleared in case the grid outlives
// it.
TeacherViewController::~TeacherViewController() {
  if (mainCollectionView) {
    mainCollectionView->dataSource = nullptr;
    mainCollectionView->delegate = nullptr;
  }
}

void TeacherViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  setTitle("名师风采");
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->itemSize = kItemSize;
  const double top = kStripTop + kStripHeight;
  // The grid starts at 104 (the strip's top plus its height); on a 568-high screen it is 464 high.
  mainCollectionView = std::make_shared<ui::CollectionView>(ui::Rect{0, top, screen.width, screen.height - top}, layout);
  mainCollectionView->name = "mainCollectionView";
  mainCollectionView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
  mainCollectionView->setBackgroundColor(ui::Color::whiteColor());
  // The factory builds a tile's views once per new cell, tagged so `cellForItemAtIndexPath` can
  // find and refill them on reuse.
  mainCollectionView->registerCell(kCellIdentifier, [] {
    auto cell = std::make_shared<ui::CollectionViewCell>(ui::Rect{{0, 0}, kItemSize});
    auto photo = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kItemSize.width, 120});
    photo->tag = kPhotoTag;
    cell->contentView().addSubview(photo);
    cell->contentView().addSubview(cellLabel({0, 124, kItemSize.width, 20}, kNameTag, 15));
    auto duty = cellLabel({0, 146, kItemSize.width, 50}, kDutyTag, 12);
    duty->numberOfLines = 0;
    duty->textColor = ui::Color::grayColor();
    cell->contentView().addSubview(duty);
    return cell;
  });
  root->addSubview(mainCollectionView);
}

void TeacherViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  automaticallyAdjustsScrollViewInsets = false;
  setGoBackButton(*this, &TeacherViewController::goBack);
  list.clear();
  dataArray.clear();
  titleArray = {"院内", "院外", "国外"};
  mainCollectionView->dataSource = this;
  mainCollectionView->delegate = this;

  topView = std::make_shared<ZuTopScrollView>(ui::Rect{0, kStripTop, view()->bounds().width(), kStripHeight});
  topView->name = "topView";
  topView->delegate = this;
  topView->setCellCount(static_cast<int64_t>(titleArray.size()));
  topView->reloadViewWith(titleArray);
  view()->addSubview(topView);

  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      device::address("teacher"), "teacher_list.json", true, jsontype::kTeacher,
      [weak](const std::optional<JsonList>& answer, DataManager::AnswerOrigin, const std::string& said) {
        auto self = ui::lockAs<TeacherViewController>(weak);
        if (!self) return;
        // A missing list leaves no teachers, and each answer shows the first group.
        self->list = answer ? jsonlist::all<json>(*answer) : std::vector<json>{};
        self->showGroup(1);
        DataManager::sayNoList(said);
      });
}

void TeacherViewController::showGroup(int64_t group) {
  // Maps group 1 to the first title and 2 to the second; any other value, 0 or negative included,
  // takes the third. For example, strip index 1 becomes group 2, which is `titleArray[1]`.
  const std::string& label = titleArray[group == 1 ? 0 : group == 2 ? 1 : 2];
  dataArray.clear();
  for (const json& teacher : list)
    if (text(teacher, "teacher_type") == label) dataArray.push_back(teacher);
  mainCollectionView->reloadData();
  // Scrolls back to the top only when the new group has teachers.
  if (!dataArray.empty()) mainCollectionView->setContentOffset({0, 0});
}

void TeacherViewController::selectClickAction(int64_t index) { showGroup(index + 1); }

void TeacherViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

int64_t TeacherViewController::numberOfItemsInSection(ui::CollectionView&, int64_t) {
  return static_cast<int64_t>(dataArray.size());
}

std::shared_ptr<ui::CollectionViewCell> TeacherViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = collectionView.dequeueReusableCell(kCellIdentifier, indexPath);
  const json* teacher = base::safeAt(dataArray, static_cast<size_t>(indexPath.item()));
  // A dequeued cell whose item has no teacher is returned unfilled.
  if (!cell || !teacher) return cell;
  if (auto* photo = dynamic_cast<ui::ImageView*>(cell->contentView().viewWithTag(kPhotoTag)))
    UtilManager::showPicture(*photo, text(*teacher, "avatar"), ui::Image::named("bg_subject_image"));
  if (auto* name = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kNameTag)))
    name->setText(text(*teacher, "teacher_name"));
  if (auto* duty = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kDutyTag)))
    duty->setText(text(*teacher, "duty_title_short") + "\n\n\n");
  return cell;
}

std::optional<ui::Size> TeacherViewController::sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) {
  return kItemSize;
}

std::optional<ui::EdgeInsets> TeacherViewController::insetForSectionAtIndex(ui::CollectionView&, int64_t) {
  return ui::EdgeInsets{10, 15, 20, 15};
}

void TeacherViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
  const json* teacher = base::safeAt(dataArray, static_cast<size_t>(indexPath.item()));
  auto board = ui::Storyboard::named("Main");
  auto* nav = navigationController();
  // Needs the teacher, the storyboard and a navigation controller; with no course-list scene
  // either, the tap opens nothing.
  if (!teacher || !board || !nav) return;
  auto courses =
      std::dynamic_pointer_cast<FinishedCourseViewController>(board->instantiate("FinishedCourseViewController"));
  if (!courses) return;
  courses->setTitle(text(*teacher, "teacher_name"));
  courses->type = 11;
  // The list receives the teacher's "id" text in its `subjectID` field; a missing one is "".
  courses->subjectID = text(*teacher, "id");
  courses->hidesBottomBarWhenPushed = true;
  nav->pushViewController(courses, true);
}
