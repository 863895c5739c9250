// Demo handlers of the core services: the user's enrolments (also those of
// a training class, with their courses' fields) and the course
// lists from "catalogue.json", the fixed list answers of the class and
// community calls, comments and notes, electing and unelecting, the
// enciphered study record and the crash report.
//
// State (enrolments, progress, comments, notes, study records, crash
// reports) lives for the life of the server and is touched under
// Server::stateMutex().


#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DemoHandlers.h"
#include "DemoValues.h"
#include "ServerCipher.h"
#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"

namespace sample {

namespace {

using json = nlohmann::json;

// --- helpers -----------------------------------------------------------------

std::string localTime(std::time_t now = std::time(nullptr), const char* format = "%Y-%m-%d %H:%M:%S") {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// The local date that many days before today ("yyyy-MM-dd").
std::string daysAgo(long long days) { return localTime(std::time(nullptr) - days * 86400, "%Y-%m-%d"); }

json status0(const std::string& message = "") {
  json answer = {{"status", 0}};
  if (!message.empty()) answer["message"] = message;
  return answer;
}

bool containsItem(const std::string& commaList, const std::string& item) {
  size_t start = 0;
  while (start <= commaList.size()) {
    size_t comma = commaList.find(',', start);
    if (comma == std::string::npos) comma = commaList.size();
    if (commaList.compare(start, comma - start, item) == 0 && comma - start == item.size()) return true;
    start = comma + 1;
  }
  return false;
}

// The demo data and what the server remembers.
struct CoreState {
  bool loaded = false;
  json courses = json::array();
  // Course id -> place in `courses`, which keeps its size once loaded: an
  // enrolment list names thousands of courses.
  std::unordered_map<long long, size_t> courseAt;
  std::map<std::string, json> enrolments;  // user id -> array of enrolment objects
  json catalogue = json::object();
  json users = json::array();               // from demo.json: ids and uuids
  long long nextEnrolmentID = 90001;
  json comments = json::object();               // course id -> comments, oldest first
  long long nextCommentID = 99001;
  std::map<std::string, std::string> notes;     // "user/course" -> note
  std::vector<json> studyRecords;
  // The records counted, by user, datetime, digest and content: one that
  // comes again (its answer was lost on the way) is answered, not counted
  // again.
  std::set<std::string> countedStudyRecords;
  std::vector<std::string> crashReports;

  const json* course(long long id) const {
    auto at = courseAt.find(id);
    return at == courseAt.end() ? nullptr : &courses[at->second];
  }
  json* course(long long id) { return const_cast<json*>(std::as_const(*this).course(id)); }

  std::string realnameOf(const std::string& userID) const {
    for (const json& u : users)
      if (idText(u.value("id", json())) == userID) return u.value("realname", std::string());
    return "";
  }

  std::optional<std::string> uuidOf(const std::string& userID) const {
    for (const json& u : users)
      if (idText(u.value("id", json())) == userID) return u.value("uuid", std::string());
    return std::nullopt;
  }

  // Adds study to the member's hours of the year ("user_record"), under the
  // figure of the enrolment's kind: compulsory (0), elective (1) or
  // training-class (3) courses; other kinds count nowhere.
  void addStudyHours(const std::string& userID, const std::string& year, long long kind, double hours) {
    const char* figure = kind == 0   ? "required_period"
                         : kind == 1 ? "elective_period"
                         : kind == 3 ? "class_course_period"
                                     : nullptr;
    if (!figure || hours <= 0) return;
    json& periods = catalogue["records"][userID][year];
    if (!periods.is_object()) periods = json::object();
    periods[figure] = periods.value(figure, 0.0) + hours;
  }

  // A course as the lists answer it (without the server's own keys).
  static json listed(const json& c) {
    json out = c;
    out.erase("teacher_id");
    out.erase("age_days");
    return out;
  }

  // A subject of any category, by id.
  const json* subject(long long id) const {
    auto subjects = catalogue.find("subjects");
    if (subjects == catalogue.end() || !subjects->is_object()) return nullptr;
    for (const json& list : *subjects)
      if (list.is_array())
        for (const json& s : list)
          if (s.value("id", 0LL) == id) return &s;
    return nullptr;
  }

  json visibleCourses() const {
    json out = json::array();
    for (const json& c : courses) out.push_back(listed(c));
    return out;
  }

  // One enrolment as the user-course answers carry it: the course's fields,
  // then the enrolment's ("id" is the enrolment id, "course_id" the course).
  json enrolmentAnswer(const json& e) const {
    json out = json::object();
    if (const json* c = course(e.value("course_id", 0LL))) out = listed(*c);
    // The enrolment's own "id" is its own: an enrolment stored without one
    // is answered without one, never under its course's id.
    out.erase("id");
    for (auto it = e.begin(); it != e.end(); ++it) out[it.key()] = it.value();
    return out;
  }
};

// Comments per page of "comment!list".
constexpr size_t kCommentPage = 10;

json listAnswer(const char* key, json items) { return json{{"status", 1}, {key, std::move(items)}}; }

void loadState(CoreState& state, const std::string& dataDir) {
  auto text = base::files::readFile(base::files::join(dataDir, "catalogue.json"));
  if (!text) return;
  json data = json::parse(*text, nullptr, false);
  if (!data.is_object()) {
    base::log::line("sample server: catalogue.json is not a JSON object");
    return;
  }
  state.catalogue = data;
  state.courses = data.value("courses", json::array());
  // Courses given an age are dated that many days before the day the server
  // starts, so that the lists of new courses always have some.
  for (json& c : state.courses)
    if (c.contains("age_days")) c["create_time"] = daysAgo(c.value("age_days", 0LL));
  for (size_t i = 0; i < state.courses.size(); ++i) state.courseAt.emplace(state.courses[i].value("id", 0LL), i);
  state.comments = data.value("comments", json::object());
  const json enrolments = data.value("enrolments", json::object());
  for (auto& [user, list] : enrolments.items()) state.enrolments[user] = list;
  if (auto demo = base::files::readFile(base::files::join(dataDir, "demo.json"))) {
    json d = json::parse(*demo, nullptr, false);
    if (d.is_object()) state.users = d.value("users", json::array());
  }
  state.loaded = true;
}

}  // namespace

void installCoreHandlers(Server& server) {
  auto state = std::make_shared<CoreState>();
  loadState(*state, server.dataDir());
  // The cipher key and digest word are the ones the client is installed with.
  const base::Settings settings = base::Settings::load();
  const std::string key = settings.cipherKey();
  const std::string word = settings.digestWord();
  std::mutex& mutex = server.stateMutex();

  // Registers a handler that answers JSON built under the state lock.
  auto serve = [&server, state, &mutex](const std::string& action,
                                        std::function<json(CoreState&, const RecordedRequest&)> build) {
    server.handle(action, [state, &mutex, build](const RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!state->loaded) return jsonValueResponse(status0());
      return jsonValueResponse(build(*state, r));
    });
  };

