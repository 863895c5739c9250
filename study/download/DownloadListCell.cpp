#include "study/download/DownloadListCell.h"

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "study/download/CircularProgressView.h"
#include "study/download/LessonDownloads.h"

namespace {

std::shared_ptr<ui::LayoutConstraint> constraint(const char* name, double constant) {
  auto c = std::make_shared<ui::LayoutConstraint>();
  c->identifier = name;
  c->constant = constant;
  return c;
}

std::shared_ptr<ui::Label> label(const char* name, double size, ui::Color color) {
  auto l = std::make_shared<ui::Label>();
  l->name = name;
  l->font = ui::Font::system(size);
  l->textColor = color;
  return l;
}

// The selection mark: a person sees a ticked or an empty box.
class CheckMarkView : public ui::ImageView {
 public:
  void describe(ui::DescribeContext& context) const override {
    const bool ticked = image() && image()->name == "button_tick";
    context.line(ticked ? "[x]" : "[ ]");
  }
};

}  // namespace

DownloadListCell::DownloadListCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  const double width = ui::Screen::main().size().width;
  setFrame({0, 0, width, 64});
  checkImageView = std::make_shared<CheckMarkView>();
  checkImageView->name = "checkImageView";
  numLabel = label("numLabel", 14, ui::Color::rgb(102, 102, 102));
  titleLabel = label("titleLabel", 15, ui::Color::blackColor());
  titleLabel->numberOfLines = 0;
  datetimeLabel = label("datetimeLabel", 12, ui::Color::rgb(153, 153, 153));
  storageLabel = label("storageLabel", 12, ui::Color::rgb(153, 153, 153));
  statusLabel = label("statusLabel", 11, ui::Color::rgb(0, 155, 76));
  CPV = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 50, 30});
  CPV->tag = kButtonTag;
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{checkImageView, numLabel, titleLabel,
                                                                         datetimeLabel, storageLabel, statusLabel, CPV})
    contentView().addSubview(v);
  datatimeHeightLayout = constraint("datatimeHeightLayout", 14);
  titleLabelBottomLayout = constraint("titleLabelBottomLayout", 5);
  cpvTopLayout = constraint("cpvTopLayout", 5);
  storageLabelWidthLayout = constraint("storageLabelWidthLayout", 45);
  checkImageViewWidthLayout = constraint("checkImageViewWidthLayout", 0);
}

void DownloadListCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  titleLabel->setAttributedText(LessonDownloads::styledTitle(titleLabel->text(), titleLabel->font));
  const bool hasLength = !datetimeLabel->text().empty();
  datatimeHeightLayout->constant = hasLength ? 14 : 0;
  titleLabelBottomLayout->constant = hasLength ? 5 : -5;
  cpvTopLayout->constant = statusLabel->text().empty() ? 5 : 0;
  storageLabelWidthLayout->constant = storageLabel->text().empty() ? 0 : 45;

  // The nib's arrangement, from the constraints' values.
  const double width = bounds().width();
  const double check = checkImageViewWidthLayout->constant;
  checkImageView->setFrame({8, 20, check, check > 0 ? 25 : 0});
  checkImageView->setHidden(check <= 0);
  const double numberX = 8 + check + (check > 0 ? 5 : 0);
  numLabel->setFrame({numberX, 10, 28, 20});
  const double titleX = numberX + 32;
  const double titleWidth = width - titleX - 50 - storageLabelWidthLayout->constant;
  const double titleHeight = titleLabel->sizeThatFits({titleWidth, 1e9}).height;
  titleLabel->setFrame({titleX, 10, titleWidth, titleHeight});
  datetimeLabel->setFrame(
      {titleX, 10 + titleHeight + titleLabelBottomLayout->constant, titleWidth, datatimeHeightLayout->constant});
  storageLabel->setFrame({width - 50 - storageLabelWidthLayout->constant, 10, storageLabelWidthLayout->constant, 20});
  CPV->setFrame({width - 50, 5 + cpvTopLayout->constant, 50, 30});
  statusLabel->setFrame({width - 50, 35 + cpvTopLayout->constant, 50, 14});
}
