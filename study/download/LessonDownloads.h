#pragma once
// What the two screens that drive downloads (the chapter list of the course
// page and the download list) do alike with one lesson: check the network
// before a start and ask about cellular data, queue the lesson (its row
// written afresh, its video quality chosen, the engine's list reloaded, the
// first download handed over 0.2 s later), pause it and cancel it; and the
// texts their rows show.
//
//   switch (LessonDownloads::startGate()) {
//     case LessonDownloads::Gate::Allowed: LessonDownloads::queue(*course, lesson, button); break;
//     case LessonDownloads::Gate::AskConsent: LessonDownloads::consentAlert(this, 12)->show(); break;
//     default: break;  // "网络连接失败! " was shown, or nothing to do
//   }
//
// THREADS: main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CircularProgressView;
class Course;
class ImsmanifestXML;
namespace ui {
class AlertView;
class AlertViewDelegate;
class AttributedString;
struct Font;
}  // namespace ui

class LessonDownloads {
 public:
  static constexpr const char* kConsentTitle = "网络提醒";
  static constexpr const char* kConsentMessage = "现在是2G/3G/4G网络,下载内容将消耗您的流量,是否继续下载?";
  static constexpr const char* kConsentStop = "停止";
  static constexpr const char* kConsentDownload = "下载";
  static constexpr const char* kLessonRefusedText = "课时文件无效,无法下载";
  static constexpr double kHandOverDelay = 0.2;
  static constexpr double kRefreshDelay = 0.5;

  enum class Gate {
    NoNetwork,   // "网络连接失败! " has been shown
    Allowed,     // Wi-Fi, or cellular with the user's consent
    AskConsent,  // cellular without it
    Nothing,     // reachable, but neither Wi-Fi nor cellular
  };
  static Gate startGate();

  // The gate in front of a start: `start` runs on an allowed network; on
  // cellular without consent the question (tagged) is shown instead. False
  // without a network ("网络连接失败! " shown), true otherwise.
  static bool startOrAsk(ui::AlertViewDelegate* delegate, int64_t consentTag, const std::function<void()>& start);
  // A tap on a row's download button, by the lesson's state: 0 or 6 start
  // (through startOrAsk with `start`), 2 or 3 pause, 4 `finished`, any other
  // cancel. False when a start found no network (nothing else happened).
  static bool tapButton(ImsmanifestXML& lesson, const std::string& key, ui::AlertViewDelegate* delegate,
                        int64_t consentTag, const std::function<void()>& start,
                        const std::function<void()>& finished);
  // A visible row's button shows the lesson (its status and progress, and
  // that its package is being unpacked, on any network, so the button and
  // the status line tell the same) and,
  // while the engine lists a job of its key, the job is bound to it, so the
  // engine moves the button as the file comes in: on Wi-Fi, or on cellular
  // with consent for a lesson not finished. On any other network nothing is
  // bound.
  static void bindRow(const std::shared_ptr<CircularProgressView>& button,
                      const std::shared_ptr<ImsmanifestXML>& lesson, const std::string& key);
  // The lesson as the engine knows it now, for a row read from the database
  // (which may lag behind): a download that failed in this run is status 6
  // with the progress it kept, whatever the row says (unless the row is
  // gone or finished since); a lesson stored as downloading (1, 3) that
  // nothing moves (a sign-out, the network or the end of a run cut it
  // short) waits (2): the engine takes it up in its turn, as it takes a
  // queued one (DataManager::isInterrupted).
  static void showEngineState(ImsmanifestXML& lesson, const std::string& key);
  // The status line of the lesson's row: why its download failed when the
  // user was told ("存储空间不足"...; in this run, or as its row kept it from
  // an earlier one), "解压中" while its package is being unpacked, else
  // statusText.
  static std::string statusText(const ImsmanifestXML& lesson, const std::string& key);
  // Whether the lesson of the course may be queued: not a lesson whose
  // names cannot be paths on the device (a course number, lesson folder or
  // file name that is not one safe path component, or a courseware type
  // without a file), nor one whose package was refused in this run (by the
  // engine or the course page's own fetch: DataManager::packageRefusal). A
  // refusal is logged once and, with `say`, told ("课时文件无效,无法下载", or
  // the package's refusal); nothing is written.
  static bool mayQueue(const Course& course, ImsmanifestXML& lesson, bool say);

