#pragma once
// The course page, scene "CourseDetailViewController": one course with a
// header (name, electing users, comments, stars, four tabs), four pages side
// by side (information, chapter list, comments, the user's note), a join or
// quit button at the bottom, a rating sheet over a dimming mask, and an exam
// button in the navigation bar. For video courses the embedded player covers
// the top of the header.
//
//   auto page = std::dynamic_pointer_cast<CourseDetailViewController>(
//       ui::Storyboard::named("Main")->instantiate("CourseDetailViewController"));
//   page->courseID = "1001";
//   page->isSingleCourse = true;         // fetch the course record first
//   page->pushType = 4;                  // how it was opened (sets the elected state)
//   page->hidesBottomBarWhenPushed = true;
//   navigation->pushViewController(page, true);
//
// Opened, it reads the course's local row (fetched first when asked), builds
// its pages, and fetches the course's manifest into its lesson rows. Leaving
// pops first; once the page has left the navigation stack it takes its views
// apart and uploads the study record in the background, then tells its
// delegate refreshViewWith(0, 1).
//
// Main thread, except the upload after leaving (a background queue).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "courses/ChapterViewController.h"
#include "courses/CourseInfoView.h"
#include "courses/EnrolmentActions.h"
#include "courses/EvaluationSubmitViewController.h"
#include "courses/EvaluationViewController.h"
#include "courses/HeaderViewController.h"
#include "courses/NoteViewController.h"
#include "core/net/JsonList.h"
#include "core/util/InFlight.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"
#include "study/player/PlayerViewController.h"

class Course;
class ImsmanifestXML;

namespace ui {
class Button;
class GestureRecognizer;
}  // namespace ui

class CourseDetailViewControllerDelegate : public ui::Delegate {
 public:
  // Type 0: the course was elected or unelected; number is its new count of
  // electing users. Type 1: the page was left (number 0); re-read the
  // course's progress.
  virtual void refreshViewWith(int32_t number, int32_t type) {}
};

