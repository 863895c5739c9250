/*
 * Lays out one training-class row: the title, a block holding the type, the period and the action
 * button, then the introduction and the fold button, stacked top to bottom with kGap between them.
 * setUserClazz fills the labels, chooses images, tags and visibility for both buttons from the
 * class's state, and then asks for layout. layoutSubviews measures the texts and moves each view
 * below the one above it. The static height helpers measure the same way, so StudyClassController
 * can size rows before any cell exists. Taps on either button go to the delegate, which tells the
 * buttons apart by tag.
 */
#include "community/StudyClassCell.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/model/UserClazz.h"
#include "platform/base/Value.h"
#include "platform/base/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextMetrics.h"

namespace {

constexpr double kLeft = 15;
constexpr double kGap = 10;

// Gives the text's height at the given font size when wrapped to kTextWidth, capped at maxHeight.
// A cap of 1000 stands for the full height; kFoldedHeight gives the folded one.
double measure(const std::string& text, double fontSize, double maxHeight) {
  return std::min(maxHeight, ui::TextMetrics::boundingSize(text, ui::Font::system(fontSize),
                                                           StudyClassCell::kTextWidth, maxHeight)
                                 .height);
}

// Moves a view vertically and sets its height, keeping its x and its width.
void place(const std::shared_ptr<ui::View>& view, double y, double height) {
  const ui::Rect f = view->frame();
  view->setFrame({f.x(), y, f.width(), height});
}

double bottom(const std::shared_ptr<ui::View>& view) { return view->frame().y() + view->frame().height(); }

}  // namespace

double StudyClassCell::titleHeight(const std::string& text) { return measure(text, kTitleFontSize, 1000); }

double StudyClassCell::introductionHeight(const std::string& text) {
  return measure(text, kIntroductionFontSize, 1000);
}

double StudyClassCell::foldedIntroductionHeight(const std::string& text) {
  return measure(text, kIntroductionFontSize, kFoldedHeight);
}

StudyClassCell::StudyClassCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  ui::View& content = contentView();
  titleLabel = std::make_shared<ui::Label>(ui::Rect{kLeft, kGap, kTextWidth, 20});
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(kTitleFontSize);
  titleLabel->numberOfLines = 0;
  content.addSubview(titleLabel);

  // moveView groups the training type, the period and the action button, so that layoutSubviews
  // moves all three together below the title.
  moveView = std::make_shared<ui::View>(ui::Rect{0, 40, 320, 40});
  moveView->name = "moveView";
  content.addSubview(moveView);
  trainingLabel = std::make_shared<ui::Label>(ui::Rect{kLeft, 0, 180, 18});
  trainingLabel->name = "trainingLabel";
  trainingLabel->font = ui::Font::system(13);
  trainingLabel->textColor = ui::Color::grayColor();
  moveView->addSubview(trainingLabel);
  timestampLabel = std::make_shared<ui::Label>(ui::Rect{kLeft, 20, 200, 18});
  timestampLabel->name = "timestampLabel";
  timestampLabel->font = ui::Font::system(13);
  timestampLabel->textColor = ui::Color::grayColor();
  moveView->addSubview(timestampLabel);

  verifyButton = ui::Button::make(ui::ButtonType::Custom, {240, 5, 65, 28});
  verifyButton->name = "verifyButton";
  verifyButton->tag = kActionTag;
  moveView->addSubview(verifyButton);

  introductionLabel = std::make_shared<ui::Label>(ui::Rect{kLeft, 90, kTextWidth, kFoldedHeight});
  introductionLabel->name = "introductionLabel";
  introductionLabel->font = ui::Font::system(kIntroductionFontSize);
  introductionLabel->numberOfLines = 0;
  content.addSubview(introductionLabel);

  // Centred on a 320-point width: (320 - 58) / 2 = 131.
  moveButton = ui::Button::make(ui::ButtonType::Custom, {(320 - 58) / 2.0, 150, 58, 27});
  moveButton->name = "moveButton";
  content.addSubview(moveButton);

  for (const auto& button : {verifyButton, moveButton}) {
    // The buttons live inside the cell: the cell outlives their actions.
    button->addTargetWithEvent(ui::TouchUpInside, [this](ui::Control& sender, const ui::Event* event) {
      // Only Button senders are forwarded, because the delegate reads the button's tag to know
      // what the tap means.
      if (auto* tapped = dynamic_cast<ui::Button*>(&sender)) buttonClick(*tapped, event);
    });
  }
}

