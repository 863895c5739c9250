#pragma once
// The download-state button at the right end of every lesson row (download
// list and chapter list): an image for the lesson's download status, the
// progress ring of a running download around it, and a tap that goes to the
// screen owning the row.
//
//   button->ID = ImsmanifestXML::lessonKey(courseID, lesson.identifierref);
//   button->delegate = screen;
//   button->setProgress(lesson.progress);
//   button->changProgressStatus(lesson.status);
//
// Status   image                                        ring
//   0      "download_normal"                            hidden
//   1      "download_init"                              shown
//   2      "download_wait"                              hidden
//   3      "download_wait"                              shown, hidden again while the progress is 0
//   4      "download_play" (isPlay) / "download_finished" hidden
//   6      "download_pause"                             shown, hidden again while the progress is 0
//   other  unchanged (the value is stored)              unchanged
//
// Rows are reused: the screen filling a row sets ID, indexPath, delegate,
// the progress and the status each time. A download job may hold the button
// that showed it last; it compares ID before touching it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/IndexPath.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

class CircularProgressView;
class JnCircularProgressView;
namespace ui {
class GestureRecognizer;
class ImageView;
}  // namespace ui

class CircularProgressViewDelegate : public ui::Delegate {
 public:
  // The button was tapped.
  virtual void CPVClick(CircularProgressView& button) {}
};

class CircularProgressView : public ui::View {
 public:
  // Ring tint: RGB 0, 155, 76 (fractions 0, 0.607843, 0.298039).
  static constexpr double kTintGreen = 0.607843;
  static constexpr double kTintBlue = 0.298039;
  // What a lesson whose package is being unpacked reads (button and row).
  static constexpr const char* kUnpackingText = "解压中";

  // Builds the image view (23 x 23 points at x = width - 34, y = 0, from
  // this frame), the ring 1.5 points larger on every side above it, and the
  // tap recogniser.
  explicit CircularProgressView(ui::Rect frame = {});

  // Stores the status and shows its image and ring (table above).
  void changProgressStatus(int64_t status);
  // Stores the fraction, hands it to the ring, then hides the ring when the
  // progress is 0 and the status 3 or 6.
  void setProgress(float progress);
  // Hides the ring while the progress is 0; otherwise shows or hides it.
  void showProgressView(bool show);
  // Hides the ring when the progress is 0 and the status is 3 or 6; never
  // shows it.
  void ifShowProgressView();
  // A package in status 1 that came in and is being unpacked: the button
  // reads so ("解压中") instead of a package download at 0%, until the next
  // status change.
  void showUnpacking(bool unpacking);
  bool isUnpacking() const { return unpacking_ && status_ == 1; }

  // "download @NAME [状态 35%]": the state its image shows, and the
  // progress while the ring is shown ("[解压中]" while unpacking).
  void describe(ui::DescribeContext& context) const override;

  int64_t status() const { return status_; }
  double progress() const { return progress_; }
  // Name of the status image shown now ("" before any status).
  const std::string& imageName() const { return imageName_; }

  std::shared_ptr<ui::ImageView> imageView;
  std::shared_ptr<JnCircularProgressView> progressView;
  ui::Weak<CircularProgressViewDelegate> delegate;
  bool isPlay = false;
  std::string ID;
  ui::IndexPath indexPath;

 private:
  void setImage(const std::string& name);
  void tapGesture(ui::GestureRecognizer& recognizer);

  int64_t status_ = 0;
  double progress_ = 0;
  bool unpacking_ = false;
  std::string imageName_;
};
