/*
 * Drives the home grid. Section 0 is a banner cell fed by bigArray, followed by one section per
 * course group in smallArray and then one per subject group in categoryArray. loadData fetches the
 * recommend answer through DataManager, cached as recommend.json, swaps in the three arrays and
 * reloads; group(section) maps a section back to its group. Taps on tiles, section headers and
 * banners push course pages, course lists, the teacher directory, documents or notices from the
 * Main storyboard. Enrolments reload on every appearance and on the loadUserCourse notification.
 */
#include "courses/RecommendViewController.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "community/MessageListViewController.h"
#include "core/net/DeviceRequest.h"
#include "core/model/Course.h"
#include "core/model/Login.h"
#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/Enrolments.h"
#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/CourseDetailViewController.h"
#include "courses/CourseTheme.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/SubjectViewController.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "study/docs/DocViewController.h"

namespace {

using json = nlohmann::json;

// The notification viewDidLoad observes; it reloads the enrolments.
constexpr const char* kLoadUserCourse = "loadUserCourse";
constexpr const char* kNetworkFailedText = "网络连接失败! ";

// A value of an answer as text; a missing or null one is "".
std::string text(const json& dict, const char* key) { return modelfields::textField(dict, key); }

// The array under `key`, read in place (a group's tiles are never copied
// by a layout pass); an empty one when there is none.
const json& arrayAt(const json& dict, const char* key) {
  // A shared empty array lets a reference be returned when the key is missing or is not an array.
  // Callers index into it only for rows counted from that same array.
  static const json kNone = json::array();
  if (!dict.is_object()) return kNone;
  auto it = dict.find(key);
  return it != dict.end() && it->is_array() ? *it : kNone;
}

std::shared_ptr<ui::Label> tileLabel(ui::Rect frame, int64_t tag, double size) {
  auto label = std::make_shared<ui::Label>(frame);
  label->tag = tag;
  label->font = ui::Font::system(size);
  return label;
}

// A tile: the picture (tag `pictureTag`) over a two-line name (the next tag).
std::shared_ptr<ui::CollectionViewCell> tileCell(ui::Size size, double pictureHeight, int64_t pictureTag) {
  auto cell = std::make_shared<ui::CollectionViewCell>(ui::Rect{{0, 0}, size});
  auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, pictureHeight});
  picture->tag = pictureTag;
  cell->contentView().addSubview(picture);
  // The name sits 4 points under the picture and takes the next tag. For the course tile that
  // means picture 7 and name 8.
  auto name = tileLabel({0, pictureHeight + 4, size.width, 36}, pictureTag + 1, 14);
  name->numberOfLines = 2;
  cell->contentView().addSubview(name);
  return cell;
}

}  // namespace

RecommendViewController::RecommendViewController() = default;

// The old groups go to dispatch::letGo instead of being destroyed in the destructor.
RecommendViewController::~RecommendViewController() {
  base::NotificationCenter::defaultCenter().removeObserver(this);
  dispatch::letGo(std::move(smallArray));
  dispatch::letGo(std::move(categoryArray));
}

