/*
 * Runs the channel guide's table: two fixed button rows for course types and years, then one row
 * per channel group, and all of them appear only after loadJsonData has fetched the two channel
 * lists one after the other. Taps come back through rowOf, which finds the tapped button's row.
 * Type and year taps go to loadData, and channel taps go to buttonClick, which stores a fresh
 * answer in the channel table and always hands on what storedChannel reads back. Each network
 * callback holds only a weak reference and drops its answer once the controller is gone.
 */
#include "courses/GuidanceViewController.h"

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/store/SqliteManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

using json = nlohmann::json;
using Origin = DataManager::AnswerOrigin;
using Courses = std::vector<std::shared_ptr<Course>>;

// Indexed by channel type minus one; loadJsonData copies a title into groupTitles_ only for a
// group that has channels.
const char* const kGroupTitles[] = {"按专题分", "按岗位分"};

// A row of buttons tagged from 1, `perLine` to a line of 44 points.
std::shared_ptr<ui::TableViewCell> buttonRow(const char* identifier, size_t count, size_t perLine,
                                             const std::function<void(ui::Button&)>& tapped) {
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
  cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
  // Buttons share the screen width evenly across a line. In the year row (6 buttons, 3 per line),
  // button 4 lands at x = one third of the screen and y = 2 + 44 = 46, and its line ends at 86,
  // inside the 90-point row height.
  const double width = ui::Screen::main().size().width / static_cast<double>(perLine);
  for (size_t i = 0; i < count; ++i) {
    auto button = std::make_shared<ui::Button>(
        ui::Rect{width * static_cast<double>(i % perLine), 2 + 44.0 * static_cast<double>(i / perLine), width, 40});
    // cellButtonClick turns the tag back into a course type as tag - 1, and cellForRowAtIndexPath
    // finds the year buttons by these tags.
    button->tag = static_cast<int64_t>(i) + 1;
    button->setTitleColor(ui::Color::rgb(0, 113, 220));
    button->titleLabel().font = ui::Font::system(16);
    // The handler casts the sender back to a Button and does nothing for any other control.
    button->addTarget(ui::TouchUpInside, [tapped](ui::Control& sender) {
      if (auto* b = dynamic_cast<ui::Button*>(&sender)) tapped(*b);
    });
    cell->contentView().addSubview(button);
  }
  return cell;
}

}  // namespace

GuidanceViewController::GuidanceViewController() = default;

// Detaches the table's data source and delegate, which point at this controller, so the table,
// also held by the view tree, makes no further call into it.
GuidanceViewController::~GuidanceViewController() {
  if (mainTableView) {
    mainTableView->dataSource = nullptr;
    mainTableView->delegate = nullptr;
  }
}

const std::vector<std::string>& GuidanceViewController::courseTypes() {
  static const std::vector<std::string> kTypes = {"政治理论", "业务知识", "综合素养"};
  return kTypes;
}

void GuidanceViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height - 64});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  mainTableView = std::make_shared<ui::TableView>(root->bounds());
  mainTableView->name = "guide";
  mainTableView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
  root->addSubview(mainTableView);
}

void GuidanceViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  dataArray.clear();
  list.clear();
  auto* self = this;
  // The factories capture the raw controller pointer. The type titles never change, so they are
  // set once, when the cell is built.
  mainTableView->registerCell(kTypeCell, [self] {
    auto cell = buttonRow(kTypeCell, courseTypes().size(), courseTypes().size(),
                          [self](ui::Button& b) { self->cellButtonClick(b); });
    for (size_t i = 0; i < courseTypes().size(); ++i)
      if (auto* b = dynamic_cast<ui::Button*>(cell->contentView().viewWithTag(static_cast<int64_t>(i) + 1)))
        b->setTitle(courseTypes()[i]);
    return cell;
  });
  // Year titles depend on today's date, so they are not set here but in cellForRowAtIndexPath each
  // time the row is shown.
  mainTableView->registerCell(kTimeCell, [self] {
    return buttonRow(kTimeCell, kYears, 3, [self](ui::Button& b) { self->cellButtonClick(b); });
  });
  GuidanceCell::registerNib();
  mainTableView->registerNib(GuidanceCell::kIdentifier, GuidanceCell::kIdentifier);
  mainTableView->dataSource = this;
  mainTableView->delegate = this;
}

