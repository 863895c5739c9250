/*
 * Builds the compose screen for a new board topic and sends it. viewDidLoad puts a send button in
 * the bar, two captioned text views and a background tap that ends editing. postContent reads both
 * texts, holds an InFlight key for the board until doPostDiscuss answers, and pops the screen only
 * when the topic was accepted.
 */
#include "community/PublishViewController.h"

#include "core/net/DeviceRequest.h"
#include "core/model/Login.h"
#include "core/model/Thread.h"
#include "core/net/DataManager.h"
#include "core/util/InFlight.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextView.h"

namespace {

// Places a 20-point caption at `top` and the box 24 points below it, both 300 wide at x 10. For
// example, the title's caption at 74 puts its box at 98 to 138, clear of the content caption at
// 146.
std::shared_ptr<ui::TextView> makeTextView(ui::View& parent, const char* name, const char* caption, double top,
                                           double height) {
  auto label = std::make_shared<ui::Label>(ui::Rect{10, top, 300, 20});
  label->font = ui::Font::system(15);
  label->setText(caption);
  parent.addSubview(label);
  auto text = std::make_shared<ui::TextView>(ui::Rect{10, top + 24, 300, height});
  text->name = name;
  text->font = ui::Font::system(15);
  text->lineBreakMode = ui::LineBreakMode::CharWrap;
  text->layer().cornerRadius = 5;
  text->layer().borderWidth = 0.5;
  text->layer().borderColor = ui::Color::grayColor();
  parent.addSubview(text);
  return text;
}

}  // namespace

void PublishViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // A title set before the view loads is kept; the default is only a fallback.
  if (title().empty()) setTitle("发表新帖");
  view()->setBackgroundColor(ui::Color::white(0.9));
  setGoBackButton(*this, &PublishViewController::goBack);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto send = std::make_shared<ui::Button>(ui::Rect{0, 0, 44, 30});
  send->name = "send";
  send->setTitle(kSendTitle);
  send->setTitleColor(ui::Color::whiteColor());
  // The handler holds the screen weakly, so a tap after the screen is gone does nothing.
  send->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<PublishViewController>(weak)) self->postContent();
  });
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(send));

  titleText = makeTextView(*view(), "titleText", "标题", 74, 40);
  contentText = makeTextView(*view(), "contentText", "内容", 146, 200);
  view()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<PublishViewController>(weak)) self->tapClick();
  }));
}

void PublishViewController::postContent() {
  // Ending editing first makes the typed text final before it is read.
  view()->endEditing(true);
  // One new topic of a board at a time: a second tap, or a compose screen
  // opened again, would store the topic twice.
  auto held = InFlight::shared().start("discuss!post topic " + relationID,
                                       "not sent: a topic posted to this board is still waiting for its answer");
  // An empty hold means a topic of this board is already out; nothing is sent and the texts stay.
  if (!held) return;
  auto topic = std::make_shared<Thread>();
  topic->content = contentText->text();
  topic->relationID = relationID;
  topic->userID = device::userID();
  topic->ID = "0";
  topic->topic = titleText->text();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().doPostDiscuss(
      topic,
      [weak, held](bool accepted) {
        // The hold is released before `accepted` is checked, so a refused topic can be sent again.
        held->release();
        if (!accepted) return;  // the texts stay to try again
        // A screen the member has left already is on no stack: nothing closes.
        if (auto self = ui::lockAs<PublishViewController>(weak)) self->goBack();
      },
      shownThreadIDs);
}

void PublishViewController::tapClick() { view()->endEditing(true); }

void PublishViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}