void RecommendViewController::loadView() {
  // The storyboard scene: the grid under the navigation bar, the tile
  // prototypes, and the bar's buttons.
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  setTitle("首页");
  // The grid runs from 64 down to 49 points above the bottom; on a 667-point screen that is 554
  // tall.
  courseCollectionView = std::make_shared<ui::CollectionView>(ui::Rect{0, 64, screen.width, screen.height - 64 - 49});
  courseCollectionView->name = "courseCollectionView";
  courseCollectionView->setBackgroundColor(ui::Color::whiteColor());
  root->addSubview(courseCollectionView);

  courseCollectionView->registerCell(CollectionHeaderCell::kIdentifier, [] {
    const double w = ui::Screen::main().size().width;
    // The banner cell is half the width plus 60, so 375 points wide gives a height of 247.5.
    return std::make_shared<CollectionHeaderCell>(ui::Rect{0, 0, w, w / 2 + 60});
  });
  courseCollectionView->registerCell(kCourseCell, [] {
    // The course tile is 138 by 175 with tags 7 (picture), 8 (name), 9 (lecturer) and 10 (third
    // line), the tags setSmallCell looks up.
    auto cell = tileCell({138, 175}, 90, 7);
    auto lecturer = tileLabel({0, 132, 138, 18}, 9, 12);
    lecturer->textColor = ui::Color::grayColor();
    cell->contentView().addSubview(lecturer);
    auto third = tileLabel({0, 152, 138, 18}, 10, 12);
    third->textColor = ui::Color::grayColor();
    cell->contentView().addSubview(third);
    return cell;
  });
  // Subject tiles use tags 30 and 31, the ones setForumCell looks up.
  courseCollectionView->registerCell(kSubjectCell, [] { return tileCell({90, 226}, 90, 30); });

  std::weak_ptr<ui::ViewController> weak = sharedController();
  // This turns a member function into a bar-button action holding only a weak reference, so the
  // bar does not keep the page alive.
  auto action = [weak](void (RecommendViewController::*member)()) {
    return [weak, member](ui::BarButtonItem&) {
      if (auto self = ui::lockAs<RecommendViewController>(weak)) ((*self).*member)();
    };
  };
  navigationItem().setLeftBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItemStyle::Plain, action(&RecommendViewController::goBack)));
  navigationItem().setRightBarButtonItems(
      {ui::BarButtonItem::withTitle("设置", ui::BarButtonItemStyle::Plain, action(&RecommendViewController::setting)),
       ui::BarButtonItem::withTitle("通知", ui::BarButtonItemStyle::Plain,
                                    action(&RecommendViewController::readNotice))});
}

void RecommendViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Cellular downloads need a fresh consent from here on.
  auto& defaults = base::UserDefaults::standard();
  defaults.setBool("isEnable3G", false);
  defaults.synchronize();
  // With the arrays emptied, numberOfSections stays at 1 (the banner) until an answer arrives.
  bigArray.clear();
  smallArray.clear();
  categoryArray.clear();
  base::log::line("filepath = " + FileManager::sharedManager().QoDownloadPath());
  courseCollectionView->dataSource = this;
  courseCollectionView->delegate = this;
  loadData();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  base::NotificationCenter::defaultCenter().addObserver(this, kLoadUserCourse, [weak](const base::Notification&) {
    if (auto self = ui::lockAs<RecommendViewController>(weak)) self->loadUserCourse();
  });
  courseCollectionView->registerSupplementaryNib(MyHeadView::kIdentifier, ui::kCollectionElementKindSectionHeader,
                                                 MyHeadView::kIdentifier);
  courseCollectionView->setRefreshHeader(ui::RefreshControl::header([weak] {
    auto self = ui::lockAs<RecommendViewController>(weak);
    if (!self) return;
    if (UtilManager::sharedManager().isEnableNetWork())
      self->loadData();
    else
      ShowManager::sharedManager().showInfo(kNetworkFailedText);
    // The pull ends at once, whether or not a request was started.
    self->courseCollectionView->refreshHeader()->endRefreshing();
  }));
}

void RecommendViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  loadUserCourse();
}

void RecommendViewController::loadData() {
  auto& hub = DataManager::sharedManager();
  const std::string url = base::AppContext::current().settings().baseUrl() + "/device/recommend.do?user_id=" +
                          base::strings::encodeQueryValue(device::userID()) + "&device=1";
  std::weak_ptr<ui::ViewController> weak = sharedController();
  hub.parseJsonData(url, "recommend.json", true, jsontype::kRecommend,
                    [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string& said) {
    auto self = ui::lockAs<RecommendViewController>(weak);
    if (!self) return;
    // The banners are few; the groups are taken as the loader mapped them,
    // shared, and what the screen showed before is let go on the pool.
    auto part = [&list](size_t index) -> const JsonList& {
      static const JsonList kNone;
      const JsonList* found = list ? jsonlist::at<JsonList>(*list, index) : nullptr;
      return found ? *found : kNone;
    };
    // No answer (or a refused one) leaves only the banner section, and
    // says why.
    dispatch::letGo(std::exchange(self->bigArray, jsonlist::all<json>(part(0))));
    dispatch::letGo(std::exchange(self->smallArray, jsonlist::all<Group>(part(1))));
    dispatch::letGo(std::exchange(self->categoryArray, jsonlist::all<Group>(part(3))));
    self->courseCollectionView->reloadData();
    DataManager::sayNoList(said);
  });
}

