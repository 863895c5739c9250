#include "courses/EnrolmentActions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/Enrolments.h"
#include "core/net/HttpManager.h"
#include "core/net/ReadBack.h"
#include "core/net/UserModel.h"
#include "core/net/MemberAction.h"
#include "core/store/AssignDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "core/util/MemberRecords.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"

struct EnrolmentActions::Action {
  explicit Action(signin::Action by) : by(std::move(by)) {}

  signin::Action by;  // the member's action: their sign-in, id and folder
  From from = From::CoursePage;
  bool elect = false;
  bool recorded = false;  // this action wrote the course's unsettled record
  std::optional<Pending> before;  // what the record held before it did
  Course course;       // as its screen showed it then
  std::string courseID;
  std::string enrolment;  // an unelect's
  std::string assignID;   // an elect's assignment, or ""
  ui::Weak<EnrolmentObserver> sender;
  InFlight::Held held;
  MemberRecords::Out out;  // while its request is out
};

namespace {

using json = nlohmann::json;

// The member's records of what is unsettled of their elects and unelects,
// by course.
MemberRecords& unsettled() { return MemberRecords::of("enrolment"); }

// The answer object of a whole-answer request, or nullptr.
const json* answerOf(const std::optional<JsonList>& list) { return list ? jsonlist::at<json>(*list, 0) : nullptr; }

bool takenBy(const json& answer) { return base::intValue(base::objectWithKey(answer, "status")) == 1; }

std::string messageOf(const json& answer) { return base::textOf(base::objectWithKey(answer, "message")); }

int32_t countOf(const json& answer) {
  return static_cast<int32_t>(base::intValue(base::objectWithKey(answer, "elective_count")));
}

// The course's count after an elect read back from the enrolment list: the
// list's own when it carries one, else one more than was shown.
int32_t countAfter(const Course& shown, const Course& listed) {
  return listed.elective > 0 ? listed.elective : shown.elective + 1;
}

}  // namespace

EnrolmentActions& EnrolmentActions::shared() { return base::AppContext::current().single<EnrolmentActions>(); }

void EnrolmentActions::showPage(EnrolmentObserver* page, const std::string& courseID) {
  shown_ = page;
  shownCourse_ = courseID;
}

EnrolmentObserver* EnrolmentActions::shownPage(const std::string& courseID) const {
  auto* page = shown_.get();
  return page && shownCourse_ == courseID ? page : nullptr;
}

// --- what is unsettled ---------------------------------------------------------------

namespace {

nlohmann::json toJson(const EnrolmentActions::Pending& p) {
  return {{"kind", static_cast<int>(p.kind)}, {"count", p.count}, {"message", p.message}};
}

}  // namespace

std::optional<EnrolmentActions::Pending> EnrolmentActions::pending(const ActionPtr& a) const {
  const std::optional<json> record = unsettled().find(a->by, a->courseID);
  if (!record || !record->is_object()) return std::nullopt;
  const int64_t kind = base::intValue(base::objectWithKey(*record, "kind"));
  if (kind < 0 || kind > static_cast<int64_t>(Unsure::UnelectUnknown)) return std::nullopt;
  return Pending{static_cast<Unsure>(kind), static_cast<int32_t>(base::intValue(base::objectWithKey(*record, "count"))),
                 base::textOf(base::objectWithKey(*record, "message"))};
}

void EnrolmentActions::record(const ActionPtr& a, const Pending& p, bool overwrite) {
  if (!a->recorded) a->before = pending(a);
  if (!overwrite && a->recorded) return;
  a->recorded = true;
  unsettled().keep(a->by, a->courseID, toJson(p));
}

void EnrolmentActions::showLater(const ActionPtr& a, const std::string& text) {
  if (text.empty()) return;
  a->by.after(kMessageDelay, "the outcome of an elect or unelect",
              [text] { ShowManager::sharedManager().showInfo(text); });
}

// --- electing ---------------------------------------------------------------------

EnrolmentActions::ActionPtr EnrolmentActions::begin(const Course& course, EnrolmentObserver* sender) {
  auto a = std::make_shared<Action>(signin::Action::current());
  a->course = course;
  a->courseID = std::to_string(course.courseID);
  a->sender = sender;
  a->held = InFlight::shared().start(enrolments::actionKey(a->courseID), kRefusal);
  if (!a->held) return nullptr;
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    ended(a, DataManager::kNetworkFailedText);
    return nullptr;
  }
  return a;
}

