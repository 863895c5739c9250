// The course list loader by list type against the sample server and the
// user's database: what a fresh answer rewrites, and that a failure, a
// refused answer or the answer stored by an earlier request rewrites and
// deletes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/Course.h"
#include "core/util/UtilManager.h"
#include "courses/CourseManager.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/ui/Bundle.h"
#include "tests/core/HubTestSupport.h"

namespace {

using json = nlohmann::json;
using Courses = CourseManager::Courses;

class CourseManagerTest : public hubtest::HubTest {
 protected:
  // Runs the loader to its completion (which must come exactly once).
  std::optional<Courses> load(int64_t type, const std::string& source = "") {
    // The completion is counted rather than just awaited, so a loader that answers twice, or
    // never, fails here instead of leaving a stale result.
    int calls = 0;
    std::optional<Courses> result;
    CourseManager::sharedManager()->loadData(type, source, [&](const std::optional<Courses>& list) {
      ++calls;
      result = list;
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    // The loop runs for another tenth of a second after the first completion, giving a second one
    // time to arrive before the count is checked.
    app().loop().runFor(0.1);
    EXPECT_EQ(calls, 1);
    return result;
  }
  // A missing list and an empty one both give an empty vector here, so tests that must tell them
  // apart check the optional itself.
  static std::vector<int32_t> ids(const std::optional<Courses>& list) {
    std::vector<int32_t> out;
    if (list)
      for (const auto& c : *list) out.push_back(c->courseID);
    return out;
  }
  std::vector<json> query(const SqlStatement& statement) {
    std::vector<json> out;
    SqliteManager::sharedManager().executeQueryWithSql(statement, [&](const json& row) { out.push_back(row); });
    return out;
  }
  // "course_id:progress" of the kind's enrolment rows, by course.
  std::vector<std::string> enrolments(int kind) {
    std::vector<std::string> out;
    for (const json& row : query({"select course_id, progress from user_course where user_course_type = ? "
                                  "order by course_id, user_course_id",
                                  {kind}}))
      out.push_back(std::to_string(row["course_id"].get<int>()) + ":" +
                    base::strings::format("%.3f", row["progress"].get<double>()));
    return out;
  }
  void answerWith(const std::string& action, const json& answer) {
    server().handle(action, [answer](const sample::RecordedRequest&) { return sample::jsonValueResponse(answer); });
  }
  // The day of elective_time is id % 28 + 1, so id 71 gives the 16th and 72 the 17th; the order
  // holds only while the ids stay within one run of 28.
  static json enrolment(int id, int course, double progress, int status = 0, const std::string& year = "") {
    // A higher id was elected later.
    return {{"id", id},
            {"course_id", course},
            {"course_no", std::to_string(course)},
            {"course_name", "课程" + std::to_string(course)},
            {"status", status},
            {"progress", progress},
            {"complete_year", year},
            {"elective_time", base::strings::format("2025-01-%02d 08:00:00", id % 28 + 1)}};
  }
  // ok stays false unless executeUpdateWithSql reports success through its callback before it
  // returns.
  bool exec(const SqlStatement& statement) {
    bool ok = false;
    SqliteManager::sharedManager().executeUpdateWithSql(statement, [&](bool done) { ok = done; });
    return ok;
  }
};

TEST_F(CourseManagerTest, TitlesSwipesAndTypesTheLoaderDoesNotServe) {
  // Despite its name, sharedManager is expected to hand out a different object on each call.
  EXPECT_NE(CourseManager::sharedManager(), CourseManager::sharedManager());
  for (int64_t type : {1, 3, 8}) EXPECT_TRUE(CourseManager::loadTitle(type)) << type;
  EXPECT_EQ(*CourseManager::loadTitle(0), ui::Bundle::main().localizedString("New"));
  EXPECT_FALSE(ui::Bundle::main().localizedString("Elective").empty());
  for (int64_t type : {4, 5, 7, 10, 11, -1}) EXPECT_FALSE(CourseManager::loadTitle(type)) << type;
  // Of types 0 to 11, only type 9 counts as executing a delete.
  for (int64_t type = 0; type <= 11; ++type) EXPECT_EQ(CourseManager::isExecutingDelete(type), type == 9) << type;

  bool called = false;
  // Type 0 has a title but, like 10, -3 and 12, gets no load: the completion never runs and no
  // request reaches the server.
  for (int64_t type : {0, 10, -3, 12}) {
    CourseManager::sharedManager()->loadData(type, "12", [&](const std::optional<Courses>&) { called = true; });
  }
  app().loop().runFor(1.0);
  EXPECT_FALSE(called);
  EXPECT_TRUE(server().requests().empty());
}

// A subject is named by a number ("12", "12.0" alike, asked for as "12"):
// any other id makes no request and no file. A teacher is named by the server's text: any text but the empty one
// is asked for as one value, and its answer is kept in one file of the json
// folder named by it.
TEST_F(CourseManagerTest, ASubjectIdMustBeANumberAndATeacherIdIsAskedForAsItIs) {
  // Each pair is a list type with a subject or teacher id it must refuse: a path, trailing
  // letters, an empty id or zero.
  for (const auto& [type, id] : std::vector<std::pair<int64_t, std::string>>{
           {3, "../x"}, {4, "12a"}, {5, ""}, {3, "0"}, {11, ""}}) {
    EXPECT_FALSE(load(type, id)) << type << " " << id;
  }
  EXPECT_TRUE(server().requests().empty());
  // The empty subject id must not produce a cache file whose name ends right after the prefix.
  EXPECT_FALSE(base::files::exists(jsonFile("course_.json")));
  EXPECT_EQ(base::files::listDirectory(base::files::join(userFolder(), "json")).size(), 1u)
      << "only the subject folder: no cache file was written";

  answerWith("teacher!course", {{"status", 1}, {"course", {{{"id", 1017}, {"course_name", "国际组织"}}}}});
  const std::vector<std::pair<std::string, std::string>> teachers = {
      {"3&user_id=1", "teacher_3%26user_id%3D1.json"}, {"%31", "teacher_%2531.json"}, {"../x", "teacher_..%2Fx.json"}};
  for (const auto& [id, file] : teachers) {
    server().clearRequests();
    EXPECT_EQ(ids(load(11, id)), std::vector<int32_t>{1017}) << id;
    auto asked = server().requestsFor("teacher!course");
    ASSERT_EQ(asked.size(), 1u) << id;
    // The whole text, '&' and '=' included, must reach the server as the one teacher_id parameter
    // rather than adding a user_id of its own.
    EXPECT_EQ(asked[0].param("teacher_id"), id);
    EXPECT_EQ(asked[0].param("user_id"), hubtest::kUserID);
    EXPECT_TRUE(base::files::exists(jsonFile(file))) << file;
  }
  const std::string folder = base::files::join(userFolder(), "json");
  EXPECT_EQ(base::files::listDirectory(folder).size(), 1u + teachers.size()) << "one file per teacher";
  // Every entry except the subject folder must be a plain file, which shows that no teacher id
  // created a subfolder.
  for (const std::string& name : base::files::listDirectory(folder))
    EXPECT_TRUE(name == "subject" || !base::files::isDirectory(base::files::join(folder, name))) << name;

  // A subject's number written otherwise is asked for, and kept, by its digits.
  for (const std::string id : {"12.0", " 12", "+12"}) {
    server().clearRequests();
    EXPECT_TRUE(load(3, id)) << id;
    auto asked = server().requestsFor("course!list");
    ASSERT_EQ(asked.size(), 1u) << id;
    EXPECT_EQ(asked[0].param("subject_id"), "12") << id;
  }
  EXPECT_TRUE(base::files::exists(jsonFile("course_12.json")));
  // The cache file takes the digits too, so "12.0" shares subject 12's file.
  EXPECT_FALSE(base::files::exists(jsonFile("course_12.0.json")));
}

TEST_F(CourseManagerTest, CatalogueListsStoreOnlyAFreshAnswer) {
  struct Case {
    int64_t type;
    std::string source, action;
  };
  // Types 1 and 2 take no source; type 11 is asked for teacher 307.
  for (const Case& c : std::vector<Case>{{1, "", "channel!hot"}, {2, "", "channel!course"}, {11, "307", "teacher!course"}}) {
    SCOPED_TRACE(c.action);
    ASSERT_TRUE(exec({"delete from course"}));
    auto fresh = load(c.type, c.source);
    ASSERT_TRUE(fresh);
    ASSERT_FALSE(fresh->empty());
    // Courses marked deleted are still handed back but must not be stored, so the row count is
    // compared with the undeleted ones only.
    const auto listed = std::count_if(fresh->begin(), fresh->end(), [](const auto& k) { return !k->deleted; });
    EXPECT_EQ(query({"select id from course"}).size(), static_cast<size_t>(listed))
        << "each course stored once, those marked deleted left out";

    // The answer stored earlier still shows, but writes nothing.
    ASSERT_TRUE(exec({"delete from course"}));
    server().setControl(c.action, {.status = 500});
    // After a 500 the list equals the fresh one, which can only come from the cached file, since
    // the table was just emptied.
    EXPECT_EQ(ids(load(c.type, c.source)), ids(fresh));
    EXPECT_TRUE(query({"select id from course"}).empty());
    server().clearControls();
  }
  auto requests = server().requestsFor("teacher!course");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].param("teacher_id"), "307");
  // List type 2 asks for channel 3.
  EXPECT_EQ(server().requestsFor("channel!course")[0].param("channel_id"), "3");
  EXPECT_TRUE(base::files::exists(jsonFile("teacher_307.json")));
}

TEST_F(CourseManagerTest, ASubjectsRowsAreReplacedOnlyByAFreshAnswer) {
  // Catalogue rows filed under several subjects: subject 12 holds the first
  // four as a whole item, the others only look alike.
  const std::vector<std::pair<int, std::string>> filed = {{1, "12"},  {2, "12,40"}, {3, "3,12"}, {4, "3,12,40"},
                                                          {5, "112"}, {6, "120"},   {7, "3,121"}, {8, "1_2"}};
  // Refiles all eight rows before each case so every case starts from the same table.
  auto file = [&] {
    ASSERT_TRUE(exec({"delete from course"}));
    for (const auto& [id, category] : filed)
      ASSERT_TRUE(exec({"insert into course (id, category_id, course_name) values (?, ?, 'x')", {id, category}}));
  };
  auto remaining = [&] {
    std::vector<int> out;
    for (const json& row : query({"select id from course where course_name = 'x' order by id"}))
      out.push_back(row["id"].get<int>());
    return out;
  };
  file();
  answerWith("course!list", {{"status", 1},
                             {"course", {{{"id", 2001}, {"course_name", "新课"}, {"category", "12"}}}}});
  EXPECT_EQ(ids(load(3, "12")), std::vector<int32_t>{2001});
  // Only rows 1 to 4 list 12 as a whole comma-separated item; 112, 120, 121 and 1_2 merely contain
  // the digits and are kept.
  EXPECT_EQ(remaining(), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(query({"select id from course where id = 2001"}).size(), 1u);
  EXPECT_EQ(server().requestsFor("course!list")[0].param("subject_id"), "12");

  // A failed request, a refused answer, an offline load: nothing deleted.
  for (const char* how : {"500", "status 0", "offline"}) {
    SCOPED_TRACE(how);
    file();
    online();
    // online() is called first each round so the offline case does not carry over into the next.
    if (std::string(how) == "500") server().setControl("course!list", {.status = 500});
    if (std::string(how) == "status 0") answerWith("course!list", {{"status", 0}});
    if (std::string(how) == "offline") offline();
    // The result is ignored: only the table's state matters for these failures.
    load(4, "12");
    EXPECT_EQ(remaining(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    server().clearControls();
  }
  // An answered empty list empties the subject.
  online();
  file();
  answerWith("course!list", {{"status", 1}, {"course", json::array()}});
  // Types 3, 4 and 5 all load by subject; here type 5 proves that a well-formed empty answer still
  // deletes the subject's rows.
  auto empty = load(5, "12");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(remaining(), (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(CourseManagerTest, EnrolmentsAreRefreshedFromAFreshAnswerOnly) {
  // Kind 0 comes from list type 8, kind 1 from 9; each leaves the other
  // kind and the class courses alone.
  struct Case {
    int64_t type;
    int kind;
    std::string courseType, file;
  };
  for (const Case& c : std::vector<Case>{{8, 0, "0", "user_course_compulsory.json"},
                                         {9, 1, "1", "user_course_elective.json"}}) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(exec({"delete from user_course"}));
    // Three rows: a class course (type 3), an old row of the kind under test, and a row of the
    // other kind; only the second must go.
    ASSERT_TRUE(exec({"insert into user_course (course_id, user_course_id, status, progress, user_course_type) "
                      "values (1003, '5003', 1, 1, '3'), (1, 'old', 0, 0, ?), (2, 'other', 0, 0, ?)",
                      {c.kind, 1 - c.kind}}));
    answerWith("user_course", {{"status", 1},
                               {"user_course",
                                {enrolment(71, 1001, 1.25), enrolment(72, 1002, 0.33333), enrolment(73, 1003, 1, 1)}}});
    auto fresh = load(c.type);
    // Course 1 is gone, and progress 1.25 is stored as 1.000.
    EXPECT_EQ(enrolments(c.kind), (std::vector<std::string>{"1001:1.000", "1002:0.333", "1003:1.000"}));
    EXPECT_EQ(enrolments(1 - c.kind), std::vector<std::string>{"2:0.000"});
    EXPECT_EQ(enrolments(3), std::vector<std::string>{"1003:1.000"});
    EXPECT_EQ(server().requestsFor("user_course").back().param("course_type"), c.courseType);
    // The uncompleted ones, newest elected first, built from the database.
    EXPECT_EQ(ids(fresh), (std::vector<int32_t>{1002, 1001}));
    ASSERT_TRUE(fresh && !fresh->empty());
    // The enrolment id handed back is the answer's own id, 72, not a local one.
    EXPECT_EQ(fresh->front()->user_course_id, "72");
    // Each enrolled course also gets a catalogue row, completed ones included.
    EXPECT_EQ(query({"select id from course where id in (1001, 1002, 1003)"}).size(), 3u);

    // Nothing of this request's own: the rows stay and the list is the database's.
    for (const char* how : {"500", "status 0", "offline", "empty 200 not gzipped"}) {
      SCOPED_TRACE(how);
      online();
      server().clearControls();
      const std::string h = how;
      if (h == "500") server().setControl("user_course", {.status = 500});
      if (h == "status 0") answerWith("user_course", {{"status", 0}});
      if (h == "offline") offline();
      // An empty list sent as plain, not compressed, text is treated as no answer, unlike the same
      // list at the end of this loop, which empties the kind.
      if (h == "empty 200 not gzipped") {
        answerWith("user_course", {{"status", 1}, {"user_course", json::array()}});
        server().setControl("user_course", {.plain = true});
      }
      // In every failure the list is rebuilt from the stored rows and still shows 1002 and 1001.
      EXPECT_EQ(ids(load(c.type)), (std::vector<int32_t>{1002, 1001}));
      EXPECT_EQ(enrolments(c.kind), (std::vector<std::string>{"1001:1.000", "1002:0.333", "1003:1.000"}));
    }
    // An answered empty list is an answer: the kind is emptied.
    online();
    server().clearControls();
    answerWith("user_course", {{"status", 1}, {"user_course", json::array()}});
    EXPECT_TRUE(load(c.type)->empty());
    EXPECT_TRUE(enrolments(c.kind).empty());
    EXPECT_EQ(enrolments(3), std::vector<std::string>{"1003:1.000"});
  }
}

TEST_F(CourseManagerTest, CompulsoryEnrolmentsBringTheirAssignmentLinks) {
  // Offline with nothing stored at all: the enrolments stay and show.
  offline();
  ASSERT_TRUE(exec({"insert into user_course (course_id, user_course_id, status, progress, user_course_type) "
                    "values (1001, '5001', 0, 0.35, '0')"}));
  ASSERT_TRUE(exec({"insert into course (id, course_no, course_name) values (1001, '1001', '公文写作与处理')"}));
  // With no cached answer and no network, the list is built from the enrolment and catalogue rows
  // inserted above.
  EXPECT_EQ(ids(load(8)), std::vector<int32_t>{1001});
  EXPECT_EQ(enrolments(0), std::vector<std::string>{"1001:0.350"});

  online();
  // With the network back, the answer comes from the sample server's data for the test user.
  auto list = load(8);  // the demo user's compulsory enrolments
  ASSERT_TRUE(list);
  EXPECT_EQ(ids(list), std::vector<int32_t>{1001}) << "1008 is completed";
  // Assignment links of type 1 are written for both compulsory courses, the completed 1008
  // included, though only 1001 is listed.
  auto links = query({"select course_id, assign_id from assign_course where assign_type = 1 order by course_id"});
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]["assign_id"], "71");
  EXPECT_EQ(links[1]["course_id"], 1008);
}

TEST_F(CourseManagerTest, FinishedCoursesAreThisYearsWithoutClassCourses) {
  const std::string year = UtilManager::getDateTime(2);
  // The year from getDateTime(2) is taken as a number, so "2025" gives "2024".
  const std::string lastYear = std::to_string(std::stoi(year) - 1);
  server().handle("user_course", [&](const sample::RecordedRequest& r) {
    // Elective requests get three rows, only 1005 finished this year; compulsory ones get 1001,
    // finished this year, and 1007, which has full progress but status 0.
    json list = r.param("course_type") == "1"
                    ? json{enrolment(81, 1005, 1, 1, year), enrolment(82, 1002, 1, 1, lastYear), enrolment(83, 1004, 0.5)}
                    : json{enrolment(84, 1001, 1, 1, year), enrolment(85, 1007, 1, 0, year)};
    return sample::jsonValueResponse({{"status", 1}, {"user_course", list}});
  });
  ASSERT_TRUE(exec({"insert into user_course (course_id, user_course_id, status, progress, complete_year, "
                    "user_course_type) values (1003, '5003', 1, 1, ?, '3')",
                    {year}}));
  auto finished = load(6);
  // 1007 is left out, so status decides completion rather than progress; 1003, a class course
  // completed this year, is left out as well.
  EXPECT_EQ(ids(finished), (std::vector<int32_t>{1001, 1005})) << "by course number";
  auto requests = server().requestsFor("user_course");
  ASSERT_EQ(requests.size(), 2u);
  // Type 6 asks for electives first and compulsory courses second.
  EXPECT_EQ(requests[0].param("course_type"), "1");
  EXPECT_EQ(requests[1].param("course_type"), "0");
  EXPECT_TRUE(query({"select * from assign_course"}).empty()) << "no assignment links from this list";
  // The load stored the enrolments, so last year's finished list is read back from the database
  // without a request.
  EXPECT_EQ(ids(CourseManager::finishedCourses(lastYear)), std::vector<int32_t>{1002});
}

TEST_F(CourseManagerTest, OfferedCoursesAreStoredAndNothingIsHandedBack) {
  int calls = 0;
  CourseManager::sharedManager()->loadData(7, "", [&](const std::optional<Courses>& list) {
    ++calls;
    // Type 7 only stores; its completion always gets an empty optional.
    EXPECT_FALSE(list);
  });
  ASSERT_TRUE(waitFor([&] { return calls == 1; }));
  auto offered = query({"select course_id, assign_id, assign_name, user_course_id from assign_course "
                        "where assign_type = 0 order by assign_id, course_id"});
  ASSERT_FALSE(offered.empty());
  std::set<std::string> assignments;
  for (const json& row : offered) {
    assignments.insert(row["assign_name"].get<std::string>());
    // Offered courses carry "-1" as their enrolment id.
    EXPECT_EQ(row["user_course_id"], "-1");
  }
  EXPECT_EQ(assignments, (std::set<std::string>{"2026年度必修", "2026年法治专题必修"}));
  EXPECT_EQ(query({"select id from course"}).size(), offered.size()) << "and their catalogue rows";

  // A failed request keeps the offered courses.
  server().setControl("course!assign", {.status = 500});
  // The completion still reports no list, and the stored offers of type 0 are kept.
  EXPECT_FALSE(load(7));
  EXPECT_EQ(query({"select * from assign_course where assign_type = 0"}).size(), offered.size());
}

}  // namespace
