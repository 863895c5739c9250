/*
 * Builds the shared lesson-row subviews in the constructor and places them by hand in
 * layoutLessonRow. The constraint objects are not attached to any view here; they hold distances
 * that layoutLessonRow first sets from the texts and then reads to compute the frames. Subclasses
 * therefore set the label texts before calling layoutLessonRow, since the distances and the styled
 * title are derived from them.
 */
#include "study/download/LessonRowCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "study/download/CircularProgressView.h"
#include "study/download/LessonDownloads.h"

namespace {

// Each label gets its name, a system font of the given size and the colour; everything else stays
// at the label's defaults.
std::shared_ptr<ui::Label> label(const char* name, double size, ui::Color color) {
  auto l = std::make_shared<ui::Label>();
  l->name = name;
  l->font = ui::Font::system(size);
  l->textColor = color;
  return l;
}

}  // namespace

std::shared_ptr<ui::LayoutConstraint> LessonRowCell::constraint(const char* name, double constant) {
  auto c = std::make_shared<ui::LayoutConstraint>();
  c->identifier = name;
  c->constant = constant;
  return c;
}

LessonRowCell::LessonRowCell(const char* identifier, double cpvTopWithoutStatus)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, identifier), cpvTopWithoutStatus_(cpvTopWithoutStatus) {
  // The first frame spans the main screen's width at a height of 64. layoutLessonRow later works
  // from the row's actual bounds.
  setFrame({0, 0, ui::Screen::main().size().width, 64});
  numLabel = label("numLabel", 14, ui::Color::rgb(102, 102, 102));
  titleLabel = label("titleLabel", 15, ui::Color::blackColor());
  titleLabel->numberOfLines = 0;
  datetimeLabel = label("datetimeLabel", 12, ui::Color::rgb(153, 153, 153));
  storageLabel = label("storageLabel", 12, ui::Color::rgb(153, 153, 153));
  statusLabel = label("statusLabel", 11, ui::Color::rgb(0, 155, 76));
  // The button is 50 by 30, matching the 50-wide right column that layoutLessonRow keeps for it.
  CPV = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 50, 30});
  CPV->tag = kButtonTag;
  for (const auto& v :
       std::initializer_list<std::shared_ptr<ui::View>>{numLabel, titleLabel, datetimeLabel, storageLabel, statusLabel, CPV})
    contentView().addSubview(v);
  datatimeHeightLayout = constraint("datatimeHeightLayout", 14);
  titleLabelBottomLayout = constraint("titleLabelBottomLayout", 5);
  cpvTopLayout = constraint("cpvTopLayout", cpvTopWithoutStatus);
}

void LessonRowCell::layoutLessonRow(double numberX, double storageWidth) {
  // The title is styled again from the label's current text on every layout, so text set since the
  // last layout also gets the line spacing.
  titleLabel->setAttributedText(LessonDownloads::styledTitle(titleLabel->text(), titleLabel->font));
  const bool hasLength = !datetimeLabel->text().empty();
  datatimeHeightLayout->constant = hasLength ? 14 : 0;
  titleLabelBottomLayout->constant = hasLength ? 5 : -5;
  cpvTopLayout->constant = statusLabel->text().empty() ? cpvTopWithoutStatus_ : 0;

  const double width = bounds().width();
  numLabel->setFrame({numberX, 10, 28, 20});
  const double titleX = numberX + 32;
  // The title width is the row minus the number column (32 from numberX), the 50 button column and
  // the size column, and never below 0. Example: row 375, numberX 15, storageWidth 60 gives 375 -
  // 47 - 50 - 60 = 218.
  const double titleWidth = std::max(0.0, width - titleX - 50 - storageWidth);
  const double titleHeight = titleLabel->sizeThatFits({titleWidth, 1e9}).height;
  titleLabel->setFrame({titleX, 10, titleWidth, titleHeight});
  datetimeLabel->setFrame(
      {titleX, 10 + titleHeight + titleLabelBottomLayout->constant, titleWidth, datatimeHeightLayout->constant});
  storageLabel->setFrame({width - 50 - storageWidth, 10, storageWidth, 20});
  // With a status text the button sits at y 5 and the status line at 35, directly below it.
  // Without one, both move down by cpvTopWithoutStatus.
  CPV->setFrame({width - 50, 5 + cpvTopLayout->constant, 50, 30});
  statusLabel->setFrame({width - 50, 35 + cpvTopLayout->constant, 50, 14});
}