class CourseDetailViewController : public BaseViewController,
                                   public ui::ScrollViewDelegate,
                                   public HeaderViewControllerDelegate,
                                   public CourseInfoViewDelegate,
                                   public ChapterViewControllerDelegate,
                                   public EvaluationViewControllerDelegate,
                                   public NoteViewControllerDelegate,
                                   public EvaluationSubmitViewControllerDelegate,
                                   public PlayerViewControllerDelegate,
                                   public EnrolmentObserver,
                                   public ui::AlertViewDelegate {
 public:
  static constexpr const char* kLoadingText = "加载中,请稍后...";
  static constexpr const char* kNotElectedText = "请先参加该课程";
  static constexpr const char* kExamRefusedText = "如需考试，请学完本课程！";
  static constexpr double kHeaderTop = 64;
  static constexpr double kFooterHeight = 49;
  static constexpr double kPlayerHeight = 180;
  static constexpr double kDataHeight = 130;
  static constexpr double kFoldDuration = 0.3;
  static constexpr double kSheetDuration = 0.3;

  ~CourseDetailViewController() override;

  // --- set by the opener ---------------------------------------------------
  std::string courseID;
  std::string userCourseID;  // "-1": no enrolment
  std::string assignID;      // with push type 1 only
  bool isSingleCourse = false;
  // 1 compulsory not yet taken (by assignment), 2 compulsory, 3 elective,
  // 4 home page, search and other lists, 5 class course, 6 downloads.
  int32_t pushType = 0;
  ui::Weak<CourseDetailViewControllerDelegate> delegate;

  // --- state -----------------------------------------------------------------
  std::vector<std::shared_ptr<Course>> dataArray;  // the local course rows read at load
  std::shared_ptr<Course> course;                  // the first of them: the course shown
  std::vector<std::shared_ptr<ImsmanifestXML>> scormArray;  // chapters with their lessons
  std::shared_ptr<ImsmanifestXML> ims;             // the lesson selected last
  std::optional<ui::IndexPath> indexPath;          // its place in the chapter list

  std::shared_ptr<HeaderViewController> headerViewController;
  std::shared_ptr<CourseInfoView> courseInfoView;
  std::shared_ptr<ChapterViewController> chapterViewController;
  std::shared_ptr<EvaluationViewController> evaluationViewController;
  std::shared_ptr<NoteViewController> noteViewController;
  std::shared_ptr<EvaluationSubmitViewController> evaluationSubmitViewController;
  // The embedded player of video courses: a new one for every lesson played.
  std::shared_ptr<PlayerViewController> playerViewController;
  // The three-screen player while it is shown.
  std::shared_ptr<ui::ViewController> threeScreen;

  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::Button> footButton;
  double footHeight = kFooterHeight;
  std::shared_ptr<ui::View> maskView;
  std::shared_ptr<ui::View> sizeView;
  std::shared_ptr<ui::Button> rightItem;
  bool isBigSize = false;
  bool isHide = false;

  // --- opening and loading ---------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void didMoveToParentViewController(ui::ViewController* parent) override;
  // The page sends the study record when it is left.
  bool sendsStudyRecordItself() const override { return true; }
  // Sets the elected state from the push type and fetches the course record
  // when asked; then loadCourse.
  void loadData();
  // Reads the local course row (else the course of `fresh`, this request's
  // answer, when it could not be stored), then builds the page and loads
  // the lessons.
  void loadCourse(const std::vector<std::shared_ptr<Course>>& fresh = {});

  // --- layout and pages ------------------------------------------------------
  void loadAllView();
  void loadHeaderView();
  // A new embedded player for `ims` (shown for video courses).
  void loadPlayerView();
  void scrollMove(int32_t index) override;
  void scrollDown(bool down) override;
  void scrollNoteDown(bool down) override;
  void doEvaluation(int32_t stars, const std::optional<std::string>& content) override;
  void evaluationSubmitFinish() override;
  // The course's comment count and score as the server holds them now
  // (after a rating), shown in the header.
  void reloadRatingFigures();
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
  // The mask was tapped (or a rating was sent): the sheet goes down.
  void tapGesture();
  void keyboardWillShow(const base::Notification& notification);
  void keyboardWillHide(const base::Notification& notification);
  // The page scroller's width: one page.
  double pageWidth() const;

  // --- the lesson list from the manifest -------------------------------------
  // Fetches the course's manifest, then shows what is stored.
  void refreshView();
  // Stores the lessons of the manifest bytes (when they list any) and shows
  // the course's stored lessons.
  void loadImsanifestXML(const std::optional<std::string>& bytes);
  void loadScormList();

  // --- electing (the footer button; CourseDetailViewControllerElecting.cpp) ---
  static constexpr int64_t kUnelectAlert = 10;
  // Elects the course, or asks before unelecting an elected one (one whose
  // enrolment has an id). Offline: "网络连接失败! " and nothing else. While
  // an elect or unelect of the course is out (from this page, an earlier
  // one of the course or the electives list) nothing is sent or asked
  // (InFlight). The action and what its answer changes are
  // EnrolmentActions'; the page shows the change.
  void buttonClick();
  // An elect of the course was taken: sent from this page, or, once the
  // page that sent it has gone, from an earlier page while this one still
  // offers the elect. The elected state, the enrolment, the count, the
  // footer, the header, the chapter list's bar and the opener follow.
  bool enrolmentElected(const EnrolmentChange& change) override;
  // An unelect of the enrolment the page shows was taken (from this page,
  // an earlier one, or the electives list): the page reads as not
  // elected, its player starts afresh and the count drops; a course page's
  // unelect also tells the opener.
  bool enrolmentUnelected(const EnrolmentChange& change) override;
  // The page's elect or unelect has ended: the chapter list's bar follows.
  void enrolmentActionEnded(const std::string& courseID) override;
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

  // --- playing a lesson (CourseDetailViewControllerPlaying.cpp) ---------------
  static constexpr int64_t kCellularAlert = 11;
  static constexpr int64_t kSwitchedToCellularAlert = 12;
  static constexpr const char* kNetworkFailedText = "网络连接失败! ";
  static constexpr const char* kNotOnThePhoneText = "网络不可用,未下载的课程无法播放";
  static constexpr const char* kNoFileText = "文件不存在";
  static constexpr const char* kNoLessonText = "暂无课程";
  static constexpr const char* kNetworkTitle = "网络提醒";
  static constexpr const char* kPlayMessage = "现在是2G/3G/4G网络,播放视频将消耗您的流量,是否继续播放?";
  static constexpr const char* kDownloadMessage = "现在是2G/3G/4G网络,下载内容将消耗您的流量,是否继续下载?";
  static constexpr double kTurnDuration = 0.5;

  // The lesson chosen in the chapter list, opened by courseware type,
  // download state and network. A video or three-screen lesson not
  // downloaded cannot open offline: false, said as "网络不可用,未下载的课程
  // 无法播放", and the lesson opened before stays the page's current one.
  bool selectCourse(const std::shared_ptr<ImsmanifestXML>& lesson, const ui::IndexPath& path) override;
  void stopPlaySingleVideo(const std::shared_ptr<ImsmanifestXML>& lesson, bool all) override;
  void showInfoMessage(const std::string& text) override;
  void pushSingleVideo();
  void pushPPTView();
  void pushNextView();
  void pushThreeScreen(bool local);
  void pushStudyOnline();
  // Resumes the lesson at its stored position.
  void getMediaTimeStamp();
  // The application leaves the foreground: the player pauses, small.
  void viewDidEnterBackground();
  // The network turned cellular while a lesson that is not downloaded is
  // selected: pause and ask.
  void isContinuePlay();
  void changeOrientation(ui::DeviceOrientation orientation);
  // The embedded player's reports.
  void changeSizeWith(int32_t size) override;
  void buttonClicked() override;
  void nextClass(bool next) override;
  void changeDefinition() override;
  void selectPlayerCourse(const ui::IndexPath& indexPath) override;

  // --- study recording, leaving and the exam -----------------------------------
  // The lesson's study row for this enrolment (nulls as empty texts).
  std::optional<nlohmann::json> loadScorm(const std::shared_ptr<ImsmanifestXML>& lesson);
  // One visit of `ims`.
  void doRecordStudy();
  // The embedded player's position ("%f" seconds), stored as whole seconds.
  void changeTimeStamp(const std::string& position) override;
  // The back button: pops the page.
  void goBack();
  void deallocObject();
  void doExam();

 private:
  // Runs once, when the page has left its navigation stack: the teardown
  // and the study-record upload.
  void leave();
  static void uploadStudyRecord(ui::Weak<CourseDetailViewControllerDelegate> delegate);
  void setFooterTitle();
  // The answers of alerts 11 and 12 (the playing part's).
  void playAlertAnswered(int64_t tag, int64_t buttonIndex);
  // Places the player small or turned full screen.
  void placePlayer(bool animated);
  void observePlaying();
  uint64_t loadingSpinner_ = 0;  // the ticket of the loading spinner
  bool left_ = false;
  bool uploaded_ = false;
  // The enrolment the page shows ("-1" when none).
  std::string enrolmentID() const;
  // The course as the page shows it (only its id when it has no local row).
  Course shownCourse() const;
};