// The enrolments are handled by enrolments::reloadAll, not by this page.
void RecommendViewController::loadUserCourse() { enrolments::reloadAll(); }

// --- the grid ------------------------------------------------------------------------

const json& RecommendViewController::group(int64_t section) const {
  static const json kNone;
  const auto s = static_cast<int64_t>(smallArray.size());
  // Sections after 0 map first onto smallArray and then onto categoryArray. With two course
  // groups, sections 1 and 2 are smallArray[0] and [1], and section 3 is categoryArray[0]. Callers
  // handle section 0 before coming here. An empty group yields a null json, for which arrayAt
  // returns an empty array.
  const Group& g = section <= s ? smallArray[static_cast<size_t>(section - 1)]
                                : categoryArray[static_cast<size_t>(section - 1 - s)];
  return g ? *g : kNone;
}

bool RecommendViewController::isCourseSection(int64_t section) const {
  return section >= 1 && section <= static_cast<int64_t>(smallArray.size());
}

int64_t RecommendViewController::numberOfSections(ui::CollectionView&) {
  // The count is one banner section plus one section per group.
  return 1 + static_cast<int64_t>(smallArray.size() + categoryArray.size());
}

int64_t RecommendViewController::numberOfItemsInSection(ui::CollectionView&, int64_t section) {
  if (section == 0) return 1;
  const json& tiles = arrayAt(group(section), isCourseSection(section) ? "course" : "subject");
  // A group with more tiles than kTilesPerGroup shows only its first kTilesPerGroup.
  return static_cast<int64_t>(std::min(tiles.size(), kTilesPerGroup));
}

std::shared_ptr<ui::CollectionViewCell> RecommendViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  if (indexPath.section == 0) {
    auto cell = std::dynamic_pointer_cast<CollectionHeaderCell>(
        collectionView.dequeueReusableCell(CollectionHeaderCell::kIdentifier, indexPath));
    // Setting this page as the banner cell's delegate brings banner taps back here.
    cell->delegate = this;
    cell->setDataArray(bigArray);
    return cell;
  }
  if (isCourseSection(indexPath.section)) {
    auto cell = collectionView.dequeueReusableCell(kCourseCell, indexPath);
    setSmallCell(*cell, indexPath);
    return cell;
  }
  auto cell = collectionView.dequeueReusableCell(kSubjectCell, indexPath);
  setForumCell(*cell, indexPath);
  return cell;
}

void RecommendViewController::setSmallCell(ui::CollectionViewCell& cell, const ui::IndexPath& indexPath) {
  const json& g = group(indexPath.section);
  // The row is in range because numberOfItemsInSection counted it from this same array.
  const json& tile = arrayAt(g, "course")[static_cast<size_t>(indexPath.row)];
  auto& content = cell.contentView();
  if (auto* logo = content.viewWithTagAs<ui::ImageView>(7)) {
    logo->layer().cornerRadius = 4;
    logo->clipsToBounds = true;
    UtilManager::showPicture(*logo, text(tile, "logo2"), ui::Image::named("bg_course_image"));
  }
  if (auto* name = content.viewWithTagAs<ui::Label>(8)) name->setText(text(tile, "course_name") + "\n\n\n");
  if (auto* lecturer = content.viewWithTagAs<ui::Label>(9)) lecturer->setText(text(tile, "lecturer"));
  if (auto* third = content.viewWithTagAs<ui::Label>(10)) {
    const std::string kind = text(g, "category_name");
    if (kind == kNewest) {
      // The attributed text is cleared before plain text is set, because a reused cell may still
      // carry the count styling from a hottest group.
      third->setAttributedText(std::nullopt);
      third->setText(text(tile, "create_time"));
    } else if (kind == kHottest) {
      // Only the count itself is in the theme colour.
      const std::string count = text(tile, "elective_count");
      ui::AttributedString line(count + " 人选课");
      // The colour covers the count's own length from the start of the line, so a count of "36"
      // colours the first two characters.
      line.setColor(courses::kThemeColor, ui::AttributedString(count).wholeRange());
      third->setAttributedText(line);
    } else {
      third->setAttributedText(std::nullopt);
      third->setText("");
    }
  }
}

