/*
 * Writes a course's outline, as read from its manifest, into the scorm table, and later sets a
 * lesson's chosen file name. Every statement goes through BaseDao's update or transaction, with
 * each outside value bound to a "?" placeholder.
 */
#include "core/store/ScormDao.h"

#include "core/model/ImsmanifestXML.h"
#include "platform/base/AppContext.h"

ScormDao& ScormDao::sharedInstance() { return base::AppContext::current().single<ScormDao>(); }

// CREATE TABLE IF NOT EXISTS makes a repeated call succeed without touching existing rows; `full`
// is handed straight to update.
bool ScormDao::createTable(bool* full) {
  return update(SqlStatement(
      "CREATE TABLE IF NOT EXISTS scorm (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, course_id INTEGER, "
      "sco_id VARCHAR, course_sco_id VARCHAR, sco_name VARCHAR, sco_url VARCHAR, type VARCHAR, datetime VARCHAR, "
      "filename VARCHAR);"), full);
}

void ScormDao::insertScorm(const std::vector<std::shared_ptr<ImsmanifestXML>>& chapters,
                           const std::string& courseID) {
  static const char* const kInsert =
      "insert into scorm (course_id, sco_id, sco_name, sco_url, course_sco_id, type, datetime, filename) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  std::vector<SqlStatement> statements;
  // The delete is the first statement of the same transaction, so the course's old rows disappear
  // only together with the new inserts. An empty chapter list just empties the course.
  statements.emplace_back("delete from scorm where course_id = ?", std::vector<SqlValue>{courseID});
  for (const auto& chapter : chapters) {
    if (!chapter) continue;
    // Chapter rows carry type 1 and an empty course_sco_id, datetime and filename. The values
    // follow the column order written in kInsert, not the table's order.
    statements.emplace_back(kInsert, std::vector<SqlValue>{courseID, chapter->ID, chapter->title, chapter->resource,
                                                           "", 1, "", ""});
    for (const auto& lesson : chapter->cellList) {
      if (!lesson) continue;
      // A lesson read from the manifest has no datetime: it is stored as NULL.
      SqlValue datetime = lesson->datetime.empty() ? SqlValue() : SqlValue(lesson->datetime);
      // For course "42" and identifierref "7", course_sco_id is lessonKey("42", "7"), which the
      // header gives as "42_7". updateScormWithScoID later finds the row by this key.
      statements.emplace_back(
          kInsert, std::vector<SqlValue>{courseID, lesson->identifierref, lesson->title, lesson->resource,
                                         ImsmanifestXML::lessonKey(courseID, lesson->identifierref), 2,
                                         std::move(datetime), lesson->filename()});
    }
  }
  transaction(statements);
}

void ScormDao::updateScormWithScoID(const std::string& scoID, const std::string& fileName) {
  // A key that matches no row changes nothing and is not reported.
  update(SqlStatement("update scorm set filename = ? where course_sco_id = ?", {fileName, scoID}));
}
