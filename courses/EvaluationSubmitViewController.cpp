#include "courses/EvaluationSubmitViewController.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/model/Comment.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/MemberAction.h"
#include "core/net/ReadBack.h"
#include "core/net/PostModel.h"
#include "courses/ActionAnswer.h"
#include "core/util/MemberRecords.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"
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

namespace {

// A rating as sent: the stars and the comment.
struct Rating {
  int32_t score = 0;
  std::string comment;
  bool operator==(const Rating&) const = default;
};

// The member's ratings whose outcome neither an answer nor a look has
// told, by course: recorded before one goes; the member's next submit of
// the course looks for it before it sends anything.
MemberRecords& unsettledRatings() { return MemberRecords::of("rating"); }

// The member's rating of the course as the server holds it, from a
// comment list's answer ("mycomment"); nullopt when the answer is none.
std::optional<std::optional<Rating>> heldRating(const std::optional<std::string>& body) {
  nlohmann::json answer;
  if (!body || !base::parseJson(*body, answer) || !answer.is_object() ||
      base::intValue(base::objectWithKey(answer, "status")) != 1)
    return std::nullopt;
  const nlohmann::json mine = base::objectWithKey(answer, "mycomment");
  if (!mine.is_object() || mine.empty()) return std::optional<Rating>();
  auto comment = Comment::initWithDictionary(mine);
  return std::optional<Rating>(Rating{comment->score, comment->comment});
}

// The rating is in: said, and the sheet (when still there) closes.
void rated(const std::weak_ptr<ui::ViewController>& sheet) {
  ShowManager::sharedManager().showInfo(EvaluationSubmitViewController::kSentText);
  auto self = ui::lockAs<EvaluationSubmitViewController>(sheet);
  if (self && self->delegate) self->delegate->evaluationSubmitFinish();
}

void send(const signin::Action& asked, int64_t courseID, const std::weak_ptr<ui::ViewController>& sheet,
          const Rating& rating, const InFlight::Held& held);

// One look at the member's rating of the course as the server holds it:
// There when it is `rating`.
readback::Look lookFor(int64_t courseID, const Rating& rating, const std::string& member) {
  const std::string url = device::address(
      "comment!list", {{"course_id", std::to_string(courseID)}, {"user_id", member}, {"comment_id", ""}});
  return [url, rating](const readback::Told& told) {
    readback::read(url, [told, rating](const std::optional<std::string>& body) {
      const auto onServer = heldRating(body);
      told(!onServer ? readback::Seen::NoAnswer
                     : *onServer == rating ? readback::Seen::There : readback::Seen::NotThere);
    });
  };
}

// The rating could not be told from the server: said; it stays unsettled,
// and the next submit of the course looks first.
void unknown(const InFlight::Held& held) {
  held->release();
  ShowManager::sharedManager().showInfo(EvaluationSubmitViewController::kUnknownText);
}

void send(const signin::Action& asked, int64_t courseID, const std::weak_ptr<ui::ViewController>& sheet,
          const Rating& rating, const InFlight::Held& held) {
  PostModel post;
  post.urlStr = base::AppContext::current().settings().baseUrl() + "/device/comment!send.do";
  const std::string member = asked.member();
  const std::string course = std::to_string(courseID);
  // Recorded before it goes: a kill or a lost answer leaves it unsettled.
  unsettledRatings().keep(asked, course, {{"score", rating.score}, {"comment", rating.comment}});
  const MemberRecords::Out out = unsettledRatings().sending(asked, course);
  post.params["user_id"] = member;
  post.params["course_id"] = std::to_string(courseID);
  post.params["comment"] = rating.comment;
  post.params["score"] = std::to_string(rating.score);
  HttpManager::sharedManager().doPostJson(
      post,
      [asked, course, sheet, held, out](const std::string& body, int status) {
        held->release();
        unsettledRatings().forget(asked, course);
        if (courses::isAcceptedOne(body, status))
          rated(sheet);
        else
          ShowManager::sharedManager().showInfo(EvaluationSubmitViewController::kFailedText);
      },
      [asked, course, courseID, sheet, rating, held, member, out](const net::HttpError* error) {
        if (!readback::mayHaveActed(error)) {
          held->release();
          unsettledRatings().forget(asked, course);
          ShowManager::sharedManager().showInfo(EvaluationSubmitViewController::kFailedText);
          return;
        }
        // The answer was lost, not necessarily the rating: in once the
        // server holds it.
        readback::confirm(lookFor(courseID, rating, member), [asked, course, sheet, held](bool seen) {
          if (!seen) return unknown(held);
          unsettledRatings().forget(asked, course);
          held->release();
          rated(sheet);
        });
      });
}

}  // namespace

void EvaluationSubmitViewController::doSubmit() {
  // The sheet shows no spinner: only this keeps a second tap from rating
  // the course again while the first rating's answer is out (or is being
  // looked up).
  const signin::Action asked = signin::Action::current();
  if (!asked.maySend("a rating")) return;
  auto held = InFlight::shared().start("comment!send " + std::to_string(courseID),
                                       "not sent: a rating of this course is still waiting for its answer");
  if (!held) return;
  const Rating rating{count, textView->text()};
  const std::string course = std::to_string(courseID);
  if (!unsettledRatings().find(asked, course)) {
    send(asked, courseID, sharedController(), rating, held);
    return;
  }
  if (unsettledRatings().isOut(asked, course)) {
    // Its request (of an earlier sign-in) is still out: no look can tell.
    base::log::line("a rating: the earlier one is still out: not sent");
    unknown(held);
    return;
  }
  // The answer to an earlier rating was lost: the rating asked for now is
  // in only when the server holds it; otherwise (the earlier one, another
  // or none) it is sent.
  std::weak_ptr<ui::ViewController> sheet = sharedController();
  const int64_t id = courseID;
  lookFor(id, rating, asked.member())([asked, id, sheet, rating, held, course](readback::Seen seen) {
    if (seen == readback::Seen::NoAnswer) return unknown(held);
    if (seen == readback::Seen::There) {
      unsettledRatings().forget(asked, course);
      held->release();
      rated(sheet);
      return;
    }
    send(asked, id, sheet, rating, held);
  });
}
