/*
 * Implements the shared lesson-download steps as static helpers over the app's singletons:
 * UtilManager for reachability, UserDefaults for the cellular consent and the chosen quality,
 * DownloadCourseDao and ScormDao for the stored rows, and DataManager as the engine that holds the
 * job list, the failures and the hand-overs. A start runs startGate, then startOrAsk, then the
 * caller's start, usually queue. queue checks mayQueue, writes the row through storeQueued and
 * reloads the list. It then either schedules the delayed hand-over or asks the engine to start
 * from waiting. pause and cancel each stop the request, drop the job and let the next waiting
 * lesson start.
 */
#include "study/download/LessonDownloads.h"

#include <algorithm>
#include <cmath>

#include "core/model/Course.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/net/MemberAction.h"
#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/ScormDao.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "study/download/CircularProgressView.h"

// Order matters here. A missing network is checked first and is the only case that shows a
// message. Wi-Fi is checked before cellular, so a stored refusal of cellular data never blocks a
// Wi-Fi start.
LessonDownloads::Gate LessonDownloads::startGate() {
  auto& util = UtilManager::sharedManager();
  if (!util.isEnableNetWork()) {
    ShowManager::sharedManager().showInfo(DataManager::kNetworkFailedText);
    return Gate::NoNetwork;
  }
  if (util.isEnableWIFI()) return Gate::Allowed;
  // On cellular the stored "isEnable3G" answer decides between starting now and asking.
  // storeConsent writes that answer once the user has replied.
  if (util.isEnable3G())
    return base::UserDefaults::standard().boolForKey("isEnable3G") ? Gate::Allowed : Gate::AskConsent;
  return Gate::Nothing;
}

bool LessonDownloads::startOrAsk(ui::AlertViewDelegate* delegate, int64_t consentTag,
                                 const std::function<void()>& start) {
  switch (startGate()) {
    case Gate::NoNetwork:
      return false;
    case Gate::Allowed:
      if (start) start();
      break;
    case Gate::AskConsent:
      // `start` is not run here. The alert carries consentTag so the delegate can tell this
      // question from its other alerts and act on the answer.
      consentAlert(delegate, consentTag)->show();
      break;
    case Gate::Nothing:
      break;
  }
  return true;
}

bool LessonDownloads::tapButton(ImsmanifestXML& lesson, const std::string& key, ui::AlertViewDelegate* delegate,
                                int64_t consentTag, const std::function<void()>& start,
                                const std::function<void()>& finished) {
  // Only 2 and 3 pause. Status 1, status 5 and any unknown code fall to the default and cancel,
  // which deletes the row.
  switch (lesson.status) {
    case 0:
    case 6:
      return startOrAsk(delegate, consentTag, start);
    case 2:
    case 3:
      pause(lesson, key);
      return true;
    case 4:
      if (finished) finished();
      return true;
    default:
      cancel(lesson, key);
      return true;
  }
}

void LessonDownloads::bindRow(const std::shared_ptr<CircularProgressView>& button,
                              const std::shared_ptr<ImsmanifestXML>& lesson, const std::string& key) {
  // A row without a button or without a lesson is left untouched.
  if (!button || !lesson) return;
  button->setProgress(lesson->progress);
  button->changProgressStatus(lesson->status);
  // Unpacking shows only for status 1 and only while the engine reports the key unpacking, the
  // same test statusText uses for "解压中".
  button->showUnpacking(lesson->status == 1 && DataManager::sharedManager().isUnpacking(key));
  auto& util = UtilManager::sharedManager();
  const bool consent = base::UserDefaults::standard().boolForKey("isEnable3G");
  // The display above is updated on every network. Binding needs Wi-Fi, or cellular with consent
  // for a lesson that is not status 4; otherwise the function returns here and any job stays
  // unbound.
  if (!util.isEnableWIFI() && !(util.isEnable3G() && lesson->status != 4 && consent)) return;
  // When the engine lists no job for the key, nothing is bound and the button shows only the
  // stored state.
  if (auto job = DataManager::sharedManager().downloadWithKey(key)) {
    job->cpv = button;
    job->setImsmanifest(lesson);
    job->cpv = button;
  }
}

