// The standard commands of the terminal: one row per command, with how it is
// written, its help lines and the code that runs it. Keep the rows in the
// order `help` lists them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AddressBook.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Terminal.h"
#include "platform/ui/TouchRefusal.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

using Words = Terminal::Words;

// True only for a nonempty run of ASCII digits: "12" passes, while "", "-1", "+3" and "1.5" do
// not, so a caller that then calls stol, stoul or stoll never meets a sign or a point.
bool isNumber(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Settles the screen after an action and passes on its result, with the
// warning of a target that matched more than one thing.
bool settled(Terminal& t, Automation& ui, bool ok, std::string& error) {
  // The action's warning, such as a target that matched more than one view, is passed to warn()
  // first. Settling then runs whether the action succeeded or failed, so a failed action that
  // still moved something is printed as it now stands.
  t.warn(ui.lastWarning());
  if (!ok) error = ui.lastError();
  t.settle();
  return ok;
}

bool tap(Terminal& t, const Words& w, std::string& error) {
  // The comma expression sets the error and yields false, the one-line way every command here
  // fails. The target is all the words after the name joined by spaces, so "tap 登录 按钮" names one
  // text with a space in it.
  if (w.size() < 2) return (error = "tap what?", false);
  Automation ui;
  return settled(t, ui, ui.tap(Terminal::joined(w, 1)), error);
}

// Only the first character decides: "#3" and "@password" are targets, "a#b" is not.
bool isTarget(const std::string& word) { return word[0] == '#' || word[0] == '@'; }

// `type TARGET` with no text after it.
bool typeWantsText(const Words& w) { return w.size() == 2 && isTarget(w[1]); }

// A "#" that would begin a comment is typed when written "\#".
std::string withHashes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t';
    // A backslash is dropped only where "\#" begins a word, at the text's start or after a space
    // or tab. So "a \#b" types "a #b", while "a\#b" keeps its backslash, since a "#" inside a word
    // never starts a comment.
    if (wordStart && text.compare(i, 2, "\\#") == 0) ++i;
    out += text[i];
  }
  return out;
}

bool type(Terminal& t, const Words& w, std::string& error) {
  if (w.size() < 2) return (error = "type what?", false);
  // Without a text given on its own line, "type @password" alone fails here with the usage. At a
  // terminal the row's wantsText asks for the text first, so givenText() is set by the time this
  // runs.
  if (typeWantsText(w) && !t.givenText()) {
    return (error = "type what into " + w[1] + "? (the text follows it on the line: type " + w[1] +
                    " TEXT; at the prompt, type " + w[1] + " alone asks for it)",
            false);
  }
  Automation ui;
  bool ok = true;
  const bool targeted = w.size() >= 2 && isTarget(w[1]);
  if (targeted) {
    // The target is resolved and focused before anything is typed, so the text goes into it. A
    // failed focus leaves ok false: nothing is typed, but the screen still settles.
    View* target = ui.resolve(w[1]);
    if (!target) return (error = ui.noMatch(w[1]), false);
    ok = ui.focus(target);
  }
  // The text as written on the line: quotes, backslashes and runs of spaces
  // are part of a message. A text asked for on a line of its own is typed
  // as it was entered.
  std::string text = t.givenText() ? *t.givenText() : withHashes(Terminal::textAfter(t.line(), targeted ? 2 : 1));
  // Only a final two-character backslash-n presses return: "hello\n" types "hello" and then
  // presses return. A text of just "\n" becomes empty, so nothing is typed and return is pressed
  // alone.
  bool pressReturn = text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0;
  if (pressReturn) text.resize(text.size() - 2);
  // An empty text types nothing. The focusing done for a target still took place.
  if (ok && !text.empty()) ok = ui.type(text);
  if (ok && pressReturn) ok = ui.pressReturn();
  return settled(t, ui, ok, error);
}

// Whether `type` may put its text into a password field: its target may be
// one (Terminal::mayBeSecretTarget), or, without a target, the input that
// has the focus is one; with none focused, nothing tells that the text is
// not a password.
bool typesSecret(const Terminal& t, const Words& w) {
  // With a target, the terminal decides from secretTargets, plainTargets and what is on show.
  // Without one, the focused input's isSecureInput decides, and having no focused input counts as
  // secret, so the line is masked.
  if (w.size() >= 2 && isTarget(w[1])) return t.mayBeSecretTarget(w[1]);
  TextInput* input = Automation().focusedInput();
  return !input || input->isSecureInput();
}

