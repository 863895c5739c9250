/*
 * Builds a compose screen that publishes a notice to one class. loadView lays out a bordered box
 * and a grey placeholder label. viewDidLoad puts a clear text view into the box and adds the send
 * item. click checks for text and network, takes an InFlight hold keyed by the class, shows a
 * spinner and calls issue 0.1 s later. issue posts the text, and both the answer and the error
 * path release the hold and dismiss that spinner before showing an outcome. spinner_ hands the
 * spinner ticket from click to issue.
 */
#include "community/FeedbackViewController.h"

#include "core/net/ReadBack.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ActionAnswer.h"
#include "platform/base/Dispatch.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

void FeedbackViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  // The box starts 10 points below the 64-point bars; the placeholder at y 80 sits inside its top
  // edge.
  bgView = std::make_shared<ui::View>(ui::Rect{10, 74, screen.width - 20, 150});
  bgView->name = "bgView";
  root->addSubview(bgView);
  placeholder = std::make_shared<ui::Label>(ui::Rect{15, 80, screen.width - 30, 20});
  placeholder->name = "placeholder";
  placeholder->textColor = ui::Color::grayColor();
  root->addSubview(placeholder);
}

void FeedbackViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setGoBackButton(*this, &FeedbackViewController::goBack);
  bgView->layer().borderWidth = 1;
  bgView->layer().borderColor = ui::Color::rgb(210, 210, 210);
  bgView->layer().cornerRadius = 4;
  // Clipping keeps the text view inside the rounded corners.
  bgView->clipsToBounds = true;
  // The text view fills the box exactly, and its clear background lets the box's border show.
  textView = std::make_shared<ui::TextView>(bgView->bounds());
  textView->name = "textView";
  textView->setBackgroundColor(ui::Color::clearColor());
  textView->font = ui::Font::system(17);
  // Being the delegate is what makes textViewDidChange toggle the placeholder.
  textView->delegate = this;
  bgView->addSubview(textView);
  setTitle("发布通知");
  placeholder->setText(kPlaceholder);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  navigationItem().setRightBarButtonItem(
      ui::BarButtonItem::withTitle("发布  ", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = ui::lockAs<FeedbackViewController>(weak)) self->click();
      }));
}

void FeedbackViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // Only a view in a window can take the keyboard: at load it has none yet.
  textView->becomeFirstResponder();
}

void FeedbackViewController::textViewDidChange(ui::TextView& view) {
  // The placeholder shows only while the text is empty; a single space hides it.
  placeholder->setText(view.text().empty() ? kPlaceholder : "");
}

void FeedbackViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

namespace {

// The InFlight key of a notice to the class.
std::string issueKey(const std::string& relationID) { return "notice!send " + relationID; }
// Handed to InFlight with the key whenever a hold is asked for.
constexpr const char* kIssueRefusal = "not sent: a notice to this class is still waiting for its answer";

}  // namespace

void FeedbackViewController::click() {
  // Only an empty text is refused; text of spaces alone is sent.
  if (textView->text().empty()) {
    ShowManager::sharedManager().showInfo(kEmptyText);
    return;
  }
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    ShowManager::sharedManager().showInfo(kNoNetworkText);
    return;
  }
  // One notice to a class at a time: its spinner may be dropped (another
  // overlay is up) and leave the send item free.
  auto held = InFlight::shared().start(issueKey(relationID), kIssueRefusal);
  // No hold means a notice to this class is still out, so nothing is shown or sent.
  if (!held) return;
  spinner_ = ShowManager::sharedManager().showWithInfo("加载中,请稍后...");
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The hold travels into the closure; if the controller is gone after 0.1 s, issue does not run.
  dispatch::after(0.1, [weak, held] {
    if (auto self = ui::lockAs<FeedbackViewController>(weak)) self->issue(held);
  });
}

void FeedbackViewController::doIssue() {
  // Unlike click, this skips the text and network checks and shows no spinner, so spinner_ keeps
  // whatever ticket it last had.
  if (auto held = InFlight::shared().start(issueKey(relationID), kIssueRefusal)) issue(held);
}

void FeedbackViewController::issue(const InFlight::Held& held) {
  PostModel post;
  post.urlStr = device::address("notice!send");
  post.params["user_id"] = device::userID();
  post.params["uuid"] = relationID;
  // The text is read when the post is built, not when click ran.
  post.params["content"] = textView->text();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The spinner goes before the outcome shows.
  const ShowManager::Ticket spinner = spinner_;
  HttpManager::sharedManager().doPostJson(
      post,
      [weak, spinner, held](const std::string& body, int status) {
        // Releasing first frees the class for a new notice even if the controller has gone.
        held->release();
        ShowManager::sharedManager().dismiss(spinner);
        // A rejected answer keeps the screen and its text so the notice can be sent again.
        if (!courses::isAcceptedOne(body, status)) {
          ShowManager::sharedManager().showInfo(kNotSentText);
          return;
        }
        ShowManager::sharedManager().showInfo(kSentText);
        // Goes back only if the controller still exists two seconds later.
        dispatch::after(2.0, [weak] {
          if (auto self = ui::lockAs<FeedbackViewController>(weak)) self->goBack();
        });
      },
      [spinner, held](const net::HttpError* error) {
        held->release();
        ShowManager::sharedManager().dismiss(spinner);
        // The device interface lists no notices to read back: a notice the
        // server may have published is not called failed.
        ShowManager::sharedManager().showInfo(readback::mayHaveActed(error) ? readback::kUnknownNoticeText
                                                                            : kNotSentText);
      });
}
