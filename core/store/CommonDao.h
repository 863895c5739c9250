#pragma once
// The queries that read or write several tables at once: a course's chapter
// tree with each lesson's download state, the study rows due for upload, the
// unfinished downloads the download queue resumes, the courses of an
// assignment, the replacement of all the user's enrolments with their
// assignment and class links, and the enrolments of one course.
//
// Joined rows reach the models as dictionaries keyed by the bare column name
// (the later table wins a clash, a NULL of a left join included) with every
// null turned into the empty text.
//
// THREADS: any thread; each operation is one unit (selectScormStudyLearn-
// TimesNotZero two, insertUserCourseJoinAssignAndClass one transaction) on
// the database queue. Without a database every query answers nothing.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/store/BaseDao.h"
#include "core/store/SqlStatement.h"

class Course;
class ImsmanifestXML;

class CommonDao : public BaseDao {
 public:
  static CommonDao& sharedInstance();

  // The course's chapters, each holding its lessons with their download
  // status and progress (0 without a download row). A lesson row before any
  // chapter row is dropped.
  std::vector<std::shared_ptr<ImsmanifestXML>> selectScormWithCourseID(const std::string& courseID);

  // First removes the study rows of enrolments that no longer exist and hold
  // nothing unsent (learn_times and session_time both 0), then answers every
  // study row with visits (learn_times > 0) once, joined with its lesson
  // (one of them when the lesson is stored twice), nulls as empty texts.
  // Rows of an enrolment without an id ("-1" or "") are not answered: no
  // record may carry them.
  std::vector<nlohmann::json> selectScormStudyLearnTimesNotZero();

  // Appends to DataManager::downloadCourseList a job for every lesson whose
  // download is neither finished (4) nor paused or failed (6), unless the
  // list already holds a job of that lesson key. A lesson whose download
  // failed in this run (DataManager::downloadFailure) gets no job; nor does
  // one whose course number, folder or file name is not a safe path name,
  // and its row is set to 6 (logged once, not loaded again).
  void selectScormAndDownloadCourse();

  // The courses of an assignment (kind 0), by course number.
  std::vector<std::shared_ptr<Course>> selectAssignCourseJoinCourseWithAssignID(const std::string& assignID);

  // Replaces all the user's enrolments (and the assignment links of kind 1
  // and the class links) by the list, in one transaction rolled back at the
  // first failing statement.
  void insertUserCourseJoinAssignAndClass(const std::vector<std::shared_ptr<Course>>& courses);
  // The same, and in the same transaction the catalogue rows of the courses
  // (replaced by id, as DataManager::insertCourse does): a reload of all the
  // enrolments flushes the file once, not twice. False when it was rolled
  // back (nothing changed).
  bool storeAllEnrolments(const std::vector<std::shared_ptr<Course>>& courses);

  // The insert of one "user_course" row for the course with that kind,
  // `progress` written with three decimals; every value bound.
  static SqlStatement userCourseInsert(const Course& course, int32_t kind, double progress);

  // The enrolments of one course, one per enrolment row and link.
  std::vector<std::shared_ptr<Course>> selectUserCourseJoinAssignAndClassWithCourseID(const std::string& courseID);
};