void LessonDownloads::showEngineState(ImsmanifestXML& lesson, const std::string& key) {
  auto& hub = DataManager::sharedManager();
  // A lesson without a row (deleted since) or finished has no failure to show.
  const auto* failure = lesson.status != 0 && lesson.status != 4 ? hub.downloadFailure(key) : nullptr;
  if (failure) {
    // A recorded failure overrides the row with status 6 and the failure's own progress, and the
    // downloading check below is skipped.
    lesson.status = 6;
    lesson.progress = failure->progress;
    return;
  }
  const bool downloading = lesson.status == 1 || lesson.status == 3 || lesson.status == 5;
  // Example: a row stored as 3 whose key the engine is not downloading becomes 2. A row stored as
  // 2 or 6 stays as it is.
  if (downloading && !hub.isDownloading(key)) lesson.status = 2;
}

std::string LessonDownloads::statusText(const ImsmanifestXML& lesson, const std::string& key) {
  if (lesson.status == 6) {
    // This run's failure first (its row's write may have failed), else the
    // reason the row kept from an earlier run.
    const auto* failure = DataManager::sharedManager().downloadFailure(key);
    // A failure with an empty reason does not fall back to the row's reason. The line then goes on
    // to the checks below and reads statusText(6), "暂停中".
    const std::string& reason = failure ? failure->reason : lesson.downloadReason;
    if (!reason.empty()) return reason;
  }
  if (lesson.status == 1 && DataManager::sharedManager().isUnpacking(key)) return CircularProgressView::kUnpackingText;
  return statusText(lesson.status);
}

bool LessonDownloads::mayQueue(const Course& course, ImsmanifestXML& lesson, bool say) {
  const std::string key = ImsmanifestXML::lessonKey(course.courseID, lesson.identifierref);
  std::string text;
  // The text from Download::refusal goes only to the log. The user sees the general
  // kLessonRefusedText.
  if (const std::string why = Download::refusal(course.courseNO, course.coursewareType, lesson); !why.empty()) {
    base::log::line("download refused for lesson " + key + ": " + why);
    text = kLessonRefusedText;
  } else if (const std::string* refusal =
                 DataManager::sharedManager().packageRefusal(course.courseNO + "/" + lesson.lessonFolder())) {
    // The same package would be refused again: not fetched, but said.
    base::log::line("download of lesson " + key + " not started: its package was refused");
    text = *refusal;
  } else {
    return true;
  }
  if (say) ShowManager::sharedManager().showInfo(text);
  return false;
}

std::shared_ptr<ui::AlertView> LessonDownloads::consentAlert(ui::AlertViewDelegate* delegate, int64_t tag) {
  auto alert = ui::AlertView::make(std::string(kConsentTitle), std::string(kConsentMessage), delegate,
                                   std::string(kConsentStop), {kConsentDownload});
  alert->tag = tag;
  return alert;
}

void LessonDownloads::storeConsent(bool allowed) {
  auto& defaults = base::UserDefaults::standard();
  defaults.setBool("isEnable3G", allowed);
  defaults.synchronize();
}