  auto coursesWhere = [](const CoreState& s, const std::function<bool(const json&)>& keep) {
    json out = json::array();
    for (const json& c : s.courses)
      if (keep(c)) out.push_back(CoreState::listed(c));
    return out;
  };

  // --- the user's enrolments ---------------------------------------------
  serve("user_course!all", [](CoreState& s, const RecordedRequest& r) {
    std::string user = r.param("user_id");
    if (user.empty()) return status0("缺少用户");
    json list = json::array();
    for (const json& e : s.enrolments[user]) list.push_back(s.enrolmentAnswer(e));
    return listAnswer("user_course", std::move(list));
  });
  serve("user_course", [](CoreState& s, const RecordedRequest& r) {
    std::string user = r.param("user_id");
    if (user.empty()) return status0("缺少用户");
    const long long type = std::atoll(r.param("course_type").c_str());
    json list = json::array();
    for (const json& e : s.enrolments[user])
      if (e.value("user_course_type", -1LL) == type) list.push_back(s.enrolmentAnswer(e));
    return listAnswer("user_course", std::move(list));
  });

  // A training class's courses: the member's enrolments of that class, with
  // the catalogue's fields as every enrolment list carries them.
  serve("clazz!course", [](CoreState& s, const RecordedRequest& r) {
    const std::string user = r.param("user_id");
    const std::string classID = r.param("class_id");
    if (user.empty() || classID.empty()) return status0("缺少参数");
    json list = json::array();
    for (const json& e : s.enrolments[user])
      if (e.value("user_course_type", -1LL) == 3 && idText(e.value("class_id", json())) == classID)
        list.push_back(s.enrolmentAnswer(e));
    return listAnswer("user_course", std::move(list));
  });