bool clear(Terminal& t, const Words& w, std::string& error) {
  Automation ui;
  View* target = nullptr;
  if (w.size() < 2) {
    // The focused TextInput counts only if it is also a View; otherwise the command fails as if
    // nothing had the focus.
    target = dynamic_cast<View*>(ui.focusedInput());
    if (!target) return (error = "clear what? (no input has the focus)", false);
  } else {
    target = ui.resolve(Terminal::joined(w, 1));
    if (!target) return (error = ui.noMatch(Terminal::joined(w, 1)), false);
  }
  return settled(t, ui, ui.clear(target), error);
}

bool backspace(Terminal& t, const Words& w, std::string& error) {
  Automation ui;
  long count = 1;
  if (w.size() > 1) {
    // At most four digits keeps the count between 1 and 9999 and keeps stol in range. The
    // assignment inside the condition runs only once both digit checks pass (short-circuit), and
    // "0" then fails the < 1 test.
    if (!isNumber(w[1]) || w[1].size() > 4 || (count = std::stol(w[1])) < 1) {
      return (error = "backspace how many characters? (1 to 9999)", false);
    }
  }
  // The focus is checked before deleting, so the error names the missing focus rather than a
  // failed delete.
  if (!ui.focusedInput()) return (error = "no input has the focus (type TARGET or tap it first)", false);
  for (long i = 0; i < count; ++i) {
    // Only a failure on the first delete fails the command, with Automation's error. A later
    // failure just stops the loop: "backspace 10" on a three-character text deletes three and
    // succeeds.
    if (!ui.deleteBackward()) {
      if (i == 0) return settled(t, ui, false, error);
      break;  // the text is empty now: what could go, went
    }
  }
  return settled(t, ui, true, error);
}

bool keyboard(Terminal& t, const Words& w, std::string& error) {
  // Only the exact two words "keyboard done" are accepted.
  if (w.size() != 2 || w[1] != "done") return (error = "keyboard done (tap the done button over the keyboard)", false);
  Automation ui;
  return settled(t, ui, ui.keyboardDone(), error);
}

bool close(Terminal& t, const Words&, std::string& error) {
  Automation ui;
  return settled(t, ui, ui.close(), error);
}

bool link(Terminal& t, const Words& w, std::string& error) {
  Automation ui;
  // Only the first WebView Automation finds is used.
  WebView* web = ui.first<WebView>();
  if (!web) return (error = "no web page on screen", false);
  // The checks run in order: still loading, then no links, then no argument. So "link" alone on a
  // page without links reports the missing links before asking which one.
  if (web->isLoading()) return (error = "the page is still loading", false);
  const auto& texts = web->linkTexts();
  if (web->links().empty()) return (error = "the page has no links", false);
  if (w.size() < 2) return (error = "which link? (link INDEX or link TEXT; the screen lists them)", false);
  const std::string arg = Terminal::joined(w, 1);
  size_t index = web->links().size();
  // A digit string under six characters is an index, at most 99999, which stoul holds. A longer
  // digit string is matched as link text instead. The starting value of index, one past the last
  // link, is always replaced in both branches.
  if (isNumber(arg) && arg.size() < 6) {
    index = std::stoul(arg);
    if (index >= web->links().size()) {
      return (error = "the page has links 0 to " + std::to_string(web->links().size() - 1), false);
    }
  } else {
    // Exact matches win over substring ones. With texts "Home" and "Home page", arg "Home" finds
    // only link 0. Arg "ome" matches both as substrings, prints a warning and takes the first.
    std::vector<size_t> exact, partial;
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] == arg) exact.push_back(i);
      else if (texts[i].find(arg) != std::string::npos) partial.push_back(i);
    }
    const auto& found = exact.empty() ? partial : exact;
    if (found.empty()) return (error = "no link of the page reads \"" + arg + "\"", false);
    if (found.size() > 1) {
      std::string list;
      for (size_t k = 0; k < found.size(); ++k) {
        // Each candidate is listed with its index and text, and the first is marked as taken: link
        // 1 "Home page" (taken); link 3 "Home pages".
        list += (k ? "; " : "") + std::string("link ") + std::to_string(found[k]) + " \"" + texts[found[k]] + "\"" +
                (k == 0 ? " (taken)" : "");
      }
      t.warn("\"" + arg + "\" matches " + std::to_string(found.size()) + " links: " + list +
             ". Give the whole text or the number to choose");
    }
    // Indexes were collected in ascending order, so the lowest matching link is followed.
    index = found.front();
  }
  // A link the page's screen refuses by its own state (one whose earlier
  // request may have acted) fails with the screen's reason, as a tap does.
  takeTouchRefusal();
  // The call just before clears any refusal left over, so the refusal read after following comes
  // from this link alone. A link that follows but is refused fails with the screen's reason.
  // Unlike settled(), this command settles only on success.
  if (!web->followLink(index)) return (error = "the link cannot be followed", false);
  if (std::string why = takeTouchRefusal(); !why.empty()) return (error = why, false);
  t.settle();
  return true;
}