void RecommendViewController::setForumCell(ui::CollectionViewCell& cell, const ui::IndexPath& indexPath) {
  const json& tile = arrayAt(group(indexPath.section), "subject")[static_cast<size_t>(indexPath.row)];
  auto& content = cell.contentView();
  if (auto* logo = content.viewWithTagAs<ui::ImageView>(30))
    UtilManager::showPicture(*logo, text(tile, "logo2"), ui::Image::named("bg_subject_image"));
  if (auto* name = content.viewWithTagAs<ui::Label>(31)) name->setText(text(tile, "name") + "\n\n\n");
}

std::shared_ptr<ui::CollectionReusableView> RecommendViewController::viewForSupplementaryElement(
    ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) {
  auto header = std::dynamic_pointer_cast<MyHeadView>(
      collectionView.dequeueReusableSupplementaryView(kind, MyHeadView::kIdentifier, indexPath));
  // The section 0 header is returned untouched; its reference size is zero.
  if (!header || indexPath.section == 0) return header;
  header->delegate = this;
  // The tag is section + 100, so the header of section 2 reports 2 back through buttonClickWith.
  header->setLabelText(text(group(indexPath.section), "category_name"), indexPath.section + MyHeadView::kTagBase,
                       true);
  return header;
}

std::optional<ui::Size> RecommendViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                        const ui::IndexPath& indexPath) {
  const double w = view()->bounds().width();
  if (indexPath.section == 0) return ui::Size{w, w / 2 + 60};
  // The section right after the course groups gets the 90 by 226 subject tile, and every other
  // section gets the 138 by 175 course tile.
  if (indexPath.section == static_cast<int64_t>(smallArray.size()) + 1) return ui::Size{90, 226};
  return ui::Size{138, 175};
}

std::optional<ui::EdgeInsets> RecommendViewController::insetForSectionAtIndex(ui::CollectionView&, int64_t section) {
  if (section == 0) return ui::EdgeInsets{0, 0, 0, 0};
  return ui::EdgeInsets{10, 15, 20, 15};
}

std::optional<ui::Size> RecommendViewController::referenceSizeForHeaderInSection(ui::CollectionView&,
                                                                                 int64_t section) {
  if (section == 0) return ui::Size{0, 0};
  return ui::Size{view()->bounds().width(), 25};
}

void RecommendViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
  // Subject tiles do nothing when tapped.
  if (!isCourseSection(indexPath.section)) return;
  const json& tile = arrayAt(group(indexPath.section), "course")[static_cast<size_t>(indexPath.row)];
  openCourse(modelfields::numberIDText(tile, "course_id"));
}

// --- actions ----------------------------------------------------------------------------

void RecommendViewController::openCourse(const std::string& courseID) {
  auto board = ui::Storyboard::named("Main");
  auto page = board ? std::dynamic_pointer_cast<CourseDetailViewController>(
                          board->instantiate("CourseDetailViewController"))
                    : nullptr;
  // If the scene or the navigation controller is missing, nothing is pushed.
  if (!page || !navigationController()) return;
  page->courseID = courseID;
  page->isSingleCourse = true;
  page->pushType = 4;
  page->hidesBottomBarWhenPushed = true;
  navigationController()->pushViewController(page, true);
}

bool RecommendViewController::pushScene(const std::string& identifier,
                                        const std::function<void(ui::ViewController&)>& prepare) {
  auto board = ui::Storyboard::named("Main");
  // The scene is checked before it is instantiated, so an identifier absent from the storyboard is
  // logged and returns false.
  if (!board || !board->hasScene(identifier) || !navigationController()) {
    base::log::line(identifier + " is not part of this build");
    return false;
  }
  auto screen = board->instantiate(identifier);
  // prepare runs before the push, so the screen is configured before it appears.
  if (prepare) prepare(*screen);
  screen->hidesBottomBarWhenPushed = true;
  navigationController()->pushViewController(screen, true);
  return true;
}

