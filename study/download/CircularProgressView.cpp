/*
 * Drives a lesson row's download button. changProgressStatus stores the status, picks the image
 * and decides whether the progress ring is visible. setProgress and ifShowProgressView keep the
 * ring hidden while progress is 0 in statuses 3 and 6. describe builds a text line from the
 * status, the unpacking flag and whether the ring is visible. Taps reach the delegate through a
 * weak reference.
 */
#include "study/download/CircularProgressView.h"

#include <cstdint>
#include <string>

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "study/download/JnCircularProgressView.h"

CircularProgressView::CircularProgressView(ui::Rect frame) : ui::View(frame) {
  const ui::Rect box = bounds();
  // Width 100 puts the image at x = 66, so it ends 11 points short of the right edge.
  imageView = std::make_shared<ui::ImageView>(ui::Rect{box.size.width - 34, 0, 23, 23});
  addSubview(imageView);
  const ui::Rect image = imageView->frame();
  progressView = std::make_shared<JnCircularProgressView>(ui::Rect{
      image.origin.x - 1.5, image.origin.y - 1.5, image.size.width + 3, image.size.height + 3});
  progressView->setProgressTintColor(ui::Color::fractions(0, kTintGreen, kTintBlue, 1.0));
  progressView->setProgress(0.0f, false);
  // The ring is added after the image, so it is drawn above it.
  addSubview(progressView);
  addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& r) { tapGesture(r); }));
}

void CircularProgressView::setImage(const std::string& name) {
  imageName_ = name;
  imageView->setImage(ui::Image::named(name));
}

void CircularProgressView::changProgressStatus(int64_t status) {
  status_ = status;
  // Every status change clears the flag, so showUnpacking(true) only holds if it is called after
  // changProgressStatus.
  unpacking_ = false;
  // Compared as unsigned: a negative value is one of the others.
  switch (static_cast<uint64_t>(status)) {
    case 0:
      setImage("download_normal");
      progressView->setHidden(true);
      break;
    case 1:
      setImage("download_init");
      progressView->setHidden(false);
      break;
    case 2:
      setImage("download_wait");
      progressView->setHidden(true);
      break;
    case 3:
      setImage("download_wait");
      progressView->setHidden(false);
      ifShowProgressView();
      break;
    case 4:
      // isPlay is read only here, so setting it later leaves the image unchanged until the next
      // status change.
      setImage(isPlay ? "download_play" : "download_finished");
      progressView->setHidden(true);
      break;
    case 6:
      setImage("download_pause");
      progressView->setHidden(false);
      ifShowProgressView();
      break;
    default:
      break;
  }
}

void CircularProgressView::setProgress(float progress) {
  progress_ = progress;
  progressView->setProgress(progress, false);
  // This can hide the ring but never shows it again, so a ring hidden at 0 stays hidden until a
  // later status change shows it.
  ifShowProgressView();
}

void CircularProgressView::showProgressView(bool show) {
  if (progress_ == 0)
    progressView->setHidden(true);
  else
    progressView->setHidden(!show);
}

void CircularProgressView::ifShowProgressView() {
  if (progress_ == 0 && (status_ == 3 || status_ == 6)) progressView->setHidden(true);
}

void CircularProgressView::showUnpacking(bool unpacking) { unpacking_ = unpacking; }

void CircularProgressView::describe(ui::DescribeContext& context) const {
  std::string state;
  switch (status_) {
    case 0: state = "未下载"; break;
    case 1: state = "下载资源包"; break;
    case 2: state = "等待"; break;
    case 3: state = "下载中"; break;
    case 4: state = isPlay ? "播放" : "已下载"; break;
    case 6: state = "已暂停"; break;
    default: state = "状态" + std::to_string(status_); break;
  }
  if (isUnpacking())
    state = kUnpackingText;
  else if (!progressView->isHidden())
    state += " " + std::to_string(static_cast<int>(progress_ * 100 + 0.5)) + "%";
  context.line("download" + (name.empty() ? std::string() : " @" + name) + " [" + state + "]");
}

void CircularProgressView::tapGesture(ui::GestureRecognizer& recognizer) {
  if (recognizer.state != ui::GestureRecognized) return;
  // If the delegate is already gone, the tap is dropped.
  if (auto* d = delegate.get()) d->CPVClick(*this);
}
