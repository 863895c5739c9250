// The study-record upload of the service hub: the lessons' counters go to the
// server as one enciphered record, and the progress the server answers is
// stored in the user's enrolments.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/GetModel.h"
#include "core/net/HttpManager.h"
#include "core/store/CommonDao.h"
#include "core/store/SqliteManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dates.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {

using json = nlohmann::json;

const json kEmpty = "";

// The text of an identifier that may come as a number or as text.
std::string idText(const json& value) { return value.is_string() ? value.get<std::string>() : base::textOf(value); }

// A silent server must not hold the caller (the screen, on the main
// thread) for long: the request time-out (http_timeout), at most this.
constexpr double kServerTimeTimeout = 10.0;

double serverTimeTimeout() {
  const double setting = net::HttpClient::shared().defaultTimeout();
  return setting > 0 ? std::min(setting, kServerTimeTimeout) : kServerTimeTimeout;
}
constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// The server's time, or the local time when it gave no usable answer.
std::string serverTime() {
  GetModel model = GetModel::plainRead(base::AppContext::current().settings().baseUrl() + "/device/datetime.do");
  int status = 0;
  std::optional<std::string> answer = HttpManager::sharedManager().doGetJsonSync(model, &status, serverTimeTimeout());
  // Only the service's own answer is a time: an error page or any other
  // text (a captive portal's page) must not become the record's datetime
  // (and its digest). A time is exactly "yyyy-MM-dd HH:mm:ss".
  if (answer && status == 200) {
    std::string text = base::strings::trim(*answer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto instant = base::dates::parse(kTimeFormat, text);
    if (instant && base::dates::format(*instant, kTimeFormat) == text) return text;
    base::log::line("server time refused: not a time");
  }
  return UtilManager::getDateTime(0);
}

// What the record carried for one lesson row, to be taken off its counters
// once the server has accepted it.
struct Carried {
  std::string userCourseID;
  std::string lessonKey;     // "course_sco_id" of the row ("" without a lesson row)
  std::string lastLearnTime;
  int64_t learnTimes = 0;
  int64_t sessionTime = 0;
};

// What a record carries, per enrolment in order: "5001 (2 lessons, 600 s),
// 5002 (1 lesson, 300 s)". Never the enciphered text, the digest or its word.
std::string carriedText(const std::vector<Carried>& carried) {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::pair<int, int64_t>> lessonsAndSeconds;
  for (const Carried& c : carried) {
    auto [it, added] = lessonsAndSeconds.try_emplace(c.userCourseID, 0, 0);
    if (added) order.push_back(c.userCourseID);
    ++it->second.first;
    it->second.second += c.sessionTime;
  }
  std::string out;
  for (const std::string& enrolment : order) {
    const auto& [lessons, seconds] = lessonsAndSeconds[enrolment];
    out += (out.empty() ? "" : ", ") + enrolment + " (" + std::to_string(lessons) +
           (lessons == 1 ? " lesson, " : " lessons, ") + std::to_string(seconds) + " s)";
  }
  return out.empty() ? "nothing" : out;
}

// What the server answered: "status 1, progress 5001 0.572, 5002 0.083".
std::string answerText(const json& answer) {
  std::string out = "status " + base::textOf(base::objectWithKey(answer, "status"));
  const json& courses = base::objectWithKey(answer, "course");
  if (!courses.is_array()) return out;
  std::string progress;
  for (const json& course : courses) {
    char value[32];
    std::snprintf(value, sizeof value, "%g",
                  std::round(base::floatValue(base::objectWithKey(course, "progress")) * 1000.0) / 1000.0);
    progress += (progress.empty() ? ", progress " : ", ") + idText(base::objectWithKey(course, "user_course_id")) +
                " " + value;
  }
  return out + progress;
}

std::vector<SqlStatement> applyStatements(const json& courses, const std::vector<Carried>& carried) {
  std::vector<SqlStatement> statements;
  if (!courses.is_array()) return statements;
  for (const json& course : courses) {
    const double progress = base::floatValue(base::objectWithKey(course, "progress"));
    const std::string enrolment = idText(base::objectWithKey(course, "user_course_id"));
    const double rounded = std::round(progress * 1000.0) / 1000.0;
    statements.emplace_back("update user_course set progress = ? where user_course_id = ?",
                            std::vector<SqlValue>{rounded, enrolment});
    for (const Carried& c : carried) {
      if (c.userCourseID != enrolment) continue;
      if (!c.lessonKey.empty()) {
        statements.emplace_back(
            "update scorm_study set learn_times = max(ifnull(learn_times, 0) - ?, 0), "
            "session_time = max(ifnull(session_time, 0) - ?, 0) where course_sco_id = ? and user_course_id = ?",
            std::vector<SqlValue>{c.learnTimes, c.sessionTime, c.lessonKey, c.userCourseID});
      } else {
        // A study row whose lesson is no longer stored: it is known only by
        // its enrolment and its last visit.
        statements.emplace_back(
            "update scorm_study set learn_times = max(ifnull(learn_times, 0) - ?, 0), "
            "session_time = max(ifnull(session_time, 0) - ?, 0) where user_course_id = ? "
            "and (course_sco_id is null or course_sco_id not in "
            "(select course_sco_id from scorm where course_sco_id is not null)) "
            "and ifnull(last_learn_time, '') = ?",
            std::vector<SqlValue>{c.learnTimes, c.sessionTime, c.userCourseID, c.lastLearnTime});
      }
    }
  }
  return statements;
}

// The study record sent last (table "study_sync"): its text as it went out
// (the JSON before enciphering), its datetime and what it carried, and
// whether an answer came for it.
struct SentRecord {
  int64_t id = 0;
  std::string datetime;
  std::string text;
  std::vector<Carried> carried;
  bool answered = false;
};

json carriedJson(const std::vector<Carried>& carried) {
  json out = json::array();
  for (const Carried& c : carried)
    out.push_back({{"user_course_id", c.userCourseID},
                   {"course_sco_id", c.lessonKey},
                   {"last_learn_time", c.lastLearnTime},
                   {"learn_times", c.learnTimes},
                   {"session_time", c.sessionTime}});
  return out;
}

// What a study row (or a kept entry, which has the row's keys) carries.
Carried carriedOf(const json& row) {
  return {idText(base::objectWithKey(row, "user_course_id")), idText(base::objectWithKey(row, "course_sco_id")),
          idText(base::objectWithKey(row, "last_learn_time")), base::intValue(base::objectWithKey(row, "learn_times")),
          base::intValue(base::objectWithKey(row, "session_time"))};
}

std::optional<SentRecord> lastSentRecord() {
  std::optional<SentRecord> out;
  SqliteManager::sharedManager().executeQueryWithSql(
      SqlStatement("select id, datetime, record, carried, answered from study_sync order by id desc limit 1"),
      [&out](const json& row) {
        SentRecord r;
        r.id = base::intValue(base::objectWithKey(row, "id"));
        r.datetime = idText(base::objectWithKey(row, "datetime"));
        r.text = idText(base::objectWithKey(row, "record"));
        json carried;
        if (base::parseJson(idText(base::objectWithKey(row, "carried")), carried) && carried.is_array())
          for (const json& c : carried) r.carried.push_back(carriedOf(c));
        r.answered = base::intValue(base::objectWithKey(row, "answered")) != 0;
        out = std::move(r);
      });
  return out;
}

// Keeps the record as it will be sent, in place of the one before; the
// stored row, or nullopt when it could not be written.
std::optional<SentRecord> storeSentRecord(const std::string& datetime, const std::string& text,
                                          const std::vector<Carried>& carried) {
  bool ok = false;
  SqliteManager::sharedManager().beginTransactionWithSqlArray(
      {SqlStatement("delete from study_sync"),
       SqlStatement("insert into study_sync (datetime, record, carried, answered) values (?, ?, ?, 0)",
                    {datetime, text, base::toJson(carriedJson(carried))})},
      [&ok](bool success) { ok = success; });
  if (!ok) return std::nullopt;
  return lastSentRecord();
}

SqlStatement markAnswered(int64_t id) {
  return SqlStatement("update study_sync set answered = 1 where id = ?", {id});
}

// A datetime later than the last record's: the server knows a record by its
// user, datetime and digest (which follows from the datetime), so two
// records never share one, even when sent within one second.
std::string datetimeAfter(const std::string& datetime, const std::string& last) {
  if (last.empty() || datetime > last) return datetime;
  auto instant = base::dates::parse(kTimeFormat, last);
  return instant ? base::dates::format(*instant + 1, kTimeFormat) : datetime;
}

enum class Outcome { Accepted, Refused, NoAnswer };

// Sends the record as stored and applies the answer: status 1 writes the
// progress, takes the counters the record carried off and marks it
// answered, in one transaction; another status (the server refused it, so
// its counters stay for a new record) marks it answered only. Without an
// answer it stays as it is, to go again unchanged. `then` runs on the main
// thread.
void sendSentRecord(const SentRecord& record, bool again, const std::string& baseUrl,
                    const std::shared_ptr<DatabaseQueue>& database, std::function<void(Outcome)> then) {
  auto request = std::make_shared<net::HttpRequest>(baseUrl + "/device/study_sync.do");
  request->addField("data", UtilManager::sharedManager().encryptWithText(record.text));
  request->onFinished = [record, again, database, then](net::HttpRequest& r) {
    const std::string sent =
        std::string(again ? "study record sent again (" + record.datetime + "): " : "study record sent: ") +
        carriedText(record.carried);
    std::optional<std::string> text = UtilManager::sharedManager().decryptWithText(r.response.body);
    json answer;
    bool parsed = text && !text->empty() && base::parseJson(*text, answer);
    base::log::line(sent + "; " +
                    (parsed ? "answered " + answerText(answer)
                            : "the answer (HTTP " + std::to_string(r.response.status) + ") is not an enciphered record"));
    if (!parsed) {
      then(Outcome::NoAnswer);
      return;
    }
    Outcome outcome = Outcome::NoAnswer;
    {
      // The answer belongs in the database the record was read from.
      SqliteManager::UsingQueue scope(database);
      auto& db = SqliteManager::sharedManager();
      if (base::intValue(base::objectWithKey(answer, "status")) != 1) {
        db.executeUpdateWithSql(markAnswered(record.id));
        outcome = Outcome::Refused;
      } else {
        // One transaction: the progress, the counters and the record's
        // answer are written together or not at all.
        std::vector<SqlStatement> statements =
            applyStatements(base::objectWithKey(answer, "course"), record.carried);
        statements.push_back(markAnswered(record.id));
        db.beginTransactionWithSqlArray(statements, [&outcome](bool ok) {
          outcome = ok ? Outcome::Accepted : Outcome::NoAnswer;
        });
      }
    }
    then(outcome);
  };
  request->onFailed = [then](net::HttpRequest&) { then(Outcome::NoAnswer); };
  net::HttpClient::shared().start(request);
}

// Builds a record of the rows, stores it, then sends it. On the calling
// thread (inside a scope of the member's database) up to the sending (the
// server time blocks it).
void sendNewRecord(const std::vector<json>& rows, const std::shared_ptr<Login>& user, const std::string& lastDatetime,
                   const std::shared_ptr<DatabaseQueue>& database, const base::Settings& settings,
                   std::function<void(bool)> done) {
  const std::string datetime = datetimeAfter(serverTime(), lastDatetime);
  json record = DataManager::buildStudyRecord(rows, datetime, user->ID, user->uuid, settings.digestWord());
  std::vector<Carried> carried;
  for (const json& row : rows) carried.push_back(carriedOf(row));
  // Kept before it goes: an answer lost to a stopped client or a cut
  // connection must not leave the server counting a record the client
  // would build anew.
  std::optional<SentRecord> stored = storeSentRecord(datetime, base::toJson(record), carried);
  if (!stored) {
    base::log::line("study record not sent: it could not be kept");
    done(false);
    return;
  }
  sendSentRecord(*stored, false, settings.baseUrl(), database,
                 [done](Outcome outcome) { done(outcome == Outcome::Accepted); });
}

}  // namespace

