#pragma once
// The course list loader: turns a list type (the integer every opener of the
// course list screen sets) into a list of courses. For each list type it
// knows the request, the name of its cached answer, what the answer rewrites
// in the user's database and whether the result is the answer itself or a
// query of the database made after the rewrite.
//
//   CourseManager::sharedManager()->loadData(3, "12", [](const std::optional<CourseManager::Courses>& list) {
//     ...  // main thread, once
//   });
//
//   type  request                     cached answer                 result
//   1     channel!hot                 course_channel_4.json         the answer's courses
//   2     channel!course (channel 3)  course_channel_3.json         the answer's courses
//   3-5   course!list (subject)       course_<subject>.json         the answer's courses
//   6     user_course (1, then 0)     user_course_elective.json,    courses completed this year
//                                     user_course_compulsory.json   (database)
//   7     course!assign               user_course_no_select.json    nothing (the links are stored)
//   8     user_course (0)             user_course_compulsory.json   compulsory, not completed (database)
//   9     user_course (1)             user_course_elective.json     elective, not completed (database)
//   11    teacher!course (teacher)    teacher_<teacher>.json        the answer's courses
//
// Stored rows change only on a fresh answer (the answer to this very
// request): then catalogue rows are replaced by id (written on the database
// queue while the main loop goes on: a list may hold fifty thousand
// courses; the completion runs once they are written), a subject's rows are
// replaced, assignment links and a kind's enrolments are rewritten (each in
// one transaction). An enrolment answer whose request went out before an
// elect or unelect stored since rewrites nothing: the kind is asked for
// again (core/net/Enrolments.h). A failed request, a refused answer or the answer stored
// by an earlier request deletes and rewrites nothing: the enrolment lists
// then show what the database holds, the other lists the stored answer (or
// nothing; with neither an answer nor a stored one, a ListBlock hears why). Enrolment rows must never be emptied by a failure: the study
// upload drops the study rows of enrolments that are missing.
//
// A source id (subject or teacher) that is not a run of decimal digits makes
// no request and names no file; the completion gets nothing.
//
// The loader keeps no state and may go away once loadData returns. Main
// thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SqlStatement;
class Course;

class CourseManager {
 public:
  using Courses = std::vector<std::shared_ptr<Course>>;
  using CompletionBlock = std::function<void(const std::optional<Courses>& list)>;
  // The same with what the member is told when the list's answer did not
  // come and none was stored (DataManager's `said`, for sayNoList; "" when
  // an answer came or was stored, or nothing was asked). The list of an
  // enrolment kind (6, 8, 9) is the database's rows even then: a screen
  // says it only when it has nothing to show.
  using ListBlock = std::function<void(const std::optional<Courses>& list, const std::string& said)>;

  // Enrolment kinds of "user_course"."user_course_type".
  static constexpr int32_t kCompulsory = 0;
  static constexpr int32_t kElective = 1;
  static constexpr int32_t kClassCourse = 3;

  // A new loader on every call (there is no shared one).
  static std::shared_ptr<CourseManager> sharedManager();

  // The list type's default title (a localized text, "" when the key has
  // none): 0 "New", 1 "Hot", 2 "Best", 3 "CourseList", 6 "FinishedCourse",
  // 8 "Compulsory", 9 "Elective"; nothing for the other types.
  static std::optional<std::string> loadTitle(int64_t type);
  // Rows of the list type may be swiped away (unelected): 9 only.
  static bool isExecutingDelete(int64_t type);

  // Loads the list type; `sourceID` is the subject (3 to 5) or the teacher
  // (11). The completion runs once, on the main thread, after the local
  // writes: when the answer arrives, or at once offline. List types other
  // than 1 to 9 and 11 do nothing and never call it.
  void loadData(int64_t type, const std::string& sourceID, CompletionBlock completion);
  void loadData(int64_t type, const std::string& sourceID, ListBlock completion);

  // The user's courses completed in the year ("yyyy"), training-class
  // courses left out, by course number (each a parse-type-3 course with the
  // row's logo); nullopt when they cannot be read (the lists then say
  // DataManager::kLocalListUnreadText).
  static std::optional<Courses> finishedCourses(const std::string& year);
  // The enrolments of the kind not yet completed, newest elected first
  // (nullopt when they cannot be read).
  static std::optional<Courses> uncompletedCourses(int32_t kind);

  // Replaces the catalogue rows of the courses by id (a fresh answer's), on
  // the database queue without waiting for it, then runs `then` on the main
  // loop: every database call made after this one finds the rows written.
  static void storeCatalogue(std::shared_ptr<const Courses> courses, std::function<void()> then);

  // The delete of every catalogue row filed under the subject: its
  // comma-separated "category_id" holds the id as a whole item.
  static SqlStatement subjectDelete(const std::string& subjectID);
};
