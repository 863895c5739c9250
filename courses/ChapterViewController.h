#pragma once
// The course page's second page, scene "ChapterViewController": the course's
// chapters and their lessons. For an elected course it carries a bar on top
// with the course's storage line and one button that downloads or pauses
// every lesson, and a download button on each lesson row; a tap on a lesson
// hands it to the course page by the course's courseware type and the
// lesson's download state. For a video course the current lesson is marked.
// While shown it refreshes itself on the engine's "startDownload" and
// "downloadFinished" and the application's "initDwonloadStatus".
//
//   chapters->setCourseID("1001");
//   chapters->scrollDelegate = coursePage;
//   chapters->loadInfo(course);     // after the manifest is stored
//
// Lesson states (ImsmanifestXML::status, the "download_course" row): 0 not
// downloaded, 1 package, 2 waiting, 3 file, 4 finished, 6 paused or failed.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Weak.h"
#include "study/download/CircularProgressView.h"

class Course;
class ImsmanifestXML;

namespace ui {
class Button;
class Label;
}  // namespace ui

// What the chapter list tells the course page.
class ChapterViewControllerDelegate : public ui::Delegate {
 public:
  // The list was pulled down (YES) or scrolled up (NO).
  virtual void scrollDown(bool down) {}
  // Play or open this lesson; false when it cannot open now (said why:
  // offline and not downloaded), the lesson opened before staying current.
  virtual bool selectCourse(const std::shared_ptr<ImsmanifestXML>& lesson, const ui::IndexPath& indexPath) {
    return true;
  }
  // Stop the embedded player if it plays this lesson (all: NO) or in any case.
  virtual void stopPlaySingleVideo(const std::shared_ptr<ImsmanifestXML>& lesson, bool all) {}
  // Show this text over the player.
  virtual void showInfoMessage(const std::string& text) {}
};

class ChapterViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public CircularProgressViewDelegate,
                              public ui::AlertViewDelegate {
 public:
  static constexpr const char* kNotElectedText = "请先参加该课程";
  static constexpr const char* kPackageLoadingText = "课程资源加载中，请稍候！";
  static constexpr const char* kLoadingText = "加载中,请稍后...";
  static constexpr const char* kDeleteMessage = "是否确定删除？";
  // Alert tags.
  static constexpr int64_t kDeleteAlert = 10;
  static constexpr int64_t kStartOneConsentAlert = 12;
  static constexpr int64_t kStartAllConsentAlert = 13;
  // Bar button tags.
  static constexpr int64_t kDownloadAll = 50;
  static constexpr int64_t kPauseAll = 51;

  std::vector<std::shared_ptr<ImsmanifestXML>> dataArray;  // chapters with their lessons
  std::shared_ptr<CircularProgressView> clickCPV;
  std::shared_ptr<ui::View> topView;
  std::shared_ptr<ui::Label> sizeLabel;
  std::shared_ptr<ui::Button> downloadButton;
  std::shared_ptr<ImsmanifestXML> imsmanifest;   // the chapter of the lesson tapped last
  std::shared_ptr<ImsmanifestXML> imsmanifest2;  // the lesson tapped last
  int64_t selectRow = 0;
  int64_t selectSection = 0;
  bool isFirst = true;
  ui::Weak<ChapterViewControllerDelegate> scrollDelegate;
  std::string courseID;
  std::shared_ptr<ui::TableView> tableView;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setCourseID(const std::string& value) { courseID = value; }

  // --- what the course page calls
  // After the manifest was stored: storage line, lessons, the download
  // queue, and the first lesson marked for a video course.
  void loadInfo(const std::shared_ptr<Course>& course);
  // After electing: the bar (not for online courses) and a reload.
  void joinCourse();
  // After unelecting: no bar.
  void hideTopView();
  void refreshView();
  void showAllDownloadButton();
  // As a tap on that row.
  void didSelectImsmanifest(const ui::IndexPath& indexPath);
  void changeFirstStatus() { isFirst = false; }
  // The page plays nothing now (the user declined the marked lesson): a tap
  // on that row selects it again instead of being taken for the lesson
  // already playing.
  void resetFirstStatus() { isFirst = true; }
  static constexpr const char* kLastLessonText = "已经是最后一讲";
  static constexpr const char* kFirstLessonText = "已经是第一讲";
  // The embedded player's next (YES) or previous lesson: one step from the
  // current lesson, over chapters without lessons; offline only to
  // downloaded lessons. At either end the page shows why nothing moves.
  void nextClass(bool next);
  // The current lesson again (after a quality change).
  void changeDefinition();
  void deallocObject();

  // --- the page itself
  void loadScormList();
  void loadDownloadCourse();
  void loadTopView();
  // "本课程已下载%.fMB, 可用空间%.1fGB": the course folder's size while some
  // lesson is finished, and the device's free space.
  void calculateStorage();
  void reloadTableView();
  void defaultFirstRowSelected();
  void setCellStatus(ui::TableViewCell& row, bool isDefault);
  // A video course's current lesson moves from one row to the other: its
  // colours and the table's selection.
  void markCurrentRow(const ui::IndexPath& from, const ui::IndexPath& to);
  void downloadFinish(const base::Notification& notification);

  // --- downloads
  void CPVClick(CircularProgressView& button) override;
  void startDownloadWith(ImsmanifestXML& lesson);
  void doDownload(const std::string& key);
  void downloadAllCourse(ui::Button& button);
  void startDownloadAllFile();
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

  // --- table
  int64_t numberOfSections(ui::TableView& tableView) override;
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  double heightForHeaderInSection(ui::TableView& tableView, int64_t section) override;
  double heightForFooterInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int64_t section) override;
  void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<Course> course() const;
  std::string keyOf(const ImsmanifestXML& lesson) const;
  std::shared_ptr<ImsmanifestXML> lessonAt(const ui::IndexPath& path) const;
  // The course's folder, the lesson's folder below it ("" when either is not
  // a safe name).
  std::string lessonPath(const ImsmanifestXML& lesson) const;
  std::vector<base::NotificationCenter::Token> observers_;
};