bool back(Terminal& t, const Words&, std::string& error) {
  Automation ui;
  return settled(t, ui, ui.back(), error);
}

bool alert(Terminal& t, const Words& w, std::string& error) {
  if (w.size() < 2) return (error = "which button?", false);
  Automation ui;
  std::string arg = Terminal::joined(w, 1);
  // A digit string answers by button index, cast to int64_t; anything else answers by button
  // title.
  bool ok = isNumber(arg) ? ui.answerAlert(static_cast<int64_t>(std::stoll(arg))) : ui.answerAlert(arg);
  return settled(t, ui, ok, error);
}

bool tab(Terminal& t, const Words& w, std::string& error) {
  if (w.size() < 2) return (error = "which tab?", false);
  Automation ui;
  std::string arg = Terminal::joined(w, 1);
  // A digit string switches by tab index; anything else by tab title.
  bool ok = isNumber(arg) ? ui.switchTab(static_cast<size_t>(std::stoul(arg))) : ui.switchTab(arg);
  return settled(t, ui, ok, error);
}

bool scroll(Terminal& t, const Words& w, std::string& error) {
  Automation ui;
  // With no direction the list scrolls down, so "scroll" alone is "scroll down".
  std::string dir = w.size() > 1 ? w[1] : "down";
  ScrollView* sv = nullptr;
  if (w.size() > 2) {
    // The scroll target is every word after the direction. The cast yields null both when nothing
    // matches and when the match is not a ScrollView, and both give the same error.
    sv = dynamic_cast<ScrollView*>(ui.resolve(Terminal::joined(w, 2)));
    if (!sv) return (error = "\"" + Terminal::joined(w, 2) + "\" is not a scrolling view on screen", false);
  } else {
    // Without a target, the screen's main scroll view is used; if there is none, the check below
    // fails the command.
    sv = ui.mainScrollView();
  }
  if (!sv) return (error = "nothing to scroll on this screen", false);
  // One page is 80% of the visible size: on a 320×480 scroll view, "down" moves by 0,384 and
  // "left" by -256,0.
  Size page{sv->bounds().width() * 0.8, sv->bounds().height() * 0.8};
  Point o = sv->contentOffset();
  Point delta;
  // Top and bottom move by the exact distance to the minimum or maximum offset: from y 500 with a
  // minimum of 0, "top" gives delta 0,-500. The four other directions move a full page, and no
  // limit is applied here.
  if (dir == "down") delta = {0, page.height};
  else if (dir == "up") delta = {0, -page.height};
  else if (dir == "right") delta = {page.width, 0};
  else if (dir == "left") delta = {-page.width, 0};
  else if (dir == "top") delta = {0, sv->minContentOffset().y - o.y};
  else if (dir == "bottom") delta = {0, sv->maxContentOffset().y - o.y};
  else return (error = "scroll up, down, left, right, top or bottom", false);
  return settled(t, ui, ui.scroll(sv, delta), error);
}

bool pull(Terminal& t, const Words& w, std::string& error) {
  Automation ui;
  std::string dir = w.size() > 1 ? w[1] : "down";
  ScrollView* sv = nullptr;
  // A named target that is not a scroll view leaves sv null, the same as naming no target at all.
  // The null is then passed to pullToRefresh or loadMore.
  if (w.size() > 2) sv = dynamic_cast<ScrollView*>(ui.resolve(Terminal::joined(w, 2)));
  // "pull down" refreshes and "pull up" loads more; with no word, the direction is down.
  if (dir == "down") return settled(t, ui, ui.pullToRefresh(sv), error);
  if (dir == "up") return settled(t, ui, ui.loadMore(sv), error);
  return (error = "pull down or pull up", false);
}

