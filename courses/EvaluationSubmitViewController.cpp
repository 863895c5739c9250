#include "courses/EvaluationSubmitViewController.h"

#include <cmath>
#include <string>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "courses/ActionAnswer.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/net/HttpResponse.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "shell/views/PwStarRatingView.h"

void EvaluationSubmitViewController::loadView() {
  // The nib's layout.
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
  root->name = "evaluationSheet";
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  titleLabel = std::make_shared<ui::Label>(ui::Rect{10, 10, kWidth - 20, 30});
  titleLabel->setText("课程评价");
  titleLabel->textAlignment = ui::TextAlignment::Center;
  root->addSubview(titleLabel);
  hiddenView = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, 70});
  root->addSubview(hiddenView);
  starRatingView = std::make_shared<PwStarRatingView>(ui::Rect{(kWidth - 200) / 2, 8, 200, 30});
  starRatingView->name = "starRatingView";
  hiddenView->addSubview(starRatingView);
  starTitle = std::make_shared<ui::Label>(ui::Rect{10, 42, kWidth - 20, 20});
  starTitle->name = "starTitle";
  starTitle->textAlignment = ui::TextAlignment::Center;
  starTitle->textColor = ui::Color::rgb(0, 113, 220);
  hiddenView->addSubview(starTitle);
  textView = std::make_shared<ui::TextView>(ui::Rect{10, 75, kWidth - 20, 115});
  textView->name = "commentText";
  textView->font = ui::Font::system(15);
  root->addSubview(textView);
  submitButton = ui::Button::make(ui::ButtonType::System, {10, 200, kWidth - 20, 40});
  submitButton->setTitle("提交");
  submitButton->setTitleColor(ui::Color::whiteColor());
  submitButton->setBackgroundColor(ui::Color::rgb(0, 113, 220));
  std::weak_ptr<ui::ViewController> weak = sharedController();
  submitButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<EvaluationSubmitViewController>(weak)) self->doSubmit();
  });
  root->addSubview(submitButton);
}

void EvaluationSubmitViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  submitButton->layer().cornerRadius = 4;
  submitButton->clipsToBounds = true;
  textView->clipsToBounds = true;
  textView->layer().borderWidth = 1;
  textView->layer().borderColor = ui::Color::rgb(180, 180, 180);
  textView->layer().cornerRadius = 4;
  textView->delegate = this;
  Y = static_cast<int32_t>(std::floor(view()->center().y / 2));
  starRatingView->setLowStar(1);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  starRatingView->setStars(1, [weak](int32_t stars) {
    if (auto self = ui::lockAs<EvaluationSubmitViewController>(weak)) self->loadView(stars);
  });
}

void EvaluationSubmitViewController::loadView(int32_t stars) {
  view();  // the sheet's views exist from here on
  textView->setText("");
  if (stars >= 1 && stars <= 5)
    starTitle->setText(ui::Bundle::main().localizedString("Star" + std::to_string(stars)));
  setStarCount(stars);
}

void EvaluationSubmitViewController::setStarCount(int32_t stars) {
  count = stars;
  starRatingView->setStars(stars);
}

void EvaluationSubmitViewController::showStarView(bool show) {
  view();
  hiddenView->setHidden(!show);
  titleLabel->setHidden(show);
}

void EvaluationSubmitViewController::textViewDidBeginEditing(ui::TextView&) {
  // Rising to the top of the screen keeps the whole sheet above the keyboard.
  auto sheet = view();
  if (static_cast<int32_t>(std::floor(sheet->center().y / 2)) < Y) return;
  ui::View::animate(kRiseDuration, [sheet] {
    sheet->setCenter({sheet->center().x, sheet->bounds().height() / 2});
  });
}

void EvaluationSubmitViewController::doSubmit() {
  // The sheet shows no spinner: only this keeps a second tap from rating
  // the course again while the first rating's answer is out.
  auto held = InFlight::shared().start("comment!send " + std::to_string(courseID),
                                       "not sent: a rating of this course is still waiting for its answer");
  if (!held) return;
  auto& hub = DataManager::sharedManager();
  PostModel post;
  post.urlStr = base::AppContext::current().settings().baseUrl() + "/device/comment!send.do";
  post.params["user_id"] = hub.login ? hub.login->ID : "";
  post.params["course_id"] = std::to_string(courseID);
  post.params["comment"] = textView->text();
  post.params["score"] = std::to_string(count);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  HttpManager::sharedManager().doPostJson(
      post,
      [weak, held](const std::string& body, int status) {
        held->release();
        if (!courses::isAcceptedOne(body, status)) {
          ShowManager::sharedManager().showInfo(kFailedText);
          return;
        }
        ShowManager::sharedManager().showInfo(kSentText);
        auto self = ui::lockAs<EvaluationSubmitViewController>(weak);
        if (self && self->delegate) self->delegate->evaluationSubmitFinish();
      },
      [held](const net::HttpError*) {
        held->release();
        ShowManager::sharedManager().showInfo(kFailedText);
      });
}
