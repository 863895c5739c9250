/*
 * Shows one member's contact card from a JSON dictionary and runs its three actions. loadView
 * builds the scroll view, avatar, seven labels and three buttons, and viewDidLoad styles them and
 * fills them from `user`. Each button's tag routes its tap through buttonClike. The call and
 * add-contact taps only raise a question. alertViewClickedButtonAtIndex then acts on the
 * question's own tag, dialling the mobile label's dialable text or saving the card to the address
 * book. The number and name used by these actions are always read back from the labels, not from
 * `user`.
 */
#include "community/DetailViewController.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Dispatch.h"
#include "platform/ui/AddressBook.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace {

using json = nlohmann::json;
using modelfields::textField;

// Height of the bars above the card; the scroll view starts below them, so on a 568-point-high
// screen it is 504 points high.
constexpr double kTopBars = 64;
// The height of a short phone's card once it scrolls.
constexpr double kScrollingHeight = 568;

}  // namespace

void DetailViewController::setUser(const json& member) { user = std::make_shared<const json>(member); }

// Ethnic group alone when the sex field is empty; otherwise the two joined by a full-width comma,
// so sex "A" and folk "B" give "A，B".
std::string DetailViewController::sexLine(const json& member) {
  const std::string sexText = textField(member, "sex");
  const std::string folk = textField(member, "folk");
  return sexText.empty() ? folk : sexText + "，" + folk;
}

// Keeps characters in order and drops everything else: "(010) 555-12 34" gives "0105551234", and
// "ext." alone gives an empty string.
std::string DetailViewController::dialable(const std::string& number) {
  std::string out;
  for (char c : number)
    if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#') out += c;
  return out;
}

void DetailViewController::showAvatar(ui::ImageView& view, const std::string& avatar) {
  // The "default" image is the fallback handed to showPicture for the avatar address.
  UtilManager::showPicture(view, avatar, ui::Image::named("default"));
}

bool DetailViewController::isSignedInMember(const json& member) {
  // Compares the dictionary's "user_id" text with the device's signed-in user id.
  return textField(member, "user_id") == device::userID();
}

// --- the card ------------------------------------------------------------------------

void DetailViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  // The root becomes the controller's view before anything is added to it, and the scroll view
  // covers all of it below the bars.
  setView(root);
  scrollView = std::make_shared<ui::ScrollView>(ui::Rect{0, kTopBars, screen.width, screen.height - kTopBars});
  scrollView->name = "scrollView";
  root->addSubview(scrollView);

  head = std::make_shared<ui::ImageView>(ui::Rect{20, 20, 80, 80});
  head->name = "head";
  scrollView->addSubview(head);
  struct Field {
    std::shared_ptr<ui::Label>* label;
    const char* name;
    ui::Rect frame;
  };
  // Full-width rows keep a 20-point margin on each side.
  const double wide = screen.width - 40;
  const Field fields[] = {{&name, "name", {115, 25, screen.width - 135, 28}},
                          {&position, "position", {115, 60, screen.width - 135, 40}},
                          {&sex, "sex", {20, 120, wide, 24}},
                          {&mail, "mail", {20, 152, wide, 24}},
                          {&tel, "tel", {20, 184, wide, 24}},
                          {&room, "room", {20, 216, wide, 24}},
                          {&roomPhone, "roomPhone", {20, 248, wide, 24}}};
  // Each entry writes the new label into the member it points at, so `name` through `roomPhone`
  // are set once this loop ends; viewDidLoad depends on that.
  for (const Field& field : fields) {
    *field.label = std::make_shared<ui::Label>(field.frame);
    (*field.label)->name = field.name;
    scrollView->addSubview(*field.label);
  }
  name->font = ui::Font::boldSystem(20);
  position->numberOfLines = 2;
  position->font = ui::Font::system(14);

  struct Action {
    std::shared_ptr<ui::Button>* button;
    const char* name;
    const char* title;
    int64_t tag;
  };
  // The tags are the cases buttonClike switches on.
  const Action actions[] = {{&telButton, "telButton", "打电话", kCallTag},
                            {&messageButton, "messageButton", "发短信", kMessageTag},
                            {&addButton, "addButton", "添加到通信录", kAddContactTag}};
  // The button closures hold only a weak pointer, so a tap after the controller is gone does
  // nothing, and the buttons the controller owns never keep it alive.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Buttons sit 52 points apart: tops at 296, 348 and 400, so the last ends at 440.
  double top = 296;
  for (const Action& action : actions) {
    *action.button = ui::Button::make(ui::ButtonType::Custom, {20, top, wide, 40});
    ui::Button& button = **action.button;
    button.name = action.name;
    button.tag = action.tag;
    button.setTitle(action.title);
    button.setTitleColor(ui::Color::blackColor());
    button.addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
      if (auto self = ui::lockAs<DetailViewController>(weak)) self->buttonClike(sender.tag);
    });
    scrollView->addSubview(*action.button);
    top += 52;
  }
}

void DetailViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(ui::Bundle::main().localizedString("Details"));
  view()->setBackgroundColor(ui::Color::whiteColor());
  setGoBackButton(*this, &DetailViewController::goBack);
  for (auto* button : {telButton.get(), messageButton.get(), addButton.get()}) {
    button->layer().borderWidth = 1;
    button->layer().borderColor = ui::Color::rgb(220, 220, 220);
    button->layer().cornerRadius = 4;
  }
  // With no member set, every field is read from an empty object instead of dereferencing a null
  // pointer.
  const json member = user ? *user : json::object();
  name->setText(textField(member, "realname"));
  position->setText(textField(member, "introduction"));
  sex->setText(sexLine(member));
  mail->setText(textField(member, "email"));
  tel->setText(textField(member, "mobile"));
  // Lodging and room are joined with no separator.
  room->setText(textField(member, "hotel") + textField(member, "room"));
  roomPhone->setText("公寓电话:　" + textField(member, "room_phone"));
  showAvatar(*head, textField(member, "avatar"));
  // A short phone scrolls through the whole card.
  if (DataManager::sharedManager().isIphone)
    scrollView->setContentSize({scrollView->bounds().width(), kScrollingHeight});
}

void DetailViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void DetailViewController::showInfoMessage(const std::string& text) { ShowManager::sharedManager().showInfo(text); }

// --- the actions ---------------------------------------------------------------------

void DetailViewController::buttonClike(int64_t tag) {
  switch (tag) {
    case kCallTag: {
      // The question shows the label's text as typed; the number actually dialled is its dialable
      // form. Tag 1 tells this question apart from the add-contact one, which has tag 2.
      auto question = ui::AlertView::make(std::nullopt, tel->text(), this, std::string("取消"), {"呼叫"});
      question->tag = 1;
      question->show();
      break;
    }
    case kMessageTag: {
      const std::string number = dialable(tel->text());
      // A number with nothing dialable opens no message screen and shows nothing.
      if (!number.empty()) ui::Application::shared().openURL("sms://" + number);
      break;
    }
    case kAddContactTag: {
      auto question = ui::AlertView::make(std::nullopt, std::string(kAddContactQuestion), this, std::string("取消"),
                                          {"确定"});
      question->tag = 2;
      question->show();
      break;
    }
    default: break;
  }
}

void DetailViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  // Only index 1, the one button given after cancel, acts; any other index does nothing.
  if (buttonIndex != 1) return;
  if (alertView.tag == 1) {
    const std::string number = dialable(tel->text());
    if (!number.empty()) ui::Application::shared().openURL("tel://" + number);
  } else if (alertView.tag == 2) {
    addToAddressBook();
  }
}

// The entry added is built from the labels, with the same name as both nickname and first name and
// the mobile text as the mobile phone.
void DetailViewController::addToAddressBook() {
  auto& book = ui::AddressBook::shared();
  std::string outcome;
  switch (book.authorizationStatus()) {
    case ui::AddressBookAuthorization::NotDetermined:
      // The person answers the system's question; they tap again after granting.
      book.requestAccess([](bool, std::optional<std::string>) {});
      return;
    case ui::AddressBookAuthorization::Authorized: {
      ui::AddressBookPerson person;
      person.nickname = person.firstName = name->text();
      person.phones.emplace_back(ui::kPhoneLabelMobile, tel->text());
      // save is tried only when addRecord succeeds; either failing gives the failure text.
      const bool saved = book.addRecord(person) && book.save();
      outcome = saved ? kSavedText : kSaveFailedText;
      break;
    }
    case ui::AddressBookAuthorization::Denied:
    case ui::AddressBookAuthorization::Restricted: outcome = kNoAccessText; break;
  }
  // The outcome text is captured by value, so it still shows after the half-second delay even if
  // the controller has gone.
  dispatch::after(kOutcomeDelay, [outcome] { ShowManager::sharedManager().showInfo(outcome); });
}