nlohmann::json DataManager::buildStudyRecord(const std::vector<nlohmann::json>& rows, const std::string& datetime,
                                             const std::string& userID, const std::string& uuid,
                                             const std::string& digestWord) {
  // Enrolments in order of first appearance (compared as text), each with
  // its first row's course, then its rows in input order.
  json courses = json::array();
  std::unordered_map<std::string, size_t> slot;
  for (const json& row : rows) {
    const json& enrolment = row.is_object() && row.contains("user_course_id") ? row["user_course_id"] : kEmpty;
    auto [it, added] = slot.try_emplace(idText(enrolment), courses.size());
    if (added) {
      courses.push_back({{"user_course_id", enrolment},
                         {"course_id", base::objectWithKey(row, "course_id")},
                         {"scorm_data", json::array()}});
    }
    courses[it->second]["scorm_data"].push_back(
        {{"sco_id", base::objectWithKey(row, "sco_id")},
         {"learn_times", base::intValue(base::objectWithKey(row, "learn_times"))},
         {"session_time", base::intValue(base::objectWithKey(row, "session_time"))},
         {"lesson_location", base::objectWithKey(row, "lesson_location")},
         {"last_learn_time", base::objectWithKey(row, "last_learn_time")}});
  }
  return json{{"status", "1"},
              {"study_sync",
               {{"datetime", datetime},
                {"digest", UtilManager::MD5String(datetime + uuid + digestWord)},
                {"user_id", userID},
                {"course", std::move(courses)}}}};
}