void RecommendViewController::buttonClickWith(int64_t section) {
  // A course group opens its course list (newest, hottest or other); a
  // category group the teacher directory.
  if (!isCourseSection(section)) {
    pushScene("TeacherViewController");
    return;
  }
  const std::string name = text(group(section), "category_name");
  // The newest group maps to list type 0, the hottest to 1, and any other group to 2.
  pushCourseList(name == kNewest ? 0 : name == kHottest ? 1 : 2);
}

void RecommendViewController::pushCourseList(int64_t type, const std::string& title, const std::string& subjectID) {
  auto board = ui::Storyboard::named("Main");
  auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
      board ? board->instantiate("FinishedCourseViewController") : nullptr);
  if (!list || !navigationController()) return;
  list->type = type;
  list->subjectID = subjectID;
  // The list keeps its own title unless one is given.
  if (!title.empty()) list->setTitle(title);
  list->hidesBottomBarWhenPushed = true;
  navigationController()->pushViewController(list, true);
}

void RecommendViewController::recommendSelectedWith(int64_t index) {
  // An index outside the banners is ignored.
  if (index < 0 || index >= static_cast<int64_t>(bigArray.size())) return;
  const json& item = bigArray[static_cast<size_t>(index)];
  const int64_t type = base::intValue(base::objectWithKey(item, "type"));
  // Types 1 and 2 need a numeric param; without one the member sees kCannotOpenText.
  if ((type == 1 || type == 2) && !modelfields::hasNumberID(item, "param")) {
    // A banner of a course or a subject that does not name it opens nothing.
    base::log::line(base::log::Level::Warning, "banner " + std::to_string(index) + " names no course or subject");
    ShowManager::sharedManager().showInfo(kCannotOpenText);
    return;
  }
  // The course or subject goes on by its number ("1001.0" names 1001).
  switch (type) {
    case 1:
      openCourse(modelfields::numberIDText(item, "param"));
      break;
    case 2:
      // A subject banner opens list type 3, filtered by the subject and titled with the banner's
      // category name.
      pushCourseList(3, text(item, "category_name"), modelfields::numberIDText(item, "param"));
      break;
    case 3: {
      // Only a web address opens: any other scheme could start something
      // else on the phone.
      const std::string url = text(item, "url");
      if (base::strings::startsWith(url, "http://") || base::strings::startsWith(url, "https://")) {
        // Capturing url by reference works because pushScene calls prepare before it returns.
        pushScene(DocViewController::kSceneIdentifier, [&url](ui::ViewController& screen) {
          if (auto* doc = dynamic_cast<DocViewController*>(&screen)) {
            doc->setFileName(url);
            doc->setTitleName(DocViewController::kRemoteTitle);
          }
        });
      } else {
        base::log::line("banner address refused: " + url);
      }
      break;
    }
    // Other banner types open nothing.
    default:
      break;
  }
}

void RecommendViewController::microClick() {
  if (!navigationController()) return;
  // This page is built in code rather than taken from the storyboard.
  auto subjects = std::make_shared<SubjectViewController>();
  subjects->hidesBottomBarWhenPushed = true;
  navigationController()->pushViewController(subjects, true);
}

void RecommendViewController::setting() { pushScene("SettingView"); }

void RecommendViewController::readNotice() {
  // The system's notices: everyone reads them, nobody publishes from here.
  pushScene(MessageListViewController::kSceneIdentifier, [](ui::ViewController& screen) {
    screen.setTitle(ui::Bundle::main().localizedString("SystemNotice"));
    if (auto* list = dynamic_cast<MessageListViewController*>(&screen))
      list->setUuid(base::UserDefaults::standard().getString("system_uuid").value_or(""));
  });
}

void RecommendViewController::buttonClick() {
  // Switches the tab bar to its second tab, if there is one.
  if (auto* tabs = tabBarController()) tabs->setSelectedIndex(1);
}

void RecommendViewController::goBack() {
  // Dismisses whichever controller UtilManager reports as currently shown.
  if (auto tabs = UtilManager::sharedManager().getCurrentShowVC()) tabs->dismissViewController(true);
}