bool LessonDownloads::queue(const Course& course, ImsmanifestXML& lesson, CircularProgressView* button) {
  auto& hub = DataManager::sharedManager();
  const std::string key = ImsmanifestXML::lessonKey(course.courseID, lesson.identifierref);
  // The stored file name is kept so that every refusal or write failure below can put it back.
  // Only a queue that succeeds keeps the chosen quality file.
  const std::string kept = lesson.storedFilename();
  if (course.definition == 1) {
    // qualityFile gives "" for an unknown "DownDefinition" value, and then the lesson's file name
    // is not changed.
    const std::string file = qualityFile(base::UserDefaults::standard().integerForKey("DownDefinition"));
    if (!file.empty()) lesson.setFilename(file);
  }
  // Checked before anything is written: a lesson that cannot be fetched
  // gets no row, so it never reads as downloading.
  if (!mayQueue(course, lesson, true)) {
    lesson.setFilename(kept);
    return false;
  }
  // Idle only when nothing is listed and nothing is still going on: a lesson
  // paused while its package unpacks has left the list, yet the engine is
  // busy with it until the unpack ends, and a start now would run beside it.
  const bool idle = hub.downloadCourseList.empty() && !hub.downloadsBusy();
  // What the engine starts with: the package of a three-screen lesson that
  // has none unpacked yet, else the media file.
  const int32_t status =
      !idle ? 2
            : (DataManager::lessonLacksPackage(course.coursewareType, course.courseNO, lesson.lessonFolder()) ? 1 : 3);
  // The row is written before any state held in memory changes, so a failed write leaves the
  // status, the reason and the failure record as they were.
  if (!storeQueued(key, status, lesson.progress, true)) {
    lesson.setFilename(kept);
    return false;
  }
  // The old failure and reason are dropped only once the row exists, so statusText stops showing
  // the earlier failure's text.
  hub.forgetDownloadFailure(key);
  lesson.downloadReason.clear();
  lesson.status = status;
  if (button) {
    button->setProgress(lesson.progress);
    // The button is told whether this lesson starts now (idle) or waits in the list.
    button->showProgressView(idle);
  }
  // The chosen file goes into the scorm row only for a course with several qualities, and only
  // after the row write has succeeded.
  if (course.definition == 1) ScormDao::sharedInstance().updateScormWithScoID(key, lesson.filename());
  // Reloading puts the new row into the engine's list before the hand-over or the start from
  // waiting looks for it.
  loadDownloadCourse();
  if (idle) {
    // Busy from now on: a second start before the hand-over waits behind
    // this lesson instead of overtaking it.
    hub.expectHandOver(key);
    // Always counted as handed over; it starts the lesson only while the
    // member's sign-in stands.
    dispatch::after(kHandOverDelay, [key, action = signin::Action::current()] {
      DataManager::sharedManager().handOver(key, action.stands("a download's hand-over"));
    });
  } else {
    // With the engine busy, the lesson joins the waiting ones, and the engine picks its next
    // lesson in turn.
    hub.startDownloadFromWaiting();
  }
  return true;
}

bool LessonDownloads::storeQueued(const std::string& key, int32_t status, float progress, bool say) {
  bool full = false;
  // insertFresh reports a full disk through `full`. That flag picks both the suffix of the log
  // line and the message shown.
  if (DownloadCourseDao::sharedInstance().insertFresh(key, status, progress, &full)) return true;
  base::log::format("download of lesson %s not queued: its row cannot be written%s", key.c_str(),
                    full ? " (the disk is full)" : "");
  if (say) ShowManager::sharedManager().showInfo(full ? DataManager::kNoSpaceText : DataManager::kWriteFailedText);
  return false;
}

void LessonDownloads::handOver(const std::string& key) { DataManager::sharedManager().handOver(key); }

void LessonDownloads::pause(ImsmanifestXML& lesson, const std::string& key) {
  auto& hub = DataManager::sharedManager();
  // Order: stop the request, store 6 with the kept progress, then take the job out of the list
  // before asking for the next waiting lesson.
  hub.stopDownload(0, key);
  lesson.status = 6;
  // The reason is cleared, while the progress is kept both in memory and in the row, so the lesson
  // can resume from it.
  lesson.downloadReason.clear();
  DownloadCourseDao::sharedInstance().updateStatus(key, 6, lesson.progress);
  hub.removeDownloadWithKey(key);
  hub.startDownloadFromWaiting();
}