bool swipe(Terminal& t, const Words& w, std::string& error) {
  if (w.size() < 2) return (error = "swipe up, down, left or right", false);
  SwipeDirection direction;
  // The direction is checked before any Automation is made or target resolved, so a bad direction
  // fails without touching the screen.
  if (w[1] == "up") direction = SwipeUp;
  else if (w[1] == "down") direction = SwipeDown;
  else if (w[1] == "left") direction = SwipeLeft;
  else if (w[1] == "right") direction = SwipeRight;
  else return (error = "swipe up, down, left or right", false);
  Automation ui;
  View* target = nullptr;
  if (w.size() > 2) {
    target = ui.resolve(Terminal::joined(w, 2));
    if (!target) return (error = ui.noMatch(Terminal::joined(w, 2)), false);
  } else {
    // Without a target the swipe goes over the main scroll view, and fails when the screen has
    // none.
    target = ui.mainScrollView();
    if (!target) return (error = "swipe on what? (name a TARGET)", false);
  }
  return settled(t, ui, ui.swipe(target, direction), error);
}

// "X,Y" in points.
bool parsePoint(const std::string& text, Point& p) {
  // X must be followed directly by a comma, with nothing after Y: "10,-5.5" parses, while "10",
  // "10 ,5" and "10,5px" do not. strtod skips leading blanks, so a quoted "10, 5" does parse.
  char* end = nullptr;
  p.x = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != ',') return false;
  const char* rest = end + 1;
  p.y = std::strtod(rest, &end);
  // isfinite rejects "inf" and "nan", which strtod accepts.
  return end != rest && *end == '\0' && std::isfinite(p.x) && std::isfinite(p.y);
}

bool parseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  // The whole text must be one finite number: "0.5" passes, "0.5x" and "nan" fail.
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// slide [TARGET] VALUE [STEPS] [outside|cancel]
bool slide(Terminal& t, const Words& w, std::string& error) {
  const char* usage = "slide [TARGET] VALUE [STEPS] [outside|cancel]";
  Words args(w.begin() + 1, w.end());
  TouchEnding ending = TouchEnding::Inside;
  // A final "outside" or "cancel" is removed first, so the words left are [TARGET] VALUE [STEPS].
  if (!args.empty() && (args.back() == "outside" || args.back() == "cancel")) {
    ending = args.back() == "outside" ? TouchEnding::Outside : TouchEnding::Cancelled;
    args.pop_back();
  }
  Automation ui;
  Slider* slider = nullptr;
  double value = 0, steps = 1;
  // The first word is a target only if it does not read as a number. A view whose text is "50"
  // therefore cannot be named this way: "50" is taken as the value.
  if (!args.empty() && !parseNumber(args.front(), value)) {
    View* target = ui.resolve(args.front());
    if (!target) return (error = ui.noMatch(args.front()), false);
    slider = dynamic_cast<Slider*>(target);
    if (!slider) return (error = "\"" + args.front() + "\" is not a slider on screen", false);
    args.erase(args.begin());
  } else {
    // When the first word is a number, or there are no words, the first slider on screen is used.
    // No words at all then fails with the usage just below.
    slider = ui.first<Slider>();
    if (!slider) return (error = "no slider on screen", false);
  }
  // One or two words remain. "slide @volume 0.5 20 outside" means slider @volume, value 0.5, 20
  // steps, and the finger lifted outside.
  if (args.empty() || args.size() > 2 || !parseNumber(args[0], value)) return (error = usage, false);
  // STEPS is parsed as a double and range-checked before the int cast, so "2.5" passes and becomes
  // 2.
  if (args.size() == 2 && (!parseNumber(args[1], steps) || steps < 1 || steps > 1000)) {
    return (error = "steps from 1 to 1000", false);
  }
  return settled(t, ui, ui.slide(slider, value, static_cast<int>(steps), ending), error);
}

// drag TARGET DX,DY [STEPS]
bool drag(Terminal& t, const Words& w, std::string& error) {
  const char* usage = "drag TARGET DX,DY [STEPS]";
  // Exactly three or four words are allowed, and the target is w[1] alone: a text with spaces must
  // be quoted. With no STEPS given, four moves are used.
  if (w.size() < 3 || w.size() > 4) return (error = usage, false);
  Point by;
  double steps = 4;
  // "drag @video 0,-100" moves the finger up 100 points from the target's middle in four moves.
  if (!parsePoint(w[2], by)) return (error = usage, false);
  if (w.size() == 4 && (!parseNumber(w[3], steps) || steps < 1 || steps > 1000)) {
    return (error = "steps from 1 to 1000", false);
  }
  Automation ui;
  View* target = ui.resolve(w[1]);
  if (!target) return (error = ui.noMatch(w[1]), false);
  return settled(t, ui, ui.drag(target, by, static_cast<int>(steps)), error);
}

