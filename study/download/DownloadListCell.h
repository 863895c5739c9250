#pragma once
// A lesson row of the download list (nib "DownloadListCell"): number, title,
// length line, the size of its files, its status line, the edit-mode check
// mark and its download-state button (view tag 7). The screen fills the
// texts; the row only fits a few distances to them when it lays out:
//
//   length line   datatimeHeightLayout 14 and titleLabelBottomLayout 5 with a
//                 text, 0 and -5 without
//   status line   cpvTopLayout 0 with a text, 5 without
//   size          storageLabelWidthLayout 45 with a text, 0 without
//
// The check mark's width (checkImageViewWidthLayout) is the screen's: 25 in
// edit mode, 0 otherwise.

#include <memory>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableViewCell.h"

class CircularProgressView;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class DownloadListCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "DownloadListCell";
  static constexpr int64_t kButtonTag = 7;

  DownloadListCell();

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> storageLabel;
  std::shared_ptr<CircularProgressView> CPV;
  std::shared_ptr<ui::Label> numLabel;
  std::shared_ptr<ui::Label> datetimeLabel;
  std::shared_ptr<ui::Label> statusLabel;
  std::shared_ptr<ui::ImageView> checkImageView;
  std::shared_ptr<ui::LayoutConstraint> datatimeHeightLayout;
  std::shared_ptr<ui::LayoutConstraint> titleLabelBottomLayout;
  std::shared_ptr<ui::LayoutConstraint> cpvTopLayout;
  std::shared_ptr<ui::LayoutConstraint> storageLabelWidthLayout;
  std::shared_ptr<ui::LayoutConstraint> checkImageViewWidthLayout;

  // The row leads with its check mark in edit mode ("[x]" or "[ ]").
  void layoutSubviews() override;
};
