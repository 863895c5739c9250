#include "courses/CourseManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

#include "core/model/Course.h"
#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/Enrolments.h"
#include "core/store/AssignDao.h"
#include "core/store/CommonDao.h"
#include "core/store/DBAccress.h"
#include "core/store/DatabaseQueue.h"
#include "core/store/SqliteManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Value.h"
#include "platform/ui/Bundle.h"

namespace {

using json = nlohmann::json;
using Origin = DataManager::AnswerOrigin;
using Courses = CourseManager::Courses;
using Completion = CourseManager::ListBlock;
// What the member is told of a list that came (or had nothing to fetch): nothing.
const std::string kNothingSaid;

Courses coursesOf(const JsonList& list) { return jsonlist::all<std::shared_ptr<Course>>(list); }

// Rows of an enrolment query as courses (parse type 3, the row's logo);
// nullopt when the query failed: a list that could not be read is no
// empty one.
std::optional<Courses> enrolmentRows(const SqlStatement& statement) {
  Courses courses;
  if (!SqliteManager::sharedManager().executeQueryWithSql(statement, [&courses](const json& row) {
        const json clean = base::nonull(row);
        auto course = Course::initWithDictionary(clean, 3);
        course->logo = modelfields::textField(clean, "logo");
        courses.push_back(course);
      }))
    return std::nullopt;
  return courses;
}

// The enrolment rows with what the member is told: `said`, or why they
// could not be read.
void completeWithRows(const Completion& completion, const std::optional<Courses>& rows, const std::string& said) {
  completion(rows, rows ? said : DataManager::kLocalListUnreadText);
}

// A LIKE pattern piece that matches the text itself ("\" escapes).
std::string likeLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Writes a fresh answer's catalogue rows on the database queue without
// waiting for them (a long list takes long to write: the main loop goes on
// meanwhile), then runs `then` on the main loop. Every database call made
// after this one comes after the write, as it would have after a write made
// at once. Without a database nothing is written and `then` runs at once.
void writeLater(std::function<void(SqliteConnection& db)> write, std::function<void()> then) {
  auto queue = SqliteManager::sharedManager().queue();
  if (!queue || !queue->inDatabaseLater([write = std::move(write), then](SqliteConnection& db) mutable {
        write(db);
        dispatch::main(std::move(then));
      }))
    then();
}

// The lists whose answer is the result and whose courses become catalogue
// rows (replaced by id).
void loadCatalogue(const std::string& url, const std::string& file, Completion completion) {
  DataManager::sharedManager().parseJsonData(
      url, file, true, jsontype::kCourse,
      [completion](const std::optional<JsonList>& list, Origin origin, const std::string& said) {
        if (!list) {
          completion(std::nullopt, said);
          return;
        }
        auto courses = std::make_shared<const Courses>(coursesOf(*list));
        if (origin != Origin::Fresh || courses->empty()) {
          completion(*courses, kNothingSaid);
          return;
        }
        CourseManager::storeCatalogue(courses, [completion, courses] { completion(*courses, kNothingSaid); });
      });
}

// A subject's courses: a fresh answer replaces the subject's catalogue rows
// (an empty one empties them); only a delete that went through is followed
// by the inserts.
void loadSubject(const std::string& subjectID, Completion completion) {
  const std::string url = device::address("course!list", {{"user_id", device::userID()}, {"subject_id", subjectID}});
  DataManager::sharedManager().parseJsonData(
      url, "course_" + subjectID + ".json", true, jsontype::kCourse,
      [subjectID, completion](const std::optional<JsonList>& list, Origin origin, const std::string& said) {
        if (!list) {
          completion(std::nullopt, said);
          return;
        }
        auto courses = std::make_shared<const Courses>(coursesOf(*list));
        if (origin != Origin::Fresh) {
          completion(*courses, kNothingSaid);
          return;
        }
        writeLater(
            [subjectID, courses](SqliteConnection& db) {
              if (db.execute(CourseManager::subjectDelete(subjectID)) && !courses->empty())
                DBAccress::insertCourse(db, *courses, 1);
            },
            [completion, courses] { completion(*courses, kNothingSaid); });
      });
}

// The kind's enrolments replaced by the answer's, in one transaction; then
// the catalogue rows of the answer's courses.
void refreshEnrolments(int32_t kind, const Courses& courses, bool withAssignLinks) {
  if (withAssignLinks) AssignDao::sharedInstance().insertAssignCourse(courses, 1);
  std::vector<SqlStatement> statements;
  statements.emplace_back("delete from user_course where user_course_type = ?", std::vector<SqlValue>{kind});
  for (const auto& course : courses)
    statements.push_back(CommonDao::userCourseInsert(*course, kind, std::min(course->progress, 1.0f)));
  SqliteManager::sharedManager().beginTransactionWithSqlArray(statements);
  if (!courses.empty()) DataManager::sharedManager().insertCourse(courses, "", 0);
}

// The user's enrolments of the kind ("user_course.do"); a fresh answer
// refreshes them, unless an elect or unelect was stored since the request
// went out: then it asks again (enrolments::changedSince). `then` runs
// after, with what the member is told when no answer came and none was
// stored (the database's rows may still show).
void loadEnrolments(int32_t kind, bool withAssignLinks, std::function<void(const std::string& said)> then) {
  const bool compulsory = kind == CourseManager::kCompulsory;
  const std::string url =
      device::address("user_course", {{"user_id", device::userID()}, {"course_type", compulsory ? "0" : "1"}});
  const enrolments::Mark sent = enrolments::mark();
  DataManager::sharedManager().parseJsonData(
      url, compulsory ? "user_course_compulsory.json" : "user_course_elective.json", true, jsontype::kUserCourse,
      [kind, withAssignLinks, then, sent](const std::optional<JsonList>& list, Origin origin,
                                          const std::string& said) {
        if (list && origin == Origin::Fresh) {
          if (enrolments::changedSince(sent)) {
            loadEnrolments(kind, withAssignLinks, then);
            return;
          }
          refreshEnrolments(kind, coursesOf(*list), withAssignLinks);
        }
        then(said);
      });
}

// The assignments' offered courses ("course!assign"): a fresh answer
// replaces the offers, unless an elect or unelect was stored since the
// request went out (an assigned elect would be offered again): then it
// asks again, as the enrolment lists do.
void loadAssignments(Completion completion) {
  const enrolments::Mark sent = enrolments::mark();
  DataManager::sharedManager().parseJsonData(
      device::address("course!assign", {{"user_id", device::userID()}}), "user_course_no_select.json", true,
      jsontype::kCourse,
      [completion, sent](const std::optional<JsonList>& list, Origin origin, const std::string& said) {
        if (list && origin == Origin::Fresh) {
          if (enrolments::changedSince(sent)) {
            loadAssignments(completion);
            return;
          }
          Courses courses = coursesOf(*list);
          AssignDao::sharedInstance().insertAssignCourse(courses, 0);
          if (!courses.empty()) DataManager::sharedManager().insertCourse(courses, "", 0);
        }
        completion(std::nullopt, said);
      });
}

}  // namespace

