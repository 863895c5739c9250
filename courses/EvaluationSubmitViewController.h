#pragma once
// The course page's rating sheet: one to five stars with the text of what
// the count means, a comment field and the submit button. The course page
// creates it once, parks it below the screen and moves it up over a dimming
// mask when the user rates; a successful submission tells the delegate.
// While a rating of the course is out the submit button sends nothing.
// A rating whose answer was lost (the connection cut after it went out) is
// looked for in the member's comment before the member is told: in, it
// counts as rated; not in, as failed. When even that cannot be read, the
// member is told the outcome is unknown, and the next submit of the course
// looks again before it sends, so a rating is never sent twice.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "platform/ui/TextView.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"

class PwStarRatingView;

namespace ui {
class Button;
class Label;
}  // namespace ui

class EvaluationSubmitViewControllerDelegate : public ui::Delegate {
 public:
  virtual void evaluationSubmitFinish() {}
};

class EvaluationSubmitViewController : public BaseViewController, public ui::TextViewDelegate {
 public:
  static constexpr const char* kSentText = "提交成功！";
  static constexpr const char* kFailedText = "提交失败！";
  // The answer was lost and the rating could not be read back.
  static constexpr const char* kUnknownText = "评价结果未知,请稍后重试";
  static constexpr double kWidth = 280;
  static constexpr double kHeight = 250;
  static constexpr double kRiseDuration = 0.3;

  int64_t courseID = 0;
  ui::Weak<EvaluationSubmitViewControllerDelegate> delegate;
  std::shared_ptr<ui::TextView> textView;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::View> hiddenView;
  std::shared_ptr<PwStarRatingView> starRatingView;
  std::shared_ptr<ui::Label> starTitle;
  std::shared_ptr<ui::Button> submitButton;
  int32_t count = 0;  // the chosen stars, 1 to 5
  int32_t Y = 0;      // half the view's centre height when it loaded

  void loadView() override;
  void viewDidLoad() override;

  // Empties the comment, names the star count and shows n stars.
  void loadView(int32_t stars);
  void setStarCount(int32_t stars);
  // YES: the stars show and the title hides; NO the reverse.
  void showStarView(bool show);
  // Sends the rating.
  void doSubmit();

  void textViewDidBeginEditing(ui::TextView& textView) override;
};