void LessonDownloads::cancel(ImsmanifestXML& lesson, const std::string& key) {
  auto& hub = DataManager::sharedManager();
  hub.stopDownload(0, key);
  // Unlike pause, cancel also forgets this run's failure and deletes the row, so nothing of the
  // lesson is left to resume.
  hub.forgetDownloadFailure(key);
  DownloadCourseDao::sharedInstance().deleteLesson(key);
  lesson.status = 0;
  hub.removeDownloadWithKey(key);
  hub.startDownloadFromWaiting();
}

void LessonDownloads::loadDownloadCourse() { CommonDao::sharedInstance().selectScormAndDownloadCourse(); }

void LessonDownloads::refreshLater(std::function<void()> refresh, bool startWaiting) {
  // The member's action on the download screen: once their sign-in has
  // passed, the list a sign-out emptied stays empty and nothing of theirs
  // starts.
  const signin::Action action = signin::Action::current();
  // The sign-in is captured now, not when the delay ends. The start from waiting is posted to the
  // main loop through action.bind, so it is guarded by that same sign-in in its own later turn.
  action.after(kRefreshDelay, "the download list's refresh", [action, refresh = std::move(refresh), startWaiting] {
    loadDownloadCourse();
    if (refresh) refresh();
    if (startWaiting)
      dispatch::main(action.bind("starting the waiting downloads",
                                 [] { DataManager::sharedManager().startDownloadFromWaiting(); }));
  });
}

std::string LessonDownloads::lessonNumber(const ImsmanifestXML& lesson) {
  // A folder without "sco" comes back unchanged.
  return base::strings::replaceAll(lesson.lessonFolder(), "sco", "");
}

std::string LessonDownloads::statusText(int32_t status) {
  switch (status) {
    // Status 0, 4, 5 and any unknown code give "", so such rows show no status line.
    case 2:
      return "等待中";
    case 1:
    case 3:
      return "下载中";
    case 6:
      return "暂停中";
    default:
      return "";
  }
}

std::string LessonDownloads::sizeText(double megabytes, bool longUnit) {
  const char* unit = longUnit ? "B" : "";
  // The rounded kilobytes decide the unit. Example: 0.0004 MB is 0.41 KB, which rounds to 0 and is
  // raised to "1K". 0.9999 MB is 1023.9 KB, which rounds to 1024 and shows as "1M". A negative
  // size shows as "0M".
  const double kilobytes = std::round(megabytes * 1024);
  if (megabytes <= 0 || kilobytes >= 1024) return base::strings::format("%.fM%s", std::max(megabytes, 0.0), unit);
  return base::strings::format("%.fK%s", std::max(kilobytes, 1.0), unit);
}

std::string LessonDownloads::lessonSizeText(const std::string& lessonPath, std::function<void()> counted) {
  const auto size = FileManager::sharedManager().countedCourseSize(lessonPath, std::move(counted));
  // An empty optional means the count is still running. The row shows "" until `counted` runs.
  return size ? sizeText(*size, false) : "";
}

std::string LessonDownloads::qualityFile(int64_t definition) {
  switch (definition) {
    case 0:
      return "1_L.mp4";
    case 1:
      return "1.mp4";
    case 2:
      return "1_H.mp4";
    default:
      return "";
  }
}

ui::AttributedString LessonDownloads::styledTitle(const std::string& text, const ui::Font& font) {
  ui::TextAttributes attributes;
  attributes.font = font;
  ui::ParagraphStyle style;
  style.lineSpacing = 5;
  attributes.paragraphStyle = style;
  return ui::AttributedString(text, attributes);
}

double LessonDownloads::rowHeight(const std::string& title, bool hasLength, double width) {
  const ui::Font font = ui::Font::system(15);
  const double titleHeight = styledTitle(title, font).boundingSize(width).height;
  // A fixed one-line string measured at the same width sets the floor, so an empty or short title
  // still gets a full line's height.
  const double oneLine = styledTitle("单行", font).boundingSize(width).height;
  return std::max(titleHeight, oneLine) + 2 + (hasLength ? 39 : 20);
}