void EnrolmentActions::elect(const Course& course, const std::string& assignID, EnrolmentObserver* sender) {
  auto a = begin(course, sender);
  if (!a) return;
  a->elect = true;
  a->assignID = assignID;
  const std::optional<Pending> unsure = pending(a);
  if (!unsure || unsure->kind == Unsure::UnelectUnknown) {
    sendElect(a);
    return;
  }
  if (unsettled().isOut(a->by, a->courseID)) {
    // The earlier elect (of an earlier sign-in) is still out: no look can
    // tell.
    ended(a, kElectUnknownText);
    return;
  }
  // An earlier elect may have been taken: the enrolment list tells before
  // the course is elected a second time.
  const Pending earlier = *unsure;
  lookUp(a, [a, earlier](const std::optional<std::shared_ptr<Course>>& found) {
    auto& self = shared();
    if (found && *found) {
      const bool answered = earlier.kind == Unsure::ElectTaken;
      self.elected(a, (*found)->user_course_id, answered ? earlier.count : countAfter(a->course, **found),
                   answered ? earlier.message : kElectTakenText);
    } else if (earlier.kind == Unsure::ElectTaken) {
      self.ended(a, kElectUnconfirmedText);
    } else if (!found) {
      self.ended(a, kElectUnknownText);
    } else {
      // Not taken after all: this tap elects.
      unsettled().forget(a->by, a->courseID);
      self.sendElect(a);
    }
  });
}

void EnrolmentActions::sendElect(const ActionPtr& a) {
  // Unsettled until an answer or a look tells, also across a kill: the
  // next elect of the course then looks first.
  record(a, Pending{Unsure::ElectUnknown, 0, ""});
  a->out = unsettled().sending(a->by, a->courseID);
  device::Query query{{"user_id", a->by.member()}, {"course_id", a->courseID}};
  if (!a->assignID.empty()) query.emplace_back("assign_id", a->assignID);
  // Type 8 hands back only the answer to this very request: an answer stored
  // by an earlier elect is never taken for this one's.
  DataManager::sharedManager().parseJsonData(
      device::address("course!elective", query), "elective.json", true, jsontype::kWholeAnswer,
      [a](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string&,
          const net::HttpError* lost) {
        auto& self = shared();
        const json* answer = answerOf(list);
        if (!answer && lost) {
          // Never reached the server: not taken. Reached it, the answer
          // lost: the enrolments tell once they show it, else it is unknown
          // (a time-out is no answer: the server may still be at it).
          if (!readback::mayHaveActed(lost)) return self.failed(a, kElectFailedText);
          auto found = std::make_shared<std::shared_ptr<Course>>();
          readback::confirm(self.look(a, found), [a, found](bool seen) {
            auto& self = shared();
            if (seen) return self.elected(a, (*found)->user_course_id, countAfter(a->course, **found), kElectTakenText);
            self.ended(a, kElectUnknownText);
          });
          return;
        }
        if (!answer) {
          // An answer that does not read: the enrolments tell whether the
          // server took it.
          self.lookUp(a, [a](const std::optional<std::shared_ptr<Course>>& found) {
            auto& self = shared();
            if (found && *found) {
              self.elected(a, (*found)->user_course_id, countAfter(a->course, **found), kElectTakenText);
            } else if (found) {
              self.failed(a, kElectFailedText);
            } else {
              self.ended(a, kElectUnknownText);
            }
          });
          return;
        }
        if (!takenBy(*answer)) {
          self.failed(a, messageOf(*answer));
          return;
        }
        const std::string enrolment = modelfields::textIDField(*answer, "user_course_id");
        if (!enrolment.empty()) {
          self.elected(a, enrolment, countOf(*answer), messageOf(*answer));
          return;
        }
        // Taken, but without the enrolment the rows need: the enrolment
        // list names it. Until it is found the elect stays unsure, so
        // nothing elects the course a second time.
        const Pending taken{Unsure::ElectTaken, countOf(*answer), messageOf(*answer)};
        self.record(a, taken, true);
        self.lookUp(a, [a, taken](const std::optional<std::shared_ptr<Course>>& found) {
          auto& self = shared();
          if (found && *found)
            self.elected(a, (*found)->user_course_id, taken.count, taken.message);
          else
            self.ended(a, kElectUnconfirmedText);
        });
      });
}

