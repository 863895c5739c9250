// Storing 10,000 courses through the direct database handle in one
// transaction, side by side with the sqlite3 command line inserting the same
// rows in one transaction on the same schema (bench/SideBySide.h).
//
//   insert only (mode 1) into an empty table, against the command line's
//     inserts: goal within 2x;
//   the replacing write (mode 0: each course's row deleted, then inserted)
//     over a table that already holds the 10,000 rows, as every reload of a
//     list does, against the same command-line inserts: goal within 1.5x.
//
// Each run starts from a copy of a database made by
// SqliteManager::createDatabase (the empty one, or the one holding the rows),
// so both sides write the same tables; the copying is not timed.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
#include "core/store/SqliteConnection.h"
#include "core/model/Course.h"
#include "core/store/DBAccress.h"
#include "core/store/SqliteManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"

namespace {

constexpr int kCourses = 10000;

std::shared_ptr<Course> makeCourse(int i) {
  auto c = std::make_shared<Course>();
  c->courseID = i + 1;
  c->courseNO = "C" + std::to_string(100000 + i);
  c->categoryID = ModelValue::integer(i % 17);
  c->courseName = "公务员能力建设第" + std::to_string(i) + "讲 It's \"live\"";
  c->courseIntroduction = "本课程介绍依法行政与公共服务的基本要求，适合各级公务员学习。" + std::to_string(i);
  c->logo = "/upload/logo/" + std::to_string(i) + ".png";
  c->courseType = i % 3;
  c->coursewareType = 1 + i % 5;
  c->lecturer = "王老师";
  c->avatar = "/upload/avatar/" + std::to_string(i % 50) + ".png";
  c->lecturerIntroduction = "国家行政学院教授";
  c->elective = i * 3;
  c->score = i % 6;
  c->commentCount = i % 40;
  c->period = 30 + i % 60;
  c->credit = 1 + i % 3;
  c->isTest = i % 2;
  c->createTime = "2024-05-01 10:00:00";
  c->deleted = 0;
  c->definition = i % 2;
  return c;
}

std::string sqlText(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

// The command line's side: the same rows as literal inserts in one transaction.
std::string insertScript(const std::vector<std::shared_ptr<Course>>& courses) {
  std::string sql = "BEGIN EXCLUSIVE TRANSACTION;\n";
  for (const auto& k : courses) {
    sql += "insert into course (id,course_no,category_id,course_name,course_introduction,logo,course_type,"
           "courseware_type,lecturer,lecturer_avatar,lecturer_introduction,elective_count,comment_score,"
           "comment_count,period,credit,is_test,create_time,deleted,definition) VALUES (" +
           std::to_string(k->courseID) + "," + sqlText(k->courseNO) + "," + k->categoryID.description() + "," +
           sqlText(k->courseName) + "," + sqlText(k->courseIntroduction) + "," + sqlText(k->logo) + "," +
           std::to_string(k->courseType) + "," + std::to_string(k->coursewareType) + "," + sqlText(k->lecturer) +
           "," + sqlText(k->avatar) + "," + sqlText(k->lecturerIntroduction) + "," + std::to_string(k->elective) +
           "," + std::to_string(k->score) + "," + std::to_string(k->commentCount) + "," +
           std::to_string(k->period) + "," + std::to_string(k->credit) + "," + std::to_string(k->isTest) + "," +
           sqlText(k->createTime) + "," + std::to_string(k->deleted) + "," + std::to_string(k->definition) + ");\n";
  }
  return sql + "COMMIT;\n";
}

int64_t rowCount(const std::string& path) {
  int64_t n = -1;
  SqliteConnection db(path);
  if (db.open()) db.query(SqlStatement("select count(*) as n from course"), [&](const nlohmann::json& row) {
    n = row.begin()->get<int64_t>();
  });
  return n;
}

}  // namespace

int main() {
  using namespace benchsupport;
  auto folder = base::files::makeTempDirectory(tempRoot(), "orvane-bench-db-");
  if (!folder) return 1;
  const std::string empty = *folder + "/empty.sqlite";
  const std::string full = *folder + "/full.sqlite";
  const std::string work = *folder + "/work.sqlite";
  const std::string script = *folder + "/insert.sql";
  {
    base::AppContext::Options o;
    o.home = *folder + "/home";
    base::AppContext context(std::move(o));
    SqliteManager::sharedManager().createDatabase(empty);
  }  // the context closes the runner's connection
  std::vector<std::shared_ptr<Course>> courses;
  for (int i = 0; i < kCourses; ++i) courses.push_back(makeCourse(i));
  base::files::copyFile(empty, full);
  DBAccress(full).insertCourse(courses, "", 1);
  if (rowCount(full) != kCourses || !base::files::writeFileAtomically(script, insertScript(courses))) {
    std::fprintf(stderr, "cannot prepare the databases\n");
    base::files::removeAll(*folder);
    return 1;
  }

  // Each side starts from a fresh copy (not timed) and checks what it wrote.
  auto fresh = [&](const std::string& from) {
    base::files::removeAll(work);
    return base::files::copyFile(from, work);
  };
  auto client = [&](const std::string& from, int32_t mode) {
    return Side{"client", [&, from, mode] {
                  if (!fresh(from)) return -1.0;
                  const double s = seconds([&] {
                    DBAccress(work).insertCourse(courses, "", mode);
                    return true;
                  });
                  return rowCount(work) == kCourses ? s : -1.0;
                }};
  };
  const Side cli{"sqlite3", [&] {
                   if (!fresh(empty)) return -1.0;
                   const double s = seconds(
                       [&] { return runProcess({"sqlite3", "-batch", work, ".read '" + script + "'"}) == 0; });
                   return rowCount(work) == kCourses ? s : -1.0;
                 }};

  bool ok = compare("10,000 courses inserted, vs sqlite3 inserting", Ratio::Time,
                    atMost(2.0), client(empty, 1), cli);
  ok = compare("10,000 courses replacing their rows, vs sqlite3 inserting",
               Ratio::Time, atMost(1.5), client(full, 0), cli) &&
       ok;
  base::files::removeAll(*folder);
  return ok ? 0 : 1;
}