// A finger moving over the glass is reported every little way, not only
// where the person meant it to turn: the points between the ones typed, at
// most kStrokeStep points apart. A pen that smooths its samples (each piece
// ends half-way to the next sample) so ends the stroke where it was drawn.
constexpr double kStrokeStep = 1.0;
// A segment longer than the screen is passed in as many steps as a screen's
// length would take.
constexpr int kMostStepsPerSegment = 1000;

std::vector<Point> fingerPath(const std::vector<Point>& typed) {
  // The path starts at the first typed point. draw guarantees at least one point before calling
  // this.
  std::vector<Point> path{typed.front()};
  for (size_t i = 1; i < typed.size(); ++i) {
    const Point a = typed[i - 1], b = typed[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Each segment adds ceil(length / kStrokeStep) evenly spaced points, between 1 and
    // kMostStepsPerSegment. From 0,0 to 3,4 the length is 5, so five points are added at fifths of
    // the way: 0.6,0.8 … 3,4. A repeated point has length 0 and still adds one copy of itself.
    const int steps = std::clamp(static_cast<int>(std::ceil(length / kStrokeStep)), 1, kMostStepsPerSegment);
    for (int k = 1; k <= steps; ++k) {
      const double f = static_cast<double>(k) / steps;
      // The last point of each segment is the typed point itself, not the computed one, so
      // rounding never shifts a point that was typed.
      path.push_back(k == steps ? b : Point{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
    }
  }
  return path;
}

// draw TARGET X1,Y1 X2,Y2 ... [cancel]
bool draw(Terminal& t, const Words& w, std::string& error) {
  const char* usage = "draw TARGET X1,Y1 X2,Y2 ... [cancel]";
  if (w.size() < 3) return (error = usage, false);
  // "cancel" counts only as the last word. The points run from w[2] up to the word before it.
  bool cancelled = w.back() == "cancel";
  std::vector<Point> points;
  for (size_t i = 2; i + (cancelled ? 1 : 0) < w.size(); ++i) {
    Point p;
    // Any word that is not a point fails the whole command, naming that word, before anything on
    // screen is touched.
    if (!parsePoint(w[i], p)) return (error = "\"" + w[i] + "\" is not a point X,Y", false);
    points.push_back(p);
  }
  // "draw @pad cancel" leaves no points and fails with the usage.
  if (points.empty()) return (error = usage, false);
  Automation ui;
  View* target = ui.resolve(w[1]);
  if (!target) return (error = ui.noMatch(w[1]), false);
  return settled(t, ui, ui.stroke(target, fingerPath(points), cancelled), error);
}

bool rotate(Terminal& t, const Words& w, std::string& error) {
  // Exactly one word must follow the name; any other count leaves the word empty, which falls
  // through to the error.
  const std::string to = w.size() == 2 ? w[1] : "";
  DeviceOrientation o;
  if (to == "portrait") o = DeviceOrientation::Portrait;
  else if (to == "landscape" || to == "landscape-left") o = DeviceOrientation::LandscapeLeft;
  else if (to == "landscape-right") o = DeviceOrientation::LandscapeRight;
  else return (error = "rotate portrait, landscape (landscape-left) or landscape-right", false);
  Automation ui;
  // rotate's result is not checked, so once the orientation parses the command always succeeds.
  ui.rotate(o);
  t.settle();
  return true;
}

bool pick(Terminal& t, const Words& w, std::string& error) {
  Automation ui;
  // Only "cancel" as the second word cancels. Any other word, or none, takes or chooses a picture.
  if (w.size() > 1 && w[1] == "cancel") return settled(t, ui, ui.cancelPicker(), error);
  return settled(t, ui, ui.pickImage(), error);
}

// photos N: the first N pictures of the library, chosen in the photo picker.
bool photos(Terminal& t, const Words& w, std::string& error) {
  // N runs from 1 to 9999: the four-digit limit keeps stoul in range, and 0 is refused.
  if (w.size() != 2 || !isNumber(w[1]) || w[1].size() > 4 || std::stoul(w[1]) == 0) {
    return (error = "photos N (how many pictures, from the first)", false);
  }
  std::vector<size_t> indexes;
  // "photos 3" chooses pictures 0, 1 and 2.
  for (size_t i = 0; i < std::stoul(w[1]); ++i) indexes.push_back(i);
  Automation ui;
  return settled(t, ui, ui.choosePhotos(indexes), error);
}

bool longpress(Terminal& t, const Words& w, std::string& error) {
  if (w.size() < 2) return (error = "long-press what?", false);
  Automation ui;
  View* target = ui.resolve(Terminal::joined(w, 1));
  if (!target) return (error = ui.noMatch(Terminal::joined(w, 1)), false);
  return settled(t, ui, ui.longPress(target), error);
}

// What the person answers when the application asks for the address book.
bool contacts(Terminal& t, const Words& w, std::string& error) {
  // Exactly one answer word is accepted.
  const std::string answer = w.size() == 2 ? w[1] : "";
  auto& book = AddressBook::shared();
  // grantsAccess sets how later questions are answered. The current status changes only from the
  // opposite decision: allow turns Denied into Authorized, deny turns Authorized into Denied, and
  // any other status is left as it is.
  if (answer == "allow") {
    book.grantsAccess = true;
    if (book.authorizationStatus() == AddressBookAuthorization::Denied)
      book.setAuthorizationStatus(AddressBookAuthorization::Authorized);
  } else if (answer == "deny") {
    book.grantsAccess = false;
    if (book.authorizationStatus() == AddressBookAuthorization::Authorized)
      book.setAuthorizationStatus(AddressBookAuthorization::Denied);
  } else {
    return (error = "contacts allow or deny", false);
  }
  t.settle();
  return true;
}

// Whether the phone has a camera.
bool camera(Terminal& t, const Words& w, std::string& error) {
  const std::string state = w.size() == 2 ? w[1] : "";
  if (state != "on" && state != "off") return (error = "camera on or off", false);
  // Only the camera source's availability changes; every other picker source stays as it was.
  ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::Camera, state == "on");
  t.settle();
  return true;
}

bool network(Terminal& t, const Words& w, std::string& error) {
  auto& reach = net::Reachability::shared();
  const std::string state = w.size() > 1 ? w[1] : "";
  net::NetworkStatus to;
  if (state == "wifi") {
    to = net::NetworkStatus::WiFi;
  } else if (state == "cellular") {
    to = net::NetworkStatus::Cellular;
  } else if (state == "none") {
    to = net::NetworkStatus::None;
  } else {
    return (error = "network wifi, cellular or none", false);
  }
  // The status is compared before the override is set, so the line can say "now" or "already". The
  // override is applied either way.
  const bool changes = reach.currentStatus() != to;
  reach.setOverride(to);
  // What a person sees in the phone's status bar, and what it means here.
  const char* said = to == net::NetworkStatus::None ? "offline: lists show their stored answers, what needs the "
                                                     "server fails"
                     : to == net::NetworkStatus::WiFi ? "on Wi-Fi"
                                                      : "on a cellular network: a lesson played or downloaded over "
                                                        "it asks first";
  t.print(std::string("(the phone is ") + (changes ? "now " : "already ") + said + ")\n");
  t.settle();
  return true;
}

// "background" or "foreground".
bool appState(Terminal& t, const Words& w, std::string&) {
  Automation ui;
  // One function serves two rows, choosing by the command's name: "background" sends the app to
  // the background, and any other name brings it back.
  if (w[0] == "background") ui.background();
  else ui.foreground();
  t.settle();
  return true;
}

bool wait(Terminal& t, const Words& w, std::string& error) {
  double seconds = 0;
  try {
    // stod throws on text that is not a number or out of range, and this turns that into a
    // failure. stod ignores trailing characters, so "wait 2s" waits 2 seconds; "wait" alone waits
    // 1.
    seconds = w.size() > 1 ? std::stod(w[1]) : 1.0;
  } catch (...) {
    return (error = "wait how many seconds?", false);
  }
  // The negated test also rejects NaN, since "nan" parses. The allowed range is 0 to 3600 seconds.
  if (!(seconds >= 0) || seconds > 3600) return (error = "wait between 0 and 3600 seconds", false);
  t.waitFor(seconds);
  return true;
}

// A name for a snapshot not given one: the time, and a number when that is
// taken.
std::string snapshotName(const std::string& folder) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r gives the local time to the second for the stamp.
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "snapshot-%Y%m%d-%H%M%S", &local);
  std::string name = std::string(stamp) + ".png";
  // When that name exists, "-2", "-3", … is added before ".png" until a free name is found, so two
  // snapshots in the same second get different names.
  for (int n = 2; base::files::exists(base::files::join(folder, name)); ++n)
    name = std::string(stamp) + "-" + std::to_string(n) + ".png";
  return name;
}

