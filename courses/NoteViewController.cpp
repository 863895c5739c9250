/*
 * Builds the note page, fetches the member's note from the server and saves it back. The edits_
 * counter ties the two together: a fetch records its value when sent and drops its answer if
 * typing or a save has raised it since. A save holds an InFlight slot named after the course until
 * its answer, or its read-back, ends, so a second tap is refused meanwhile. When a save fails in a
 * way that may still have reached the server, the note is read back and compared. Swipes,
 * scrolling and the start of editing reach the delegate through scrollNoteDown.
 */
#include "courses/NoteViewController.h"

#include <string>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/GetModel.h"
#include "core/net/HttpManager.h"
#include "core/net/ReadBack.h"
#include "core/net/PostModel.h"
#include "core/package/ParseManager.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ActionAnswer.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpResponse.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Screen.h"

void NoteViewController::loadView() {
  // The scene's layout: the editor over the save button.
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::rgb(247, 247, 247));
  setView(root);
  // The save button stays at the top right and the editor takes the rest,
  // however short the page is made.
  saveButton = ui::Button::make(ui::ButtonType::System, {screen.width - 70, 5, 60, 30});
  saveButton->autoresizingMask = ui::AutoresizingFlexibleLeftMargin;
  // The editor starts under the button strip at y 40 and keeps 10 points clear on each side; on a
  // 375 by 667 screen it is 355 by 617.
  textView = std::make_shared<ui::TextView>(ui::Rect{10, 40, screen.width - 20, screen.height - 50});
  textView->name = "note";
  textView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
  root->addSubview(textView);
  saveButton->name = "saveButton";
  saveButton->setTitle("保存");
  saveButton->setTitleColor(ui::Color::whiteColor());
  saveButton->setBackgroundColor(ui::Color::rgb(0, 113, 220));
  // The closure holds only a weak reference, so the button does not keep the controller alive; a
  // tap arriving after the controller is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  saveButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<NoteViewController>(weak)) self->buttonClick();
  });
  root->addSubview(saveButton);
}

void NoteViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  loadData();
  // This runs after loadData has been sent; loadGesture relies on the textView built in loadView.
  loadAllView();
  loadGesture();
}

namespace {

// The same address serves both the fetch and the read-back after a lost save answer, so both read
// the very note a save writes. The member is query-encoded and the course goes in as a decimal
// number.
std::string noteAddress(int64_t courseID, const std::string& member) {
  return base::AppContext::current().settings().baseUrl() + "/device/course_note.do?user_id=" +
         base::strings::encodeQueryValue(member) + "&course_id=" + std::to_string(courseID);
}

}  // namespace

void NoteViewController::loadData() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The counter's value when the request leaves; the answer compares against it on arrival.
  const uint64_t asked = edits_;
  HttpManager::sharedManager().doGetJson(
      GetModel::plainRead(noteAddress(courseID, device::userID())),
      [weak, asked](const std::string& body, int status) {
        auto self = ui::lockAs<NoteViewController>(weak);
        if (!self) return;
        // An error page is not the note.
        if (status != 200) {
          base::log::format("note status = %d", status);
          return;
        }
        // The member typed or saved since it was asked: what the editor
        // holds is newer than this answer, and stays.
        if (self->edits_ != asked) {
          base::log::line("note: the answer came after the note was edited; the editor keeps the member's text");
          return;
        }
        // A blank result leaves the editor as it is rather than wiping text that may already be
        // there.
        auto text = ParseManager::sharedManager().parseJsonToStr(body);
        if (!UtilManager::isBlankString(text)) self->showNote(*text);
      },
      [](const net::HttpError* error) {
        HttpManager::logFailure("note", error);
      });
}

void NoteViewController::showNote(const std::string& text) {
  // The whole text is rebuilt as one attributed string, so any earlier styling is replaced by this
  // one.
  ui::ParagraphStyle style;
  style.lineSpacing = 2;
  style.firstLineHeadIndent = 10;
  style.headIndent = 10;
  style.tailIndent = -5;
  ui::TextAttributes attributes;
  attributes.font = ui::Font::system(17);
  attributes.paragraphStyle = style;
  textView->setAttributedText(ui::AttributedString(text, attributes));
}

void NoteViewController::loadAllView() {
  textView->delegate = this;
  textView->layer().borderWidth = 1;
  textView->layer().borderColor = ui::Color::lightGrayColor();
  textView->layer().cornerRadius = 4;
  textView->clipsToBounds = true;
  saveButton->layer().cornerRadius = 4;
  saveButton->clipsToBounds = true;
  const ui::Rect f = textView->frame();
  // The content is made 1000 points taller than the frame, so the editor can scroll, and
  // scrollViewDidScroll can fire, even while the note is short.
  textView->setContentSize({f.width(), f.height() + 1000});
  textView->font = ui::Font::system(17);
  // Restyles whatever the editor holds at this point, which may still be empty before the fetch
  // answers.
  showNote(textView->text());
  // The toolbar rides above the keyboard and reports to this controller as its tool delegate.
  auto bar = std::make_shared<ToolBarView>(ui::Rect{0, 0, ui::Screen::main().size().width, 30});
  bar->toolDelegate = this;
  textView->inputAccessory = bar;
}

