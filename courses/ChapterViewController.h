#pragma once
// PLACEHOLDER: the course page's second page, the chapter list, stands here
// as an empty list until the chapter list with its downloads is part of the
// client. It already offers what the course page calls on it, so the page
// is complete around it; each operation below does nothing yet.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/IndexPath.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"

class Course;
class ImsmanifestXML;

namespace ui {
class TableView;
}

// What the chapter list tells the course page.
class ChapterViewControllerDelegate : public ui::Delegate {
 public:
  // The list was pulled down (YES) or scrolled up (NO).
  virtual void scrollDown(bool down) {}
  // Play or open this lesson.
  virtual void selectCourse(const std::shared_ptr<ImsmanifestXML>& lesson, const ui::IndexPath& indexPath) {}
  // Stop the embedded player if it plays this lesson (all: NO) or in any case.
  virtual void stopPlaySingleVideo(const std::shared_ptr<ImsmanifestXML>& lesson, bool all) {}
  // Show this text over the player.
  virtual void showInfoMessage(const std::string& text) {}
};

class ChapterViewController : public BaseViewController {
 public:
  std::string courseID;
  ui::Weak<ChapterViewControllerDelegate> scrollDelegate;
  std::shared_ptr<ui::TableView> tableView;

  void loadView() override;

  void setCourseID(const std::string& value) { courseID = value; }
  void loadInfo(const std::shared_ptr<Course>& course) {}
  void joinCourse() {}
  void hideTopView() {}
  void refreshView() {}
  void showAllDownloadButton() {}
  void didSelectImsmanifest(const ui::IndexPath& indexPath) {}
  void changeFirstStatus() {}
  void nextClass(bool next) {}
  void changeDefinition() {}
  void deallocObject() {}
};