void GuidanceViewController::loadJsonData() {
  // The guard only stops a call once groups are held. Two calls made before any answer both start
  // fetches, and the dataArray checks in the callbacks let only the first chain to finish fill it.
  if (!dataArray.empty()) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto& hub = DataManager::sharedManager();
  // A missing answer counts as a group with no channels.
  auto channels = [](const std::optional<JsonList>& answer) {
    return answer ? jsonlist::all<json>(*answer) : std::vector<json>{};
  };
  hub.parseJsonData(device::address("channel", {{"channel_type", "1"}}), "channel_1.json", false, jsontype::kChannel,
                    [weak, channels](const std::optional<JsonList>& first) {
                      auto self = ui::lockAs<GuidanceViewController>(weak);
                      if (!self || !self->dataArray.empty()) return;
                      auto groupOne = channels(first);
                      // The second list is requested only after the first has answered, so both
                      // groups are put in together and in a fixed order.
                      DataManager::sharedManager().parseJsonData(
                          device::address("channel", {{"channel_type", "2"}}), "channel_2.json", false,
                          jsontype::kChannel, [weak, channels, groupOne](const std::optional<JsonList>& second) {
                            auto self = ui::lockAs<GuidanceViewController>(weak);
                            if (!self || !self->dataArray.empty()) return;
                            // A group without channels is left out; the
                            // other keeps its own title.
                            if (!groupOne.empty()) self->dataArray.push_back(groupOne);
                            auto groupTwo = channels(second);
                            if (!groupTwo.empty()) self->dataArray.push_back(groupTwo);
                            // Titles are rebuilt in step with dataArray and skip the same empty
                            // groups, so a title's index is its group's index. For example, if
                            // group one is empty and group two holds three channels, dataArray has
                            // one entry and row 2 shows the second title.
                            self->groupTitles_.clear();
                            if (!groupOne.empty()) self->groupTitles_.push_back(kGroupTitles[0]);
                            if (!groupTwo.empty()) self->groupTitles_.push_back(kGroupTitles[1]);
                            self->mainTableView->reloadData();
                          });
                    });
}

// Walks up from the view to the nearest enclosing cell. Returns -1 when there is none or the table
// has no index path for that cell.
int64_t GuidanceViewController::rowOf(ui::View& view) {
  for (ui::View* v = &view; v; v = v->superview())
    if (auto* cell = dynamic_cast<ui::TableViewCell*>(v)) {
      auto path = mainTableView->indexPathForCell(cell);
      return path ? path->row : -1;
    }
  return -1;
}

void GuidanceViewController::cellButtonClick(ui::Button& button) {
  std::string url;
  // Row 1 sends the button's title, a year, as it stands. Row 0 sends tag - 1 as the type, so tag
  // 3 asks for type 2. A tap from any other row is ignored.
  switch (rowOf(button)) {
    case 1:
      url = device::address("course!year", {{"user_id", device::userID()}, {"year", button.currentTitle()}});
      break;
    case 0:
      url = device::address("course!type",
                            {{"user_id", device::userID()}, {"type", std::to_string(button.tag - 1)}});
      break;
    default:
      return;
  }
  loadData(url);
}

void GuidanceViewController::loadData(const std::string& url) {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, "course.json", true, jsontype::kCourse, [weak](const std::optional<JsonList>& answer, Origin origin) {
        auto self = ui::lockAs<GuidanceViewController>(weak);
        if (!self) return;
        // The cache file is shared by every type, year and channel list: only
        // this request's own answer is this list.
        if (origin != Origin::Fresh) {
          ShowManager::sharedManager().showInfoAfterSpinner(DataManager::kNetworkFailedText);
          return;
        }
        if (auto* d = self->delegate.get()) d->reloadViewWith(jsonlist::all<std::shared_ptr<Course>>(*answer));
      });
}