std::shared_ptr<CourseManager> CourseManager::sharedManager() {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  return std::make_shared<CourseManager>();
}

std::optional<std::string> CourseManager::loadTitle(int64_t type) {
  const char* key = nullptr;
  switch (type) {
    case 0: key = "New"; break;
    case 1: key = "Hot"; break;
    case 2: key = "Best"; break;
    case 3: key = "CourseList"; break;
    case 6: key = "FinishedCourse"; break;
    case 8: key = "Compulsory"; break;
    case 9: key = "Elective"; break;
    default: return std::nullopt;
  }
  return ui::Bundle::main().localizedString(key);
}

bool CourseManager::isExecutingDelete(int64_t type) { return type == 9; }

void CourseManager::loadData(int64_t type, const std::string& sourceID, CompletionBlock completion) {
  loadData(type, sourceID, [completion](const std::optional<Courses>& list, const std::string&) {
    if (completion) completion(list);
  });
}

void CourseManager::loadData(int64_t type, const std::string& sourceID, ListBlock completion) {
  if (!completion) completion = [](const std::optional<Courses>&, const std::string&) {};
  const std::string user = device::userID();
  switch (type) {
    case 1:
      loadCatalogue(device::address("channel!hot", {{"user_id", user}}), "course_channel_4.json", completion);
      break;
    case 2:
      loadCatalogue(device::address("channel!course", {{"user_id", user}, {"channel_id", "3"}}),
                    "course_channel_3.json", completion);
      break;
    case 3:
    case 4:
    case 5: {
      // A subject is named by a number id, asked for by its digits.
      const std::string subject = modelfields::numberIDText(nlohmann::json(sourceID));
      if (subject.empty()) {
        completion(std::nullopt, kNothingSaid);
        break;
      }
      loadSubject(subject, completion);
      break;
    }
    case 6: {
      // The year is the one the load started in, whenever the answers come.
      const std::string year = UtilManager::getDateTime(2);
      loadEnrolments(kElective, false, [year, completion](const std::string& elective) {
        loadEnrolments(kCompulsory, false, [year, completion, elective](const std::string& compulsory) {
          completeWithRows(completion, finishedCourses(year), elective.empty() ? compulsory : elective);
        });
      });
      break;
    }
    case 7:
      loadAssignments(completion);
      break;
    case 8:
      loadEnrolments(kCompulsory, true,
                     [completion](const std::string& said) {
                       completeWithRows(completion, uncompletedCourses(kCompulsory), said);
                     });
      break;
    case 9:
      loadEnrolments(kElective, false,
                     [completion](const std::string& said) {
                       completeWithRows(completion, uncompletedCourses(kElective), said);
                     });
      break;
    case 11:
      // A teacher is named by the server's text.
      if (!modelfields::isTextID(sourceID)) {
        completion(std::nullopt, kNothingSaid);
        break;
      }
      loadCatalogue(device::address("teacher!course", {{"teacher_id", sourceID}, {"user_id", user}}),
                    "teacher_" + device::fileNamePart(sourceID) + ".json", completion);
      break;
    default:
      break;
  }
}

std::optional<CourseManager::Courses> CourseManager::finishedCourses(const std::string& year) {
  return enrolmentRows({"select * from user_course, course where user_course.course_id = course.id and "
                        "user_course.complete_year = ? and user_course.status = 1 and "
                        "user_course.user_course_type <> 3 group by user_course.id order by course.course_no",
                        {year}});
}

std::optional<CourseManager::Courses> CourseManager::uncompletedCourses(int32_t kind) {
  return enrolmentRows({"select * from user_course, course where user_course.course_id = course.id and "
                        "user_course.user_course_type = ? and user_course.status = 0 "
                        "group by user_course.id order by user_course.elective_time desc",
                        {kind}});
}

void CourseManager::storeCatalogue(std::shared_ptr<const Courses> courses, std::function<void()> then) {
  writeLater([courses](SqliteConnection& db) { DBAccress::insertCourse(db, *courses, 0); }, std::move(then));
}

SqlStatement CourseManager::subjectDelete(const std::string& subjectID) {
  const std::string item = likeLiteral(subjectID);
  return {"delete from course where category_id = ? or category_id like ? escape '\\' or "
          "category_id like ? escape '\\' or category_id like ? escape '\\'",
          {subjectID, item + ",%", "%," + item, "%," + item + ",%"}};
}