// snapshot [TARGET] [FILE]: what the view (or the screen) draws, as a PNG in
// <home>/snapshots.
bool snapshot(Terminal& t, const Words& w, std::string& error) {
  // One word that ends in ".png" is the file, otherwise it is the target: "snapshot @avatar" draws
  // @avatar under a time name, "snapshot me.png" draws the screen. Two words are a target and then
  // a file.
  std::string target, file;
  if (w.size() == 2) {
    (base::strings::endsWith(w[1], ".png") ? file : target) = w[1];
  } else if (w.size() == 3) {
    target = w[1];
    file = w[2];
  } else if (w.size() > 3) {
    return (error = "snapshot [TARGET] [FILE] (a text with spaces goes in quotes)", false);
  }
  Automation ui;
  View* view = nullptr;
  if (!target.empty()) {
    view = ui.resolve(target);
    if (!view) {
      error = ui.noMatch(target);
      // A single word that matched nothing may have been meant as a file name without ".png", so
      // the error suggests that.
      if (w.size() == 2) error += " (a FILE given alone ends in .png: snapshot " + target + ".png)";
      return false;
    }
    // A warning, such as several matches, is printed only when a target was resolved.
    t.warn(ui.lastWarning());
  } else {
    // With no target, the whole window is drawn.
    view = ui.window();
    if (!view) return (error = "nothing on screen", false);
  }
  const std::string folder = base::files::join(base::AppContext::current().home(), "snapshots");
  if (file.empty()) {
    file = snapshotName(folder);
  } else if (!base::strings::endsWith(file, ".png")) {
    file += ".png";
  }
  // A name, not a path: snapshots stay in their folder.
  if (!base::files::isSafeComponent(file))
    return (error = "\"" + file + "\" is not a file name (no folders: snapshots go in " + folder + ")", false);
  // Drawing happens only after the name passed its checks. An empty PNG means the view drew
  // nothing, and the error names the view by Automation::summary.
  const std::string png = snapshotPng(*view);
  if (png.empty()) return (error = (target.empty() ? "the screen" : Automation::summary(view)) + " draws nothing", false);
  // The folder is created only once there is something to write.
  if (!base::files::createPrivateDirectory(folder)) return (error = "cannot make the folder " + folder, false);
  const std::string path = base::files::join(folder, file);
  // The file is written with mode 0600, read and write for its owner only.
  if (!base::files::writeFileAtomically(path, png, 0600)) return (error = "cannot write " + path, false);
  t.print("(" + (target.empty() ? std::string("the screen") : target) + " drawn into " + path + ")\n");
  return true;
}