  // The cellular-data question ("停止" index 0, "下载" index 1), not shown yet.
  static std::shared_ptr<ui::AlertView> consentAlert(ui::AlertViewDelegate* delegate, int64_t tag);
  // The answer: "isEnable3G" stored and written out.
  static void storeConsent(bool allowed);

  // Queues the lesson of the course, when mayQueue (else nothing changes and
  // false): waiting (2) when the engine's list holds a job, else 1 (a
  // three-screen lesson still lacking its package) or 3, with the button
  // showing it; its row written afresh; the video file of a several-quality
  // course chosen by "DownDefinition" and stored in its "scorm" row; the
  // unfinished rows loaded into the list; then the first download handed
  // over 0.2 s later (an idle engine, which counts as busy until then) or
  // the engine asked to start from waiting. A row that cannot be written
  // (storeQueued) queues nothing: false, the lesson as it was.
  static bool queue(const Course& course, ImsmanifestXML& lesson, CircularProgressView* button);
  // The queued lesson's row written afresh (DownloadCourseDao::insertFresh).
  // False when it cannot be: logged and, with `say`, told ("存储空间不足" on a
  // full disk, else "文件写入失败"); a lesson without its row is not queued,
  // since nothing would fetch it while it read as downloading.
  static bool storeQueued(const std::string& key, int32_t status, float progress, bool say);
  // The lesson's job to the engine, by what the lesson lacks
  // (DataManager::handOver).
  static void handOver(const std::string& key);
  // Pauses a waiting or downloading lesson: its request cancelled, status 6
  // with its progress kept (row too), its job out of the list, the next
  // waiting lesson started.
  static void pause(ImsmanifestXML& lesson, const std::string& key);
  // Cancels a lesson: its request cancelled, its row deleted, status 0, its
  // job out of the list, the next waiting lesson started.
  static void cancel(ImsmanifestXML& lesson, const std::string& key);
  // CommonDao::selectScormAndDownloadCourse: the unfinished rows join the list.
  static void loadDownloadCourse();
  // After start all or pause all: 0.5 s later the unfinished rows join the
  // list and `refresh` runs (the screen redraws from the rows); with
  // `startWaiting`, in a further turn the engine starts from waiting.
  static void refreshLater(std::function<void()> refresh, bool startWaiting);

  // The lesson's number: its folder with every "sco" removed ("sco12" -> "12").
  static std::string lessonNumber(const ImsmanifestXML& lesson);
  // The status line of a row: "等待中", "下载中", "暂停中" or "".
  static std::string statusText(int32_t status);
  // The title as the lesson rows show it: the font and a line spacing of 5.
  static ui::AttributedString styledTitle(const std::string& text, const ui::Font& font);
  // A lesson row's height at that title width: the title (system font 15,
  // line spacing 5) or one line, whichever is higher, plus 2, plus 39 with
  // a length line and 20 without.
  static double rowHeight(const std::string& title, bool hasLength, double width);

  // A downloaded size, given in megabytes, as the rows and the course
  // page's line show it: whole megabytes ("3M", with `longUnit` "3MB"), and
  // under one megabyte whole kilobytes ("12K", "12KB"; at least 1 for any
  // size above 0), so that a small lesson never reads as 0. Exactly 0:
  // "0M" ("0MB").
  static std::string sizeText(double megabytes, bool longUnit);
  // A downloaded lesson's size as its row shows it: sizeText of its files
  // ("<course no>/<lesson folder>" below "course", FileManager::
  // countedCourseSize), "" while they are counted off the main loop;
  // `counted` runs on the main loop once the count is in.
  static std::string lessonSizeText(const std::string& lessonPath, std::function<void()> counted);

  // The video file for a download quality: 0 "1_L.mp4", 1 "1.mp4", 2
  // "1_H.mp4"; "" for any other value.
  static std::string qualityFile(int64_t definition);
};