DataManager::StudyToSend DataManager::studyToSend() {
  SqliteManager::Current open = SqliteManager::sharedManager().current();
  SqliteManager::UsingQueue scope(open.queue);
  return {CommonDao::sharedInstance().selectScormStudyLearnTimesNotZero(), open.queue, open.member};
}

void DataManager::buildJsonFile(const std::vector<nlohmann::json>& rows, BoolBlock finish) {
  SqliteManager::Current open = SqliteManager::sharedManager().current();
  buildJsonFile(StudyToSend{rows, open.queue, open.member}, std::move(finish));
}

void DataManager::buildJsonFile(const StudyToSend& study, BoolBlock finish) {
  bool expected = false;
  if (!studyUploadRunning_.compare_exchange_strong(expected, true)) {
    // One upload at a time: this one leaves the counters for the next.
    if (finish) finish(false);
    return;
  }
  std::function<void(bool)> done = [this, finish](bool ok) {
    studyUploadRunning_ = false;
    if (finish) finish(ok);
  };
  std::shared_ptr<Login> user = study.member;
  std::shared_ptr<DatabaseQueue> database = study.database;
  if (!user || !database) {
    // No member's database: there is no record to send.
    done(false);
    return;
  }
  // Every step reads and writes the member's own database.
  SqliteManager::UsingQueue scope(database);
  const base::Settings& settings = context_.settings();
  std::optional<SentRecord> last = lastSentRecord();
  if (!last || last->answered) {
    sendNewRecord(study.rows, user, last ? last->datetime : "", database, settings, done);
    return;
  }
  // The record sent last got no answer (the client was stopped, or the
  // connection lost): the server may have counted it already. It goes again
  // as it was, before any new record is built from counters that still
  // hold what it carried; then the counters studied since go in a new one.
  // That the study is counted once rests on the server: it must know a
  // record it has counted (by its user, datetime, digest and content) and
  // answer it again without counting it. A server that counts every record
  // it receives counts this one twice.
  sendSentRecord(*last, true, settings.baseUrl(), database,
                 [this, user, database, datetime = last->datetime, done](Outcome outcome) {
                   if (outcome != Outcome::Accepted) {
                     done(false);
                     return;
                   }
                   // The server time of the new record is waited for off the main thread.
                   dispatch::global([this, user, database, datetime, done] {
                     SqliteManager::UsingQueue scope(database);
                     auto rows = CommonDao::sharedInstance().selectScormStudyLearnTimesNotZero();
                     if (rows.empty()) {
                       done(true);
                       return;
                     }
                     sendNewRecord(rows, user, datetime, database, context_.settings(), done);
                   });
                 });
}