void NoteViewController::loadGesture() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto action = [weak](ui::GestureRecognizer& recognizer) {
    if (auto self = ui::lockAs<NoteViewController>(weak))
      self->swipe(static_cast<ui::SwipeGestureRecognizer&>(recognizer));
  };
  upSwipe = std::make_shared<ui::SwipeGestureRecognizer>(action);
  upSwipe->direction = ui::SwipeUp;
  textView->addGestureRecognizer(upSwipe);
  downSwipe = std::make_shared<ui::SwipeGestureRecognizer>(action);
  downSwipe->direction = ui::SwipeDown;
  textView->addGestureRecognizer(downSwipe);
}

void NoteViewController::swipe(ui::SwipeGestureRecognizer& recognizer) {
  // Swiping up focuses the editor and asks the delegate for room (false). Swiping down gives up
  // the keyboard and tells the delegate true.
  if (recognizer.direction == ui::SwipeUp) {
    textView->becomeFirstResponder();
    if (delegate) delegate->scrollNoteDown(false);
  } else if (recognizer.direction == ui::SwipeDown) {
    resignKeyBoard();
  }
}

void NoteViewController::resignKeyBoard() {
  if (textView) textView->resignFirstResponder();
  if (delegate) delegate->scrollNoteDown(true);
}

void NoteViewController::textViewDidBeginEditing(ui::TextView&) {
  if (delegate) delegate->scrollNoteDown(false);
}

void NoteViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  const double y = scrollView.contentOffset().y;
  // Pulling past the top (a negative offset) closes the keyboard, and scrolling into the content
  // asks for room. An offset of exactly 0 does neither.
  if (y < 0) resignKeyBoard();
  if (y > 0 && delegate) delegate->scrollNoteDown(false);
}

// Every change bumps the counter, so a fetch still in flight is dropped instead of overwriting the
// typing.
void NoteViewController::textViewDidChange(ui::TextView&) { ++edits_; }

void NoteViewController::buttonClick() {
  // When the course is not elected, only the message shows: no request is sent and edits_ stays
  // unchanged.
  if (!DataManager::sharedManager().isChoose) {
    ShowManager::sharedManager().showInfo(DataManager::sharedManager().notElectedText(kNotElectedText));
    return;
  }
  // Saves go one at a time, so an answer read back is this save's.
  auto held = InFlight::shared().start("course_note!save " + std::to_string(courseID),
                                       "not sent: a save of this note is still waiting for its answer");
  // An empty result means a save of this course is still waiting, and this tap is dropped.
  if (!held) return;
  // What is saved is newer than any note asked for before.
  ++edits_;
  // The text is captured now. The read-back compares against this copy, not against anything typed
  // later.
  const std::string note = textView->text();
  PostModel post;
  post.urlStr = base::AppContext::current().settings().baseUrl() + "/device/course_note!save.do";
  post.flag = true;
  // The member is captured at send time, so the read-back asks about the same member's note.
  const std::string member = device::userID();
  post.params["user_id"] = member;
  post.params["course_id"] = std::to_string(courseID);
  post.params["note"] = note;
  HttpManager::sharedManager().doPostJson(
      post,
      [held](const std::string& body, int status) {
        // The slot is released before the message shows, so the next tap can start a new save.
        held->release();
        ShowManager::sharedManager().showInfo(courses::isAcceptedOne(body, status) ? kSavedText : kSaveFailedText);
      },
      [held, note, member, course = courseID](const net::HttpError* error) {
        // When the error shows the server cannot have acted, the save is reported as failed at
        // once.
        if (!readback::mayHaveActed(error)) {
          held->release();
          ShowManager::sharedManager().showInfo(kSaveFailedText);
          return;
        }
        // The answer was lost, not necessarily the save: the note the
        // server holds tells, once it holds this one (a note saved twice
        // is still one note, so none stays unconfirmed).
        const std::string url = noteAddress(course, member);
        // The probe maps the read to three outcomes. If the read fails or cannot be parsed, the
        // result is NoAnswer. If the server holds exactly the sent text, it is There: for example,
        // sent "abc" and read "abc". Any other text gives NotThere. The final callback shows the
        // saved message only when it is told true.
        readback::confirm(
            [url, note](const readback::Told& told) {
              readback::read(url, [told, note](const std::optional<std::string>& body) {
                const auto saved = body ? ParseManager::sharedManager().parseJsonToStr(*body) : std::nullopt;
                told(!saved ? readback::Seen::NoAnswer
                            : *saved == note ? readback::Seen::There : readback::Seen::NotThere);
              });
            },
            [held](bool saved) {
              held->release();
              ShowManager::sharedManager().showInfo(saved ? kSavedText : kSaveUnknownText);
            });
      });
}