void EnrolmentActions::elected(const ActionPtr& a, const std::string& enrolment, int32_t count,
                               const std::string& message) {
  unsettled().forget(a->by, a->courseID);
  Course course = a->course;
  course.user_course_id = enrolment;
  course.assign_id = a->assignID;
  course.elective = count;
  AssignDao::sharedInstance().updateAssignCourse(course);
  auto& db = SqliteManager::sharedManager();
  db.executeUpdateWithSql(SqlStatement(
      "insert into user_course (course_id, user_course_id, status, progress, complete_year, elective_time, "
      "user_course_type) VALUES (?, ?, ?, ?, ?, ?, ?)",
      std::vector<SqlValue>{course.courseID, enrolment, course.status,
                            base::strings::format("%.3f", std::min(1.0f, course.progress)), course.completeYear,
                            course.electiveTime, a->assignID.empty() ? 1 : 0}));
  db.executeUpdateWithSql(SqlStatement("update course set elective_count = ? where id = ?",
                                       std::vector<SqlValue>{count, course.courseID}));
  // An enrolment list asked for before this answer came lacks the new one.
  enrolments::changedHere();
  a->held->release();
  tell(a, EnrolmentChange{a->courseID, enrolment, a->assignID, count}, true);
  showLater(a, message);
  if (auto* sender = a->sender.get()) sender->enrolmentActionEnded(a->courseID);
}

// --- unelecting ---------------------------------------------------------------------

void EnrolmentActions::unelect(From from, const Course& course, const std::string& enrolment,
                               EnrolmentObserver* sender) {
  auto a = begin(course, sender);
  if (!a) return;
  a->from = from;
  a->enrolment = enrolment;
  const std::optional<Pending> unsure = pending(a);
  if (!unsure || unsure->kind != Unsure::UnelectUnknown) {
    sendUnelect(a);
    return;
  }
  if (unsettled().isOut(a->by, a->courseID)) {
    ended(a, kUnelectUnknownText);
    return;
  }
  // An earlier unelect may have been taken: the enrolment list tells first.
  lookUp(a, [a](const std::optional<std::shared_ptr<Course>>& found) {
    auto& self = shared();
    if (!found) {
      self.ended(a, kUnelectUnknownText);
    } else if (!*found) {
      self.unelected(a, kUnelectTakenText);
    } else {
      unsettled().forget(a->by, a->courseID);
      self.sendUnelect(a);
    }
  });
}

void EnrolmentActions::sendUnelect(const ActionPtr& a) {
  record(a, Pending{Unsure::UnelectUnknown, 0, ""});
  a->out = unsettled().sending(a->by, a->courseID);
  DataManager::sharedManager().parseJsonData(
      device::address("course!unelective", {{"user_id", a->by.member()}, {"user_course_id", a->enrolment}}),
      "unelective.json", false, jsontype::kWholeAnswer,
      [a](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string&,
          const net::HttpError* lost) {
        auto& self = shared();
        if (const json* answer = answerOf(list)) {
          if (takenBy(*answer))
            self.unelected(a, messageOf(*answer));
          else
            self.failed(a, messageOf(*answer));
          return;
        }
        if (lost) {
          // As for an elect: never sent is not taken; a lost answer is
          // taken once the enrolments lack it, else unknown.
          if (!readback::mayHaveActed(lost)) return self.failed(a, kUnelectFailedText);
          readback::confirm(self.look(a, std::make_shared<std::shared_ptr<Course>>()), [a](bool seen) {
            auto& self = shared();
            if (seen) return self.unelected(a, kUnelectTakenText);
            self.ended(a, kUnelectUnknownText);
          });
          return;
        }
        // An answer that does not read: the enrolment list tells whether
        // the server took it.
        self.lookUp(a, [a](const std::optional<std::shared_ptr<Course>>& found) {
          auto& self = shared();
          if (!found) {
            self.ended(a, kUnelectUnknownText);
          } else if (!*found) {
            self.unelected(a, kUnelectTakenText);
          } else {
            self.failed(a, kUnelectFailedText);
          }
        });
      });
}