  // --- course lists (answer type 2) --------------------------------------
  serve("course", [](CoreState& s, const RecordedRequest& r) {
    const json* c = s.course(std::atoll(r.param("course_id").c_str()));
    if (!c) return status0("课程不存在");
    return listAnswer("course", json::array({CoreState::listed(*c)}));
  });
  serve("course!list", [coursesWhere](CoreState& s, const RecordedRequest& r) {
    std::string subject = r.param("subject_id");
    return listAnswer("course", coursesWhere(s, [&](const json& c) {
                        return containsItem(c.value("category", std::string()), subject);
                      }));
  });
  serve("channel!hot", [](CoreState& s, const RecordedRequest&) {
    json list = s.visibleCourses();
    std::stable_sort(list.begin(), list.end(), [](const json& a, const json& b) {
      return a.value("elective_count", 0LL) > b.value("elective_count", 0LL);
    });
    return listAnswer("course", std::move(list));
  });
  // A channel's courses in their channel order, each with its place "sn".
  serve("channel!course", [](CoreState& s, const RecordedRequest& r) {
    json order = s.catalogue.value("channel_courses", json::object()).value(r.param("channel_id"), json::array());
    json list = json::array();
    long long sn = 0;
    for (const json& id : order) {
      const json* c = id.is_number() ? s.course(id.get<long long>()) : nullptr;
      if (!c) continue;
      json item = CoreState::listed(*c);
      item["sn"] = ++sn;
      list.push_back(std::move(item));
    }
    return listAnswer("course", std::move(list));
  });
  serve("channel!newCourse", [](CoreState& s, const RecordedRequest& r) {
    // Type 1: the courses created in the last "date" days; type 2: "date" is
    // "year-month", the courses created in that month. Newest first.
    std::string prefix;
    std::string since;
    if (r.param("type") == "2") {
      int year = 0, month = 0;
      prefix = "-";  // matches nothing unless the date reads
      if (std::sscanf(r.param("date").c_str(), "%d-%d", &year, &month) == 2) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d", year, month);
        prefix = text;
      }
    } else {
      since = daysAgo(std::atoll(r.param("date").c_str()));
    }
    json list = json::array();
    for (const json& c : s.courses) {
      const std::string created = c.value("create_time", std::string());
      if (prefix.empty() ? created >= since : created.rfind(prefix, 0) == 0) list.push_back(CoreState::listed(c));
    }
    std::stable_sort(list.begin(), list.end(), [](const json& a, const json& b) {
      return a.value("create_time", std::string()) > b.value("create_time", std::string());
    });
    return listAnswer("course", std::move(list));
  });
  serve("course!assign", [](CoreState& s, const RecordedRequest& r) {
    // Assigned courses the user has not elected yet.
    std::set<long long> elected;
    for (const json& e : s.enrolments[r.param("user_id")]) elected.insert(e.value("course_id", 0LL));
    json list = json::array();
    for (const json& a : s.catalogue.value("assignments", json::array()))
      for (const json& id : a.value("courses", json::array())) {
        const json* c = id.is_number() ? s.course(id.get<long long>()) : nullptr;
        if (!c || elected.count(id.get<long long>())) continue;
        json item = CoreState::listed(*c);
        item["assign_id"] = a.value("assign_id", std::string());
        item["assign_name"] = a.value("assign_name", std::string());
        list.push_back(std::move(item));
      }
    return listAnswer("course", std::move(list));
  });
  serve("teacher!course", [coursesWhere](CoreState& s, const RecordedRequest& r) {
    const long long teacher = std::atoll(r.param("teacher_id").c_str());
    return listAnswer("course",
                      coursesWhere(s, [&](const json& c) { return c.value("teacher_id", 0LL) == teacher; }));
  });
  serve("search", [coursesWhere](CoreState& s, const RecordedRequest& r) {
    std::string keyword = r.param("keyword");
    return listAnswer("course", coursesWhere(s, [&](const json& c) {
                        return !keyword.empty() &&
                               c.value("course_name", std::string()).find(keyword) != std::string::npos;
                      }));
  });
  serve("course!year", [coursesWhere](CoreState& s, const RecordedRequest& r) {
    std::string year = r.param("year");
    return listAnswer("course", coursesWhere(s, [&](const json& c) {
                        return !year.empty() && c.value("create_time", std::string()).rfind(year, 0) == 0;
                      }));
  });
  serve("course!type", [coursesWhere](CoreState& s, const RecordedRequest& r) {
    const long long type = std::atoll(r.param("type").c_str());
    return listAnswer("course", coursesWhere(s, [&](const json& c) { return c.value("course_type", 0LL) == type; }));
  });

