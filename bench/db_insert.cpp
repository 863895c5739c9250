// Storing 10,000 courses through the direct database handle in one
// transaction, side by side with a peer in this process that inserts the
// same rows on the same schema with the SQLite C API as plainly as it can:
// one prepared statement, its values bound and stepped row by row, in one
// transaction (bench/SideBySide.h).
//
//   insert only (mode 1) into an empty table, against the peer's inserts:
//     goal within 1.3x;
//   the replacing write (mode 0: each course's row deleted by its id, then
//     inserted) over a table that already holds the 10,000 rows, as every
//     reload of a list does, against the peer doing the same: a second
//     prepared statement deletes each course's row by its id before the
//     insert, in the same transaction: goal within 2x.
//
// Each run starts from a copy of a database made by
// SqliteManager::createDatabase (the empty one, or the one holding the rows;
// both sides of a figure start from the same one), so both sides write the
// same tables; the copying is not timed.
//
// One run takes only some 20-40 ms, the commit's syncs included, so a single
// slow sync could decide a pair. Each side of a pair therefore does its work
// kRuns times, each time on a fresh copy, and the pair compares the sums.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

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
constexpr int kRuns = 10;  // runs summed per side of a pair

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

// The peer: the rows inserted through one prepared statement in one
// transaction; when `replacing`, each course's row is first deleted by its
// id through a second prepared statement, in the same transaction.
bool peerInsert(const std::string& path, const std::vector<std::shared_ptr<Course>>& courses, bool replacing) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* insert = nullptr;
  bool ok = sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "insert into course (id,course_no,category_id,course_name,course_introduction,logo,"
                               "course_type,courseware_type,lecturer,lecturer_avatar,lecturer_introduction,"
                               "elective_count,comment_score,comment_count,period,credit,is_test,create_time,deleted,"
                               "definition) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                               -1, &insert, nullptr) == SQLITE_OK;
  sqlite3_stmt* remove = nullptr;
  if (ok && replacing) ok = sqlite3_prepare_v2(db, "delete from course where id = ?", -1, &remove, nullptr) == SQLITE_OK;
  auto text = [&](int column, const std::string& value) {
    sqlite3_bind_text(insert, column, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  };
  for (size_t i = 0; ok && i < courses.size(); ++i) {
    const Course& k = *courses[i];
    if (replacing) {
      sqlite3_bind_int64(remove, 1, k.courseID);
      ok = sqlite3_step(remove) == SQLITE_DONE && sqlite3_reset(remove) == SQLITE_OK;
      if (!ok) break;
    }
    sqlite3_bind_int64(insert, 1, k.courseID);
    text(2, k.courseNO);
    sqlite3_bind_int64(insert, 3, k.categoryID.intValue());
    text(4, k.courseName);
    text(5, k.courseIntroduction);
    text(6, k.logo);
    sqlite3_bind_int64(insert, 7, k.courseType);
    sqlite3_bind_int64(insert, 8, k.coursewareType);
    text(9, k.lecturer);
    text(10, k.avatar);
    text(11, k.lecturerIntroduction);
    sqlite3_bind_int64(insert, 12, k.elective);
    sqlite3_bind_int64(insert, 13, k.score);
    sqlite3_bind_int64(insert, 14, k.commentCount);
    sqlite3_bind_int64(insert, 15, k.period);
    sqlite3_bind_int64(insert, 16, k.credit);
    sqlite3_bind_int64(insert, 17, k.isTest);
    text(18, k.createTime);
    sqlite3_bind_int64(insert, 19, k.deleted);
    sqlite3_bind_int64(insert, 20, k.definition);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(remove);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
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
  if (rowCount(full) != kCourses) {
    std::fprintf(stderr, "cannot prepare the databases\n");
    base::files::removeAll(*folder);
    return 1;
  }

  // Each run starts from a fresh copy (not timed) and checks what it wrote
  // (not timed); a side answers the sum of its kRuns runs.
  auto fresh = [&](const std::string& from) {
    base::files::removeAll(work);
    return base::files::copyFile(from, work);
  };
  auto summed = [&](const std::string& from, const std::function<bool()>& write) {
    double total = 0;
    for (int run = 0; run < kRuns; ++run) {
      if (!fresh(from)) return -1.0;
      const double s = seconds(write);
      if (s < 0 || rowCount(work) != kCourses) return -1.0;
      total += s;
    }
    return total;
  };
  auto client = [&](const std::string& from, int32_t mode) {
    return Side{"client", [&, from, mode] {
                  return summed(from, [&] {
                    DBAccress(work).insertCourse(courses, "", mode);
                    return true;
                  });
                }};
  };
  auto peer = [&](const std::string& from, bool replacing) {
    return Side{"C API", [&, from, replacing] {
                  return summed(from, [&] { return peerInsert(work, courses, replacing); });
                }};
  };

  const std::string runs = "; each side " + std::to_string(kRuns) + " runs on fresh copies, summed";
  bool ok = compare("10,000 courses inserted, vs the SQLite C API inserting them (prepared, one transaction)" + runs,
                    Ratio::Time, atMost(1.3), client(empty, 1), peer(empty, false));
  ok = compare("10,000 courses replacing their rows (each deleted by id, then inserted), vs the SQLite C API "
               "doing the same (prepared, one transaction)" + runs,
               Ratio::Time, atMost(2.0), client(full, 0), peer(full, true)) &&
       ok;
  base::files::removeAll(*folder);
  return ok ? 0 : 1;
}