void EnrolmentActions::unelected(const ActionPtr& a, const std::string& message) {
  // Whatever was unsure of the course is over: the next elect elects.
  unsettled().forget(a->by, a->courseID);
  const bool fromPage = a->from == From::CoursePage;
  auto& db = SqliteManager::sharedManager();
  db.executeUpdateWithSql({"delete from user_course where user_course_id = ?", {a->enrolment}});
  // An enrolment list asked for before this answer came still holds it.
  enrolments::changedHere();
  // The course page's unelect takes the enrolment's study rows along; the
  // list's leaves them (its unsent study is the server's to forget).
  if (fromPage) StudyDao::sharedInstance().deleteScormStudyWithUserCourseID(a->enrolment);

  int64_t left = 0;
  db.executeQueryWithSql({"select count(*) as n from user_course where course_id = ?", {a->course.courseID}},
                         [&left](const json& row) { left = base::intValue(base::objectWithKey(row, "n")); });
  auto& hub = DataManager::sharedManager();
  if (left == 0) {
    // The course's last enrolment went: its downloads and files go with it,
    // the page's own fetches of its files first, so none of them fails on
    // a file removed under it.
    const Course& course = a->course;
    hub.stopDownload(1, a->courseID);
    hub.cancelFileFetches(course.courseNO);
    if (base::files::isSafeComponent(course.courseNO)) {
      FileManager::sharedManager().deleteBelowUserFolder("temporary/" + course.courseNO);
      FileManager::sharedManager().deleteBelowUserFolder("course/" + course.courseNO, true);
    } else {
      base::log::line("refused course number: " + course.courseNO);
    }
    DownloadCourseDao::sharedInstance().deleteCourse(course.courseID);
  }
  hub.startDownloadFromWaiting();

  const int32_t count = a->course.elective - 1;
  if (fromPage)
    db.executeUpdateWithSql(SqlStatement("update course set elective_count = ? where id = ?",
                                         std::vector<SqlValue>{count, a->course.courseID}));
  // The hub's elected state is the course page's: with none up, the list's
  // unelect leaves it unelected.
  if (!fromPage && !shown_.get()) hub.isChoose = false;
  a->held->release();
  EnrolmentChange change{a->courseID, a->enrolment, "", count};
  change.fromList = !fromPage;
  tell(a, change, false);
  showLater(a, message);
  if (auto* sender = a->sender.get()) sender->enrolmentActionEnded(a->courseID);
}

// --- both ---------------------------------------------------------------------------

void EnrolmentActions::failed(const ActionPtr& a, const std::string& message) {
  // Not taken: what was unsettled before this action stays so, and
  // nothing more.
  if (a->recorded) {
    if (a->before)
      unsettled().keep(a->by, a->courseID, toJson(*a->before));
    else
      unsettled().forget(a->by, a->courseID);
  }
  ended(a, message);
}

void EnrolmentActions::ended(const ActionPtr& a, const std::string& message) {
  a->held->release();
  showLater(a, message);
  if (auto* sender = a->sender.get()) sender->enrolmentActionEnded(a->courseID);
}

void EnrolmentActions::tell(const ActionPtr& a, EnrolmentChange change, bool elect) {
  auto* sender = a->sender.get();
  bool pageTook = false;
  if (sender) {
    change.sentHere = true;
    const bool took = elect ? sender->enrolmentElected(change) : sender->enrolmentUnelected(change);
    pageTook = took && a->from == From::CoursePage;
  }
  if (pageTook) return;
  // The page that sent it has gone (or a list sent it): the course page of
  // the course on show takes it.
  auto* page = shownPage(a->courseID);
  if (!page || page == sender) return;
  change.sentHere = false;
  if (elect)
    page->enrolmentElected(change);
  else
    page->enrolmentUnelected(change);
}

void EnrolmentActions::lookUp(const ActionPtr& a,
                              std::function<void(const std::optional<std::shared_ptr<Course>>& match)> found) {
  // A look for the member who acted, as a continuation of their action: it
  // goes out, and tells, only while their sign-in stands, and stores
  // nothing.
  using Courses = std::vector<std::shared_ptr<Course>>;
  if (!a->by.stands("the enrolments, to tell an elect's or unelect's outcome")) return;
  signin::Action::Scope acting(a->by);
  readback::read<std::optional<Courses>>(
      device::address("user_course!all", {{"user_id", a->by.member()}}),
      [](std::string text) { return UserModel::coursesOf(std::move(text)); },
      [a, found](std::optional<std::optional<Courses>> courses) {
        if (!courses || !*courses) {
          base::log::line("the enrolments, to tell an elect's or unelect's outcome (user_course!all): no answer");
          found(std::nullopt);
          return;
        }
        // An elect's enrolment: a compulsory one under its assignment,
        // else an elective one. An unelect's: its own.
        const int32_t kind = a->assignID.empty() ? 1 : 0;
        std::shared_ptr<Course> match;
        for (const auto& c : **courses) {
          if (!c || std::to_string(c->courseID) != a->courseID || !Course::isEnrolmentID(c->user_course_id))
            continue;
          if (a->elect ? c->user_course_type == kind && (kind != 0 || c->assign_id == a->assignID)
                       : c->user_course_id == a->enrolment)
            match = c;
        }
        found(match);
      });
}

readback::Look EnrolmentActions::look(const ActionPtr& a, std::shared_ptr<std::shared_ptr<Course>> found) {
  return [a, found](const readback::Told& told) {
    shared().lookUp(a, [a, found, told](const std::optional<std::shared_ptr<Course>>& match) {
      if (!match) return told(readback::Seen::NoAnswer);
      *found = *match;
      // An elect is seen by its enrolment, an unelect by its enrolment gone.
      told(static_cast<bool>(*match) == a->elect ? readback::Seen::There : readback::Seen::NotThere);
    });
  };
}