  // --- catalogue structure -----------------------------------------------
  serve("category", [](CoreState& s, const RecordedRequest&) {
    return listAnswer("category_group", s.catalogue.value("category_group", json::array()));
  });
  serve("subject", [](CoreState& s, const RecordedRequest& r) {
    json subjects = s.catalogue.value("subjects", json::object());
    return listAnswer("subject", subjects.value(r.param("category_id"), json::array()));
  });
  serve("subject!microcourse", [](CoreState& s, const RecordedRequest&) {
    json list = json::array();
    for (const json& id : s.catalogue.value("microcourse", json::array()))
      if (const json* subject = id.is_number() ? s.subject(id.get<long long>()) : nullptr) list.push_back(*subject);
    return listAnswer("subject", std::move(list));
  });
  serve("channel", [](CoreState& s, const RecordedRequest& r) {
    const long long type = std::atoll(r.param("channel_type").c_str());
    json list = json::array();
    for (const json& c : s.catalogue.value("channels", json::array()))
      if (c.value("channel_type", 0LL) == type) list.push_back(c);
    return listAnswer("channel", std::move(list));
  });
  serve("teacher", [](CoreState& s, const RecordedRequest&) {
    return listAnswer("teacher", s.catalogue.value("teachers", json::array()));
  });
  // A banner's address on the server itself ("/portal/...") goes out whole,
  // on the host the request came to.
  serve("recommend", [](CoreState& s, const RecordedRequest& r) {
    json rec = s.catalogue.value("recommend", json::object());
    auto host = r.headers.find("host");
    for (json& banner : rec["recommend_big"]) {
      const std::string url = banner.value("url", std::string());
      if (!url.empty() && url[0] == '/' && host != r.headers.end()) banner["url"] = "http://" + host->second + url;
    }
    json small = json::array();
    for (const json& group : rec.value("recommend_small", json::array())) {
      json tiles = json::array();
      for (const json& id : group.value("course", json::array())) {
        const json* c = id.is_number() ? s.course(id.get<long long>()) : nullptr;
        if (!c) continue;
        tiles.push_back({{"course_id", (*c)["id"]},
                         {"logo2", c->value("logo2", std::string())},
                         {"course_name", c->value("course_name", std::string())},
                         {"lecturer", c->value("lecturer", std::string())},
                         {"create_time", c->value("create_time", std::string())},
                         {"elective_count", c->value("elective_count", 0)}});
      }
      small.push_back({{"category_name", group.value("category_name", std::string())}, {"course", tiles}});
    }
    json categories = json::array();
    for (const json& group : rec.value("category", json::array())) {
      json tiles = json::array();
      for (const json& id : group.value("subject", json::array()))
        if (const json* subject = id.is_number() ? s.subject(id.get<long long>()) : nullptr) tiles.push_back(*subject);
      categories.push_back({{"category_name", group.value("category_name", std::string())}, {"subject", tiles}});
    }
    return json{{"status", 1},
                {"recommend_big", rec.value("recommend_big", json::array())},
                {"recommend_small", small},
                {"recommend_teacher", {{"teacher", s.catalogue.value("teachers", json::array())}}},
                {"category", categories}};
  });
  // --- comments and notes ---------------------------------------------------
  // A page of the comments after "comment_id" (all from the first when it is
  // empty or 0), oldest first, without the user's own, which comes as
  // "mycomment" ({} when they have none).
  serve("comment!list", [](CoreState& s, const RecordedRequest& r) {
    const json& comments = s.comments.value(r.param("course_id"), json::array());
    const std::string user = r.param("user_id");
    const long long after = std::atoll(r.param("comment_id").c_str());
    json others = json::array();
    json mine = json::object();
    for (const json& c : comments) {
      if (!user.empty() && idText(c.value("user_id", json())) == user) {
        mine = c;
      } else if (c.value("id", 0LL) > after && others.size() < kCommentPage) {
        others.push_back(c);
      }
    }
    return json{{"status", 1}, {"comment", others}, {"mycomment", mine}};
  });
  // A rating: "1" once stored (the user's earlier rating of the course is
  // replaced), "0" for an unknown user or course or a score outside 1 to 5.
  // The course's comment count and average score follow.
  server.handle("comment!send", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string user = r.param("user_id");
    const std::string course = r.param("course_id");
    const long long score = std::atoll(r.param("score").c_str());
    json* c = nullptr;
    for (json& item : state->courses)
      if (idText(item.value("id", json())) == course) c = &item;
    if (!state->loaded || user.empty() || !c || score < 1 || score > 5) return textResponse("0");
    json& list = state->comments[course];
    if (!list.is_array()) list = json::array();
    json* mine = nullptr;
    for (json& item : list)
      if (idText(item.value("user_id", json())) == user) mine = &item;
    if (!mine) {
      list.push_back({{"id", state->nextCommentID++}, {"user_id", std::atoll(user.c_str())},
                      {"realname", state->realnameOf(user)}, {"avatar", ""}});
      mine = &list.back();
    }
    (*mine)["comment"] = r.param("comment");
    (*mine)["score"] = score;
    (*mine)["create_time"] = localTime();
    long long total = 0;
    for (const json& item : list) total += item.value("score", 0LL);
    (*c)["comment_count"] = list.size();
    (*c)["comment_score"] = list.empty() ? 0 : static_cast<long long>(std::lround(double(total) / list.size()));
    return textResponse("1");
  });
  // The user's note on a course, plain text ("" before the first save).
  server.handle("course_note", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = state->notes.find(r.param("user_id") + "/" + r.param("course_id"));
    return textResponse(it == state->notes.end() ? "" : it->second);
  });
  server.handle("course_note!save", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string user = r.param("user_id");
    const std::string course = r.param("course_id");
    if (user.empty() || course.empty()) return textResponse("0");
    state->notes[user + "/" + course] = r.param("note");
    return textResponse("1");
  });

  // --- electing (answer type 8) ------------------------------------------
  serve("course!elective", [](CoreState& s, const RecordedRequest& r) {
    const std::string user = r.param("user_id");
    const long long courseID = std::atoll(r.param("course_id").c_str());
    json* c = s.course(courseID);
    if (user.empty() || !c) return status0("选课失败");
    json& list = s.enrolments[user];
    if (!list.is_array()) list = json::array();
    const std::string assign = r.param("assign_id");
    for (const json& e : list)
      if (e.value("course_id", 0LL) == courseID && e.value("assign_id", std::string()) == assign &&
          e.value("user_course_type", 0LL) != 3)
        return status0("已选过该课程");
    const long long id = s.nextEnrolmentID++;
    list.push_back({{"id", id},
                    {"course_id", courseID},
                    {"status", 0},
                    {"progress", 0.0},
                    {"complete_year", ""},
                    {"elective_time", localTime()},
                    {"user_course_type", assign.empty() ? 1 : 0},
                    {"assign_id", assign},
                    {"assign_name", ""},
                    {"class_id", ""},
                    {"class_name", ""}});
    (*c)["elective_count"] = c->value("elective_count", 0LL) + 1;
    return json{{"status", 1},
                {"elective_count", (*c)["elective_count"]},
                {"user_course_id", id},
                {"message", "选课成功"}};
  });
  serve("course!unelective", [](CoreState& s, const RecordedRequest& r) {
    json& list = s.enrolments[r.param("user_id")];
    const std::string enrolment = r.param("user_course_id");
    if (list.is_array())
      for (auto it = list.begin(); it != list.end(); ++it)
        if (idText((*it)["id"]) == enrolment) {
          json* c = s.course(it->value("course_id", 0LL));
          list.erase(it);
          if (c && c->value("elective_count", 0LL) > 0) (*c)["elective_count"] = c->value("elective_count", 0LL) - 1;
          return json{{"status", 1}, {"message", "退选成功"}};
        }
    return status0("退选失败");
  });

  // --- fixed answers of the class and community lists --------------------
  if (state->loaded) {
    const json answers = state->catalogue.value("answers", json::object());
    for (auto& [action, answer] : answers.items()) {
      json fixed = answer;
      server.handle(action, [fixed](const RecordedRequest&) { return jsonValueResponse(fixed); });
    }
  }

  // --- the study record ----------------------------------------------------
  // "data": the enciphered record. The digest must be the MD5 of the
  // record's datetime, the user's uuid and the shared word. Each enrolment
  // of the record gains progress by its study seconds over the course's
  // length; the answer, enciphered, lists the enrolments it knows. A record
  // counts once: the same record again (one whose answer the client never
  // got, sent unchanged) is answered with the progress as it stands. It is
  // known by its user, datetime and digest and by what it carries: the
  // digest covers only the datetime, so two different records of one user
  // within one second both count.
  server.handle("study_sync", [state, &mutex, key, word](const RecordedRequest& r) {
    auto answer = [&key](const json& value) {
      auto cipher = encipher(key, value.dump());
      return cipher ? textResponse(*cipher) : textResponse("", 500);
    };
    auto plain = decipher(key, r.param("data"));
    if (!plain) return answer(status0("无法解密"));
    json record = json::parse(*plain, nullptr, false);
    if (!record.is_object() || !record.contains("study_sync") || !record["study_sync"].is_object())
      return answer(status0("格式错误"));
    const json& sync = record["study_sync"];
    const std::string user = idText(sync.value("user_id", json()));
    std::lock_guard<std::mutex> lock(mutex);
    auto uuid = state->uuidOf(user);
    const std::string datetime = sync.value("datetime", std::string());
    const std::string digest = sync.value("digest", std::string());
    if (!uuid || md5Hex(datetime + *uuid + word) != digest) return answer(status0("校验失败"));
    json progress = json::array();
    json& list = state->enrolments[user];
    const std::string content = md5Hex(sync.value("course", json::array()).dump());
    if (!state->countedStudyRecords.insert(user + "\n" + datetime + "\n" + digest + "\n" + content).second) {
      base::log::format("sample server: study record of user %s at %s came again: answered, not counted again",
                        user.c_str(), datetime.c_str());
      for (const json& course : sync.value("course", json::array())) {
        const std::string enrolment = idText(course.value("user_course_id", json()));
        for (const json& e : list)
          if (idText(e["id"]) == enrolment)
            progress.push_back({{"user_course_id", enrolment}, {"progress", e.value("progress", 0.0)}});
      }
      return answer({{"status", 1}, {"course", progress}});
    }
    state->studyRecords.push_back(record);
    // The study counts in the year the record was sent ("yyyy-MM-dd HH:mm:ss").
    std::string year = datetime.substr(0, 4);
    if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos)
      year = localTime(std::time(nullptr), "%Y");
    long long counted = 0;
    for (const json& course : sync.value("course", json::array())) {
      const std::string enrolment = idText(course.value("user_course_id", json()));
      for (json& e : list) {
        if (idText(e["id"]) != enrolment) continue;
        long long seconds = 0;
        for (const json& sco : course.value("scorm_data", json::array())) seconds += sco.value("session_time", 0LL);
        const json* c = state->course(e.value("course_id", 0LL));
        const double length = c ? c->value("period", 0.0) * 60.0 : 0.0;
        double p = e.value("progress", 0.0);
        if (length > 0) p = std::min(1.0, p + static_cast<double>(seconds) / length);
        e["progress"] = p;
        progress.push_back({{"user_course_id", enrolment}, {"progress", p}});
        state->addStudyHours(user, year, e.value("user_course_type", -1LL), static_cast<double>(seconds) / 3600.0);
        counted += seconds;
      }
    }
    base::log::format("sample server: study record of user %s at %s: %lld s counted", user.c_str(), datetime.c_str(),
                      counted);
    return answer({{"status", 1}, {"course", progress}});
  });

  // --- the study hours of a year ---------------------------------------------
  // The periods credited to the user in the year (0 for a year without
  // records).
  serve("user_record", [](CoreState& s, const RecordedRequest& r) {
    const std::string year = r.param("year");
    json record = s.catalogue.value("records", json::object()).value(r.param("user_id"), json::object());
    json periods = record.value(year, json::object());
    return json{{"status", 1},
                {"year", year},
                {"required_period", periods.value("required_period", 0.0)},
                {"elective_period", periods.value("elective_period", 0.0)},
                {"class_course_period", periods.value("class_course_period", 0.0)}};
  });

  // --- the crash report ----------------------------------------------------
  server.handle("exception!push", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    state->crashReports.push_back(r.param("exception"));
    return jsonValueResponse({{"status", 1}});
  });
}

}  // namespace sample
