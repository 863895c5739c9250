// Storing 10,000 courses through the direct database handle in one
// transaction, against the sqlite3 command line running the same inserts in
// one transaction on the same schema. bench/db_bench.sh runs both and prints
// the time ratio.
//
//   BM_DirectHandleInsert/0   mode 0: delete each course's row, then insert
//   BM_DirectHandleInsert/1   mode 1: insert only
//   BM_SqliteCliInsert/0|1    the equivalent SQL script through `sqlite3`
//
// Each iteration starts from a copy of an empty database made by
// SqliteManager::createDatabase, so both sides write the same twelve tables.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Course.h"
#include "core/store/DBAccress.h"
#include "core/store/SqliteManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"

namespace {

constexpr int kCourses = 10000;

struct Fixture {
  std::string folder;
  std::string templatePath;
  std::string workPath;
  std::vector<std::shared_ptr<Course>> courses;
  std::string scripts[2];  // by mode
};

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

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

// The SQL the command line runs: the same statements with literal values.
std::string scriptFor(const std::vector<std::shared_ptr<Course>>& courses, int mode) {
  std::string sql = "BEGIN EXCLUSIVE TRANSACTION;\n";
  for (const auto& k : courses) {
    const std::string id = std::to_string(k->courseID);
    if (mode == 0) sql += "delete from course where id = " + id + " ;\n";
    sql += "insert into course (id,course_no,category_id,course_name,course_introduction,logo,course_type,"
           "courseware_type,lecturer,lecturer_avatar,lecturer_introduction,elective_count,comment_score,"
           "comment_count,period,credit,is_test,create_time,deleted,definition) VALUES (" +
           id + "," + quoted(k->courseNO) + "," + k->categoryID.description() + "," + quoted(k->courseName) + "," +
           quoted(k->courseIntroduction) + "," + quoted(k->logo) + "," + std::to_string(k->courseType) + "," +
           std::to_string(k->coursewareType) + "," + quoted(k->lecturer) + "," + quoted(k->avatar) + "," +
           quoted(k->lecturerIntroduction) + "," + std::to_string(k->elective) + "," + std::to_string(k->score) +
           "," + std::to_string(k->commentCount) + "," + std::to_string(k->period) + "," +
           std::to_string(k->credit) + "," + std::to_string(k->isTest) + "," + quoted(k->createTime) + "," +
           std::to_string(k->deleted) + "," + std::to_string(k->definition) + ");\n";
  }
  return sql + "COMMIT;\n";
}

Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    fx->folder = *base::files::makeTempDirectory("/tmp", "db-bench");
    fx->templatePath = fx->folder + "/template.sqlite";
    fx->workPath = fx->folder + "/work.sqlite";
    {
      base::AppContext::Options o;
      o.home = fx->folder + "/home";
      base::AppContext context(std::move(o));
      SqliteManager::sharedManager().createDatabase(fx->templatePath);
    }  // the context closes the runner's connection
    for (int i = 0; i < kCourses; ++i) fx->courses.push_back(makeCourse(i));
    for (int mode = 0; mode < 2; ++mode) {
      fx->scripts[mode] = fx->folder + "/insert-mode" + std::to_string(mode) + ".sql";
      base::files::writeFileAtomically(fx->scripts[mode], scriptFor(fx->courses, mode));
    }
    std::atexit([] { base::files::removeAll(fixture().folder); });
    return fx;
  }();
  return *f;
}

void freshCopy(Fixture& f) {
  base::files::removeAll(f.workPath);
  base::files::copyFile(f.templatePath, f.workPath);
}

void BM_DirectHandleInsert(benchmark::State& state) {
  Fixture& f = fixture();
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(f);
    state.ResumeTiming();
    DBAccress(f.workPath).insertCourse(f.courses, "", mode);
  }
  state.SetItemsProcessed(state.iterations() * kCourses);
}

void BM_SqliteCliInsert(benchmark::State& state) {
  Fixture& f = fixture();
  const int mode = static_cast<int>(state.range(0));
  const std::string command = "sqlite3 -batch '" + f.workPath + "' < '" + f.scripts[mode] + "'";
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(f);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  }
  state.SetItemsProcessed(state.iterations() * kCourses);
}

BENCHMARK(BM_DirectHandleInsert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCliInsert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
