/*
 * Adds the edit-mode check mark to the shared lesson row and lays the row out from two width
 * constraints: the check mark's, which the screen sets, and the size column's, which is set here
 * from whether the size label has text.
 */
#include "study/download/DownloadListCell.h"

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

// The selection mark: a person sees a ticked or an empty box.
class CheckMarkView : public ui::ImageView {
 public:
  void describe(ui::DescribeContext& context) const override {
    const bool ticked = image() && image()->name == "button_tick";
    context.line(ticked ? "[x]" : "[ ]");
  }
};

}  // namespace

DownloadListCell::DownloadListCell() : LessonRowCell(kIdentifier, 5) {
  checkImageView = std::make_shared<CheckMarkView>();
  checkImageView->name = "checkImageView";
  contentView().insertSubview(checkImageView, 0);
  storageLabelWidthLayout = constraint("storageLabelWidthLayout", 45);
  checkImageViewWidthLayout = constraint("checkImageViewWidthLayout", 0);
}

void DownloadListCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  storageLabelWidthLayout->constant = storageLabel->text().empty() ? 0 : 45;
  const double check = checkImageViewWidthLayout->constant;
  checkImageView->setFrame({8, 20, check, check > 0 ? 25.0 : 0.0});
  checkImageView->setHidden(check <= 0);
  // The row's content starts at 8, plus the check width, plus a 5-point gap while the mark shows:
  // 8 outside edit mode, 38 with a 25-wide mark.
  layoutLessonRow(8 + check + (check > 0 ? 5 : 0), storageLabelWidthLayout->constant);
}