bool screen(Terminal& t, const Words&, std::string&) {
  // Prints the screen even when it is unchanged. The row's showsScreen is false, so it is not
  // printed a second time after the command.
  t.showScreen(true);
  return true;
}

bool help(Terminal& t, const Words&, std::string&) {
  t.print(t.helpText());
  return true;
}

// Never run: execute() ends the session on it. Listed for help.
bool quit(Terminal&, const Words&, std::string&) { return true; }

// Taken off the line before its command runs; here only after another "now".
bool now(Terminal&, const Words&, std::string& error) {
  return (error = "now goes once before a command: now screen", false);
}

}  // namespace

// Each row fills Command in field order: name, usage, summary and run, then optionally
// showsScreen, isSecret, keywords and wantsText; fields left out keep their defaults. The now,
// snapshot, screen and help rows set showsScreen false, and help and quit come last, as addCommand
// keeps them.
std::vector<Terminal::Command> Terminal::standardCommands() {
  return {
      {"tap", "tap TARGET",
       "tap a text on screen, \"#TAG\" or \"@NAME\" (also a button of an alert), or a row or\n"
       "item of a list as the screen numbers it (tap row 0.2, tap item 0.4)",
       tap},
      {"type", "type [TARGET] TEXT",
       "type into the input TARGET (\"#TAG\" or \"@NAME\") or the one that has the focus;\n"
       "the text after the target is typed as it stands, quotes and backslashes\n"
       "included; only a final \\n presses return. A text that ends in a backslash-n\n"
       "itself is typed in two lines: type @msg C:\\dir\\ then type n. A # after a\n"
       "blank begins a comment: write \\# to type it. Typing adds to what the input\n"
       "holds. At the prompt, type TARGET alone asks for the text on a line of its\n"
       "own (as stars when TARGET may be a password field)",
       type, true, typesSecret, {}, typeWantsText},
      {"clear", "clear [TARGET]", "empty the input TARGET (or the one that has the focus)", clear},
      {"backspace", "backspace [N]", "delete the last character (or N) of the input that has the focus", backspace},
      {"keyboard", "keyboard done",
       "tap the done button on the bar over the keyboard (完成), which puts the keyboard\n"
       "away; a tap covered while the keyboard is up says when it helps",
       keyboard, true, nullptr, {"done"}},
      {"close", "close", "close the pop-up, popover or sheet on screen (a tap beside it)", close},
      {"back", "back", "press the back button of the navigation bar (only a back button)", back},
      {"link", "link INDEX|TEXT", "follow a link of the web page on screen (the screen lists them)", link},
      {"alert", "alert INDEX|TITLE", "answer the alert or action sheet on screen", alert},
      {"tab", "tab INDEX|TITLE", "switch to a tab", tab},
      {"scroll", "scroll up|down|left|right|top|bottom [TARGET]",
       "scroll the list (or the scroll view TARGET) by a screenful", scroll, true, nullptr,
       {"up", "down", "left", "right", "top", "bottom"}},
      {"pull", "pull [down|up] [TARGET]", "pull down to refresh, pull up to load more", pull, true, nullptr,
       {"down", "up"}},
      {"swipe", "swipe up|down|left|right [TARGET]",
       "swipe a finger over the view TARGET (or the main scrolling view); left over a row\n"
       "of a list that deletes rows so deletes it (or asks first); elsewhere a warning\n"
       "says the row stays",
       swipe, true, nullptr,
       {"up", "down", "left", "right"}},
      {"slide", "slide [TARGET] VALUE [STEPS] [outside|cancel]",
       "drag the slider TARGET (or the only one) to VALUE in STEPS moves, then lift\n"
       "the finger (outside it, or have the touch cancelled)",
       slide, true, nullptr, {"outside", "cancel"}},
      {"drag", "drag TARGET DX,DY [STEPS]",
       "drag a finger from the middle of TARGET by DX,DY points in STEPS moves\n"
       "(on a video: up and down change the volume)",
       drag},
      {"draw", "draw TARGET X1,Y1 X2,Y2 ... [cancel]",
       "a finger down at X1,Y1 of TARGET, moved through the points (reported every\n"
       "point of the way, as the glass does), lifted at the last (or cancelled\n"
       "there): a pen stroke",
       draw, true, nullptr, {"cancel"}},
      {"rotate", "rotate portrait|landscape|landscape-right",
       "turn the phone (landscape: turned left, home button on the right)", rotate, true, nullptr,
       {"portrait", "landscape", "landscape-right"}},
      {"pick", "pick [cancel]", "take or choose a picture in the picker on screen (or cancel it)", pick, true, nullptr,
       {"cancel"}},
      {"photos", "photos N", "choose the first N pictures of the library in the photo picker on screen", photos},
      {"longpress", "longpress TARGET", "press and hold a text on screen, \"#TAG\" or \"@NAME\"", longpress},
      {"contacts", "contacts allow|deny", "how to answer when the address book is asked for (and the answer given)",
       contacts, true, nullptr, {"allow", "deny"}},
      {"camera", "camera on|off", "whether the phone has a camera", camera, true, nullptr, {"on", "off"}},
      {"network", "network wifi|cellular|none", "set the network state (a line says what changed)", network, true, nullptr,
       {"wifi", "cellular", "none"}},
      {"background", "background", "send the application to the background", appState},
      {"foreground", "foreground", "bring it back", appState},
      {"now", "now COMMAND",
       "run COMMAND once transitions and animations are done, without waiting for\n"
       "answers before it or after it (now screen prints the screen while they are\n"
       "out); only this line waits less",
       now, false},
      {"wait", "wait SECONDS", "let time pass, printing what changes; the next lines wait for it\n"
       "(at the prompt one Ctrl-C ends it and the lines typed behind it still run; quit\n"
       "typed next ends it and leaves; in a script or a pipe Ctrl-C ends the run)", wait},
      {"snapshot", "snapshot [TARGET] [FILE]",
       "draw what the view TARGET (or the whole screen) shows into a PNG picture in\n"
       "<home>/snapshots, named FILE (a name ending in .png when it comes alone) or by\n"
       "the time, and print its path: a PDF page or slide with its pen strokes, a\n"
       "picture, the drawn views (text is not drawn: the screen reads it)",
       snapshot, false},
      {"screen", "screen", "print the screen", screen, false},
      {"help", "help", "this text", help, false},
      {"quit", "quit", "leave (also Ctrl-D at the terminal)", quit},
  };
}

}  // namespace ui
