#pragma once
// What the two lesson rows with a download button share (the chapter list's
// ChapterCell and the download list's DownloadListCell): the number, the
// title set again as text with a line spacing of 5, the length line, the
// size, the status line and the download-state button (view tag 7), and
// the distances that follow the texts when the row lays out:
//
//   length line   datatimeHeightLayout 14 and titleLabelBottomLayout 5 with a
//                 text, 0 and -5 without
//   status line   cpvTopLayout 0 with a text, `cpvTopWithoutStatus` without
//
// Subclasses place their own decoration and call layoutLessonRow() with the
// x where their number starts and the size column's width.

#include <memory>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableViewCell.h"

class CircularProgressView;
namespace ui {
class Label;
}

class LessonRowCell : public ui::TableViewCell {
 public:
  static constexpr int64_t kButtonTag = 7;

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> storageLabel;
  std::shared_ptr<CircularProgressView> CPV;
  std::shared_ptr<ui::Label> numLabel;
  std::shared_ptr<ui::Label> datetimeLabel;
  std::shared_ptr<ui::Label> statusLabel;
  std::shared_ptr<ui::LayoutConstraint> datatimeHeightLayout;
  std::shared_ptr<ui::LayoutConstraint> titleLabelBottomLayout;
  std::shared_ptr<ui::LayoutConstraint> cpvTopLayout;

  static std::shared_ptr<ui::LayoutConstraint> constraint(const char* name, double constant);

 protected:
  LessonRowCell(const char* identifier, double cpvTopWithoutStatus);
  // The rules above, then the frames: number at `numberX`, title beside it,
  // the size column (`storageWidth` wide) and the button at the right.
  void layoutLessonRow(double numberX, double storageWidth);

 private:
  double cpvTopWithoutStatus_;
};