void GuidanceViewController::buttonClick(ui::Button& button) {
  // The group is the row minus 2, and the channel's place in it is the tag minus kFirstChannelTag:
  // tag 12 in row 3 is the third channel of the second group. A tap whose lookup finds no channel
  // does nothing.
  const int64_t row = rowOf(button);
  const auto* group = base::safeAt(dataArray, static_cast<size_t>(row - 2));
  const json* channel = group ? base::safeAt(*group, static_cast<size_t>(button.tag - GuidanceCell::kFirstChannelTag))
                              : nullptr;
  if (!channel) return;
  const std::string channelID = modelfields::textField(*channel, "id");
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      device::address("channel!course", {{"user_id", device::userID()}, {"channel_id", channelID}}), "course.json",
      true, jsontype::kCourse, [weak, channelID](const std::optional<JsonList>& answer, Origin origin) {
        auto self = ui::lockAs<GuidanceViewController>(weak);
        if (!self) return;
        if (origin == Origin::Fresh) {
          Courses courses = jsonlist::all<std::shared_ptr<Course>>(*answer);
          // insertCourse runs before the channel rows are rewritten, because storedChannel reads
          // those rows joined with the course table.
          if (!courses.empty()) DataManager::sharedManager().insertCourse(courses, "", 0);
          std::vector<SqlStatement> statements;
          // The delete and the inserts go in one transaction. A fresh answer with no courses
          // leaves only the delete, which empties the channel.
          statements.emplace_back("delete from channel where channel_id = ?", std::vector<SqlValue>{channelID});
          for (const auto& course : courses)
            statements.emplace_back("insert into channel (channel_id, course_id, sn) values (?, ?, ?)",
                                    std::vector<SqlValue>{channelID, std::to_string(course->courseID), course->sn});
          SqliteManager::sharedManager().beginTransactionWithSqlArray(statements);
        } else {
          // The channel's stored courses show; nothing is written.
          ShowManager::sharedManager().showInfoAfterSpinner(DataManager::kNetworkFailedText);
        }
        // Both branches hand on what the database now holds, so the delegate gets the same sn
        // order whether the answer was fresh or not.
        self->list = storedChannel(channelID);
        if (auto* d = self->delegate.get()) d->reloadViewWith(self->list);
      });
}

Courses GuidanceViewController::storedChannel(const std::string& channelID) {
  Courses courses;
  // One row per channel entry, whatever copies of a course the catalogue holds.
  SqliteManager::sharedManager().executeQueryWithSql(
      {"select * from channel, course where channel.channel_id = ? and channel.course_id = course.id "
       "group by channel.id order by channel.sn",
       {channelID}},
      [&courses](const json& row) {
        // Null fields are cleaned before the Course is built, and logo is then taken from the
        // joined row's own "logo" field.
        const json clean = base::nonull(row);
        auto course = Course::initWithDictionary(clean, 0);
        course->logo = modelfields::textField(clean, "logo");
        courses.push_back(course);
      });
  return courses;
}

int64_t GuidanceViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  // No rows at all until a group has arrived, so the type and year rows wait too. With two groups
  // there are 4 rows.
  return dataArray.empty() ? 0 : static_cast<int64_t>(dataArray.size()) + 2;
}

std::shared_ptr<ui::TableViewCell> GuidanceViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
  if (indexPath.row == 0) return tableView.dequeueReusableCell(kTypeCell, indexPath);
  if (indexPath.row == 1) {
    auto cell = tableView.dequeueReusableCell(kTimeCell, indexPath);
    // Tag 1 shows the current year and tag 6 the year five before it, recomputed each time the row
    // is shown.
    const int year = std::atoi(UtilManager::getDateTime(2).c_str());
    for (int tag = 1; cell && tag <= kYears; ++tag)
      if (auto* b = dynamic_cast<ui::Button*>(cell->contentView().viewWithTag(tag)))
        b->setTitle(std::to_string(year - tag + 1));
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<GuidanceCell>(tableView.dequeueReusableCell(GuidanceCell::kIdentifier, indexPath));
  if (!cell) cell = std::make_shared<GuidanceCell>();
  const size_t group = static_cast<size_t>(indexPath.row - 2);
  cell->delegate = this;
  // Cells are reused, so the title is always reset, to empty when no title is held, and
  // setDataArray replaces the previous channel buttons.
  cell->titleLabel->setText(group < groupTitles_.size() ? groupTitles_[group] : "");
  if (const auto* channels = base::safeAt(dataArray, group)) cell->setDataArray(*channels);
  return cell;
}

double GuidanceViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row == 0) return kTypeRowHeight;
  if (indexPath.row == 1) return kTimeRowHeight;
  const auto* channels = base::safeAt(dataArray, static_cast<size_t>(indexPath.row - 2));
  // A channel row with no group behind it gets height 0.
  return channels ? GuidanceCell::rowHeight(*channels) : 0;
}
