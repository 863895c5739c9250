#pragma once
// The offline-downloads screen, scene "DownloadViewController": every lesson
// the user queued for download, one section per course, on two tabs,
// "下载中" (unfinished) and "已下载" (finished). From here the user watches
// progress, starts, pauses and cancels single lessons and all of them,
// deletes marked lessons with their files, and sees the device's storage on
// the "已下载" tab. Leaving the screen uploads the study record.
//
// The lists come from the local database only; the screen reloads on the
// engine's "startDownload" and "downloadFinished" and the application's
// "initDwonloadStatus" while it is visible, and binds each unfinished row's
// button to the engine's job of that lesson, so the ring moves as the file
// comes in.
//
// THREADS: main thread; the upload on leaving runs on the background pool.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"
#include "shell/views/ZuTopScrollView.h"
#include "study/download/CircularProgressView.h"
#include "study/download/DownloadHeaderView.h"
#include "study/download/DownloadPopListView.h"

class Course;
class ImsmanifestXML;
namespace ui {
class BarButtonItem;
class Button;
class Label;
class PopoverView;
class ProgressView;
}  // namespace ui

class DownloadViewController : public BaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ZuTopScrollViewDelegate,
                               public DownloadHeaderViewDelegate,
                               public CircularProgressViewDelegate,
                               public DownloadPopListViewDelegate,
                               public ui::AlertViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "DownloadViewController";
  static constexpr const char* kTitle = "我的下载";
  // Alert tags.
  static constexpr int64_t kDeleteAlert = 10;
  static constexpr int64_t kStartAllConsentAlert = 11;
  static constexpr int64_t kStartOneConsentAlert = 12;
  // Edit item tags.
  static constexpr int64_t kEditItem = 10;
  static constexpr int64_t kDoneItem = 11;
  // Bottom button tags.
  static constexpr int64_t kStartAllButton = 50;
  static constexpr int64_t kPauseAllButton = 51;
  static constexpr int64_t kUnmarkAllButton = 59;
  static constexpr int64_t kMarkAllButton = 60;
  static constexpr int64_t kDeleteButton = 61;

  // --- state
  int64_t headerID = 0;  // 0 "下载中", 1 "已下载"
  bool isEdit = false;
  bool isHeader = false;
  int64_t count = 0;     // download rows of the tab's status set
  std::vector<std::shared_ptr<Course>> courseArray;
  std::vector<std::shared_ptr<ImsmanifestXML>> deleteArray;
  std::vector<std::shared_ptr<Course>> listArray;
  ui::IndexPath indexPath;
  std::shared_ptr<Course> course;
  std::shared_ptr<CircularProgressView> clickCPV;
  std::shared_ptr<ZuTopScrollView> topScrollView;
  std::shared_ptr<DownloadPopListView> downloadPopListView;
  std::shared_ptr<ui::PopoverView> popover;

  // --- the layout
  std::shared_ptr<ui::View> topView;
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::View> storageView;
  std::shared_ptr<ui::Label> storageLabel;
  std::shared_ptr<ui::ProgressView> progressView;
  std::shared_ptr<ui::View> bottomView;
  std::shared_ptr<ui::Button> firstButton;
  std::shared_ptr<ui::Button> secondButton;
  std::shared_ptr<ui::BarButtonItem> rightItem;
  std::shared_ptr<ui::LayoutConstraint> storageViewHeightLayout;
  std::shared_ptr<ui::LayoutConstraint> bottomViewBottomLayout;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void loadMainView();
  void loadMainData();
  // The three queries of the selected tab, then the table reloads; marks are
  // dropped.
  void loadJsonData();
  // The storage line: "总空间%.2fG/剩余%.2fG" and the used share on the bar.
  void countSize();
  void refreshButton();
  void loadDownloadCourse();
  void goBack();
  void doEdit(ui::BarButtonItem& item);
  void doAction(ui::Button& button);
  void downloadFinish(const base::Notification& notification);

  // --- the download controls
  void startDownloadWith(ImsmanifestXML& lesson);
  void doDownload(ImsmanifestXML& lesson);
  void startDownloadAllFile();

  // --- opening a downloaded lesson or a listed course's page
  // (DownloadViewControllerOpening.cpp): the enrolment the study time is
  // booked to is picked first when the course has several.
  static constexpr const char* kNoFileText = "文件不存在";
  // The lesson at indexPath.
  virtual void pushNextView();
  void selectCourseWith(int64_t section);
  void pushSingleCourse(const std::shared_ptr<Course>& entry);
  void pushCourseDetailView(const std::shared_ptr<Course>& entry);
  void doRecordStudy(const Course& entry, const ImsmanifestXML& lesson);

  // --- table
  int64_t numberOfSections(ui::TableView& tableView) override;
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  double heightForHeaderInSection(ui::TableView& tableView, int64_t section) override;
  double heightForFooterInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int64_t section) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  // --- delegates
  void selectClickAction(int64_t index) override;
  void titleButtonClickAction(int64_t section) override;
  void CPVClick(CircularProgressView& button) override;
  void groupClick(int64_t row) override;
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

 private:
  // Frames from the two constraints (storage line, bottom bar).
  void applyLayout();
  void setBottomButtons(int64_t firstTag, const std::string& first, int64_t secondTag, const std::string& second);
  // The lists again 0.5 s after start all (then the engine starts from
  // waiting) or pause all.
  void reloadLater(bool startWaiting);
  std::shared_ptr<Course> sectionAt(int64_t section) const;
  std::shared_ptr<ImsmanifestXML> lessonAt(const ui::IndexPath& path) const;
  std::shared_ptr<ImsmanifestXML> lessonOf(const Course& section, const std::string& key) const;
  std::vector<base::NotificationCenter::Token> observers_;
  // The lessons marked when the delete question went up: "确定" deletes
  // these, whatever reload came meanwhile.
  std::vector<std::shared_ptr<ImsmanifestXML>> confirming_;
  bool bottomShown_ = false;  // the bar comes 0.5 s after the screen loads
  // The lists could not be read at the last load: said once while the
  // screen shows, not again at every reload.
  bool unread_ = false;
};
