#pragma once
// One home for what an elect or an unelect of a course changes: the request,
// and, once the server has taken it, the member's rows (the enrolment, the
// course's count, the assignment link, the study rows), the course's files
// and downloads, and the message. Each action changes what its own screen's
// action changes, whatever screen is on show when the answer lands:
//
//   action                      enrolment  study rows  count row  files and downloads
//   elect (course page)         stored     -           stored     -
//   unelect (course page)       deleted    deleted     stored     with the course's last enrolment
//   unelect (electives list)    deleted    kept        -          with the course's last enrolment
//
// The screens only observe: the one that sent the action (while it is up)
// and the course page of that course on show (the page loaded last, whose
// elected state the hub holds) update what they show (footer, count,
// player, a list's row). An answer that lands after its member's sign-in
// passed (a sign-out, another member's sign-in: signin::Action) is dropped
// by the request layer: it changes nothing and shows nothing.
//
// An answer that did not come (the server may have acted, then the
// connection was cut, or the time ran out while it worked) is looked up in
// the member's enrolments ("user_course!all") before the member is told,
// and again a little later while they do not show it (readback::confirm).
// What none of the looks shows is unknown: the member is told so, and the
// next elect or unelect of the course looks first instead of sending
// again. A request that never reached the server failed. So does an elect the server
// took without naming its enrolment ("选课未完成,请稍后重试" while the list
// lacks it), until an unelect of the course is taken.
//
//   // the course page's footer, not elected:
//   EnrolmentActions::shared().elect(*course, assignment, this);
//   // its question answered "确定", or a row of the electives list:
//   EnrolmentActions::shared().unelect(EnrolmentActions::From::CoursePage, *course, enrolment, this);
//
// One instance per application context. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/model/Course.h"
#include "core/net/ReadBack.h"
#include "core/util/InFlight.h"
#include "platform/ui/Weak.h"

// What a taken elect or unelect changed, as its observers are told.
struct EnrolmentChange {
  std::string courseID;   // decimal text
  std::string enrolment;  // elected: the new enrolment; unelected: the one that went
  std::string assignID;   // an elect under an assignment: its id; else ""
  int32_t count = 0;      // the course's electing users after a course page's action
  bool fromList = false;  // an unelect swiped from the electives list
  bool sentHere = false;  // told to the screen that sent the action
};

// A screen that shows what an elect or unelect changed. Each answers whether
// it took the change as its own (a screen that shows another course, or
// the course in another state, does not).
class EnrolmentObserver : public ui::Delegate {
 public:
  virtual bool enrolmentElected(const EnrolmentChange& change) { return false; }
  virtual bool enrolmentUnelected(const EnrolmentChange& change) { return false; }
  // The action this screen sent has ended, whatever came of it.
  virtual void enrolmentActionEnded(const std::string& courseID) {}
};

class EnrolmentActions {
 public:
  enum class From { CoursePage, ElectivesList };

  // What a tap is told while an elect or unelect of the course is out.
  static constexpr const char* kRefusal = "not sent: an elect or unelect of this course is still waiting for its answer";
  static constexpr const char* kElectFailedText = "选课失败";
  // An elect the server took whose enrolment could not be found.
  static constexpr const char* kElectUnconfirmedText = "选课未完成,请稍后重试";
  // An elect or unelect whose answer did not come and whose outcome the
  // enrolment list could not tell.
  static constexpr const char* kElectUnknownText = "选课结果未知,请稍后查看";
  static constexpr const char* kUnelectUnknownText = "退选结果未知,请稍后查看";
  // An answer that did not come, its outcome read in the enrolment list.
  static constexpr const char* kElectTakenText = "选课成功";
  static constexpr const char* kUnelectTakenText = "退选成功";
  static constexpr const char* kUnelectFailedText = "退选失败";
  static constexpr double kMessageDelay = 0.2;

  static EnrolmentActions& shared();

  // `page` shows `courseID` and holds the hub's elected state (the course
  // page loaded last): an answer whose own page has gone reaches it.
  void showPage(EnrolmentObserver* page, const std::string& courseID);

  // Elects the course (`course`: its id, status, progress, years and count
  // as shown), under the assignment `assignID` when not empty (a
  // compulsory enrolment; else an elective one). Refused (InFlight) while
  // an elect or unelect of the course is out.
  void elect(const Course& course, const std::string& assignID, EnrolmentObserver* sender);
  // Unelects the course's enrolment `enrolment`, with the effects of the
  // screen `from`. Offline: "网络连接失败! " and nothing else. Refused as
  // elect is.
  void unelect(From from, const Course& course, const std::string& enrolment, EnrolmentObserver* sender);

  // What is not known of an earlier action of a course (kept in the
  // member's records, MemberRecords "enrolment", by course).
  enum class Unsure { ElectTaken, ElectUnknown, UnelectUnknown };
  struct Pending {
    Unsure kind = Unsure::ElectUnknown;
    // ElectTaken: the server's count and message.
    int32_t count = 0;
    std::string message;
  };

 private:
  struct Action;
  using ActionPtr = std::shared_ptr<Action>;

  // The action of `sender` on `course` under way (its InFlight key held),
  // or nullptr when it is refused or cannot go (offline: said).
  ActionPtr begin(const Course& course, EnrolmentObserver* sender);
  void sendElect(const ActionPtr& a);
  void sendUnelect(const ActionPtr& a);
  // Looks the action's course up in the member's enrolments: `found` gets
  // the enrolment of the action in this very answer (an elect's: the one it
  // would have made; an unelect's: its own), nullptr when the answer lacks
  // it, nullopt when no answer came.
  void lookUp(const ActionPtr& a, std::function<void(const std::optional<std::shared_ptr<Course>>& found)> found);
  // One look for an action whose answer was lost (readback::confirm):
  // There when the enrolments show it taken (an elect's enrolment, kept in
  // `found`; an unelect's enrolment gone).
  readback::Look look(const ActionPtr& a, std::shared_ptr<std::shared_ptr<Course>> found);
  // What is unsettled of an earlier action of the member on the course.
  std::optional<Pending> pending(const ActionPtr& a) const;
  // Records the action as unsettled (before it goes out, also across a
  // kill), once per action unless `overwrite`.
  void record(const ActionPtr& a, const Pending& p, bool overwrite = false);
  // `text` shown a moment later, while the action's sign-in stands.
  void showLater(const ActionPtr& a, const std::string& text);
  void elected(const ActionPtr& a, const std::string& enrolment, int32_t count, const std::string& message);
  void unelected(const ActionPtr& a, const std::string& message);
  // The action ended without a change: `message` shows ("" nothing).
  void ended(const ActionPtr& a, const std::string& message);
  // The server did not take it (or it never reached the server): ended,
  // and what it recorded as unsettled undone.
  void failed(const ActionPtr& a, const std::string& message);
  void tell(const ActionPtr& a, EnrolmentChange change, bool elect);
  EnrolmentObserver* shownPage(const std::string& courseID) const;

  ui::Weak<EnrolmentObserver> shown_;
  std::string shownCourse_;
};