void StudyClassCell::registerNib() {
  // The nib loader builds the cell in code; the responder argument is not used.
  ui::Nib::registerNib(kIdentifier, [](ui::Responder*) {
    return ui::Nib::Objects{std::make_shared<StudyClassCell>()};
  });
}

void StudyClassCell::setUserClazz(const std::shared_ptr<UserClazz>& clazz) {
  userClazz = clazz;
  // With no class only the stored pointer changes; the labels and buttons keep what they already
  // show.
  if (!clazz) return;
  titleLabel->setText(clazz->className);
  trainingLabel->setText(clazz->trainingType);
  timestampLabel->setText(base::strings::formatAt("%@至%@", {clazz->start, clazz->end}));
  introductionLabel->setText(clazz->introduction);

  moveButton->setBackgroundImage(ui::Image::named(clazz->isOpen ? "btn_group_close" : "btn_group_open"));
  // buttonClickedWith reads this tag. An open introduction gets kFoldTag and the close image; a
  // folded one gets kUnfoldTag and the open image.
  moveButton->tag = clazz->isOpen ? kFoldTag : kUnfoldTag;

  verifyButton->layer().cornerRadius = 4;
  verifyButton->clipsToBounds = true;
  // signVerify 0 means the member can still sign up, and it is the only enabled state. Values 1, 2
  // and 3 show a disabled state image. Any other value keeps the previous image and enabled state.
  switch (clazz->signVerify) {
    case 0:
      verifyButton->setEnabled(true);
      verifyButton->setImage(ui::Image::named("btn_enroll"));
      break;
    case 1:
      verifyButton->setEnabled(false);
      verifyButton->setImage(ui::Image::named("btn_pending"));
      break;
    case 2:
      verifyButton->setEnabled(false);
      verifyButton->setImage(ui::Image::named("btn_pass"));
      break;
    case 3:
      verifyButton->setEnabled(false);
      verifyButton->setImage(ui::Image::named("btn_nopass"));
      break;
    default: break;
  }
  // An unsigned class is hidden when status is 1 or signOpen is 0. Otherwise judgeUser decides,
  // and for an own class it may hide the button or switch it to the exam image.
  if (clazz->signVerify == 0 && (clazz->status == 1 || clazz->signOpen == 0)) {
    verifyButton->setHidden(true);
  } else {
    verifyButton->setHidden(false);
    judgeUser();
  }
  setNeedsLayout();
}

void StudyClassCell::judgeUser() {
  if (!userClazz || !userClazz->isUser) {
    verifyButton->setHidden(false);
    return;
  }
  // classExam is wrapped in JSON and read as an integer. Any nonzero value counts as having exams,
  // and only then does the button show.
  const bool hasExams = base::intValue(nlohmann::json(userClazz->classExam)) != 0;
  verifyButton->setHidden(!hasExams);
  if (hasExams) verifyButton->setImage(ui::Image::named("btn_exam"));
}

void StudyClassCell::buttonClick(ui::Button& button, const ui::Event* event) {
  if (auto* d = delegate.get()) d->buttonClickedWith(button, event);
}

void StudyClassCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const std::string introduction = introductionLabel->text();
  const double full = introductionHeight(introduction);
  const double folded = foldedIntroductionHeight(introduction);
  // The order matters because each view is placed below the bottom of the one before: title, then
  // moveView, then the introduction, then moveButton.
  place(titleLabel, titleLabel->frame().y(), titleHeight(titleLabel->text()));
  place(moveView, bottom(titleLabel) + kGap, moveView->frame().height());
  // When folding changes nothing, the text already fits in 54 points, so there is nothing to
  // unfold and the button hides.
  moveButton->setHidden(full == folded);
  // The class's isOpen, which buttonClickedWith toggles before reloading the row, chooses the full
  // or the folded height.
  place(introductionLabel, bottom(moveView) + kGap, userClazz && userClazz->isOpen ? full : folded);
  place(moveButton, bottom(introductionLabel) + kGap, moveButton->frame().height());
}
