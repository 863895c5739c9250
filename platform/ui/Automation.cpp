#include "platform/ui/Automation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/base/Origin.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/AutomationPen.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/MultiImagePicker.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchRefusal.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

std::vector<std::string> textsOf(View* v) {
  std::vector<std::string> out;
  if (auto* b = dynamic_cast<Button*>(v)) {
    std::string t = b->currentTitle();
    if (!t.empty()) out.push_back(t);
    if (t.rfind("< ", 0) == 0) out.push_back(t.substr(2));
  } else if (auto* l = dynamic_cast<Label*>(v)) {
    if (std::string shown = l->shownText(); !shown.empty()) out.push_back(shown);
  } else if (auto* f = dynamic_cast<TextField*>(v)) {
    if (!f->secureTextEntry && !f->text().empty()) out.push_back(f->text());
    if (!f->placeholder.empty()) out.push_back(f->placeholder);
  } else if (auto* tv = dynamic_cast<TextView*>(v)) {
    if (!tv->text().empty()) out.push_back(tv->text());
  } else if (auto* s = dynamic_cast<SearchBar*>(v)) {
    if (!s->text().empty()) out.push_back(s->text());
    if (!s->placeholder.empty()) out.push_back(s->placeholder);
  } else if (auto* seg = dynamic_cast<SegmentedControl*>(v)) {
    for (size_t i = 0; i < seg->numberOfSegments(); ++i) out.push_back(seg->titleForSegment(i));
  }
  return out;
}

void collect(View* v, std::vector<View*>& out) {
  if (v->isHidden() || v->alpha() < 0.01 || !View::isInSight(*v)) return;
  out.push_back(v);
  auto* sv = dynamic_cast<ScrollView*>(v);
  Rect visible = v->bounds();
  std::vector<View*> children;
  for (const auto& s : v->subviews()) {
    if (sv) {
      Rect f = s->frame();
      if (!f.isEmpty() && !f.intersects(visible)) continue;
    }
    children.push_back(s.get());
  }
  // A list keeps its cells among its subviews in the order they were first
  // shown, not where they sit now: its content reads top to bottom, then
  // left to right, as the screen description numbers rows and items.
  if (sv) {
    std::stable_sort(children.begin(), children.end(), [](View* a, View* b) {
      const Rect fa = a->frame(), fb = b->frame();
      return fa.minY() != fb.minY() ? fa.minY() < fb.minY() : fa.minX() < fb.minX();
    });
  }
  for (View* c : children) collect(c, out);
}

// "Send  " reads as "Send": the spaces around a title are not what a person
// sees of it.
std::string trimmedSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "row 2.5" or "item 0.3", as the screen description numbers a list's rows
// and items.
struct ListPlace {
  bool row = false;  // a table's row, else a collection's item
  IndexPath indexPath;
};
std::optional<ListPlace> listPlace(const std::string& target) {
  const bool row = target.rfind("row ", 0) == 0;
  if (!row && target.rfind("item ", 0) != 0) return std::nullopt;
  const std::string place = target.substr(row ? 4 : 5);
  const size_t dot = place.find('.');
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dot == std::string::npos || !digits(place.substr(0, dot)) || !digits(place.substr(dot + 1))) return std::nullopt;
  return ListPlace{row, IndexPath{std::stoll(place.substr(0, dot)), std::stoll(place.substr(dot + 1))}};
}

// The first list of `views` that has the row (a table's) or item (a
// collection's), or nullptr.
ScrollView* listWithPlace(const std::vector<View*>& views, const ListPlace& place) {
  const IndexPath& ip = place.indexPath;
  for (View* v : views) {
    if (auto* table = place.row ? dynamic_cast<TableView*>(v) : nullptr;
        table && ip.section < table->numberOfSections() && ip.row < table->numberOfRowsInSection(ip.section))
      return table;
    if (auto* collection = place.row ? nullptr : dynamic_cast<CollectionView*>(v);
        collection && ip.section < collection->numberOfSections() &&
        ip.row < collection->numberOfItemsInSection(ip.section))
      return collection;
  }
  return nullptr;
}

// The cell of the list's row or item, brought into view as a finger brings it.
View* cellInView(ScrollView* list, const ListPlace& place) {
  if (auto* table = dynamic_cast<TableView*>(list)) {
    table->scrollToRow(place.indexPath, TableViewScrollPosition::None, false);
    table->layoutIfNeeded();
    return table->cellForRow(place.indexPath);
  }
  auto* collection = static_cast<CollectionView*>(list);
  collection->scrollToItem(place.indexPath, CollectionViewScrollPosition::None, false);
  collection->layoutIfNeeded();
  return collection->cellForItem(place.indexPath);
}

TabBarController* visibleTabs(ViewController* screen, Window* w) {
  if (screen) {
    if (auto* t = screen->tabBarController()) return t;
  }
  if (w) {
    auto chain = w->presentationChain();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (auto* t = dynamic_cast<TabBarController*>(*it)) return t;
    }
  }
  return nullptr;
}
}  // namespace

Automation::Automation() : Automation(Application::shared()) {}
Automation::Automation(Application& app) : app_(app) {}

bool Automation::fail(const std::string& why) const {
  error_ = why;
  return false;
}

bool Automation::deliver(const std::function<bool()>& touch) {
  takeTouchRefusal();
  const bool delivered = touch();
  if (std::string why = takeTouchRefusal(); !why.empty()) return fail(why);
  return delivered;
}

Window* Automation::window() const { return app_.keyWindow(); }

ViewController* Automation::visibleScreen() const {
  Window* w = window();
  return w ? w->visibleScreen() : nullptr;
}

std::string Automation::describe(DescribeOptions options) const { return ui::describe(app_, options); }

std::vector<View*> Automation::visibleViews() const {
  std::vector<View*> out;
  for (const auto& w : app_.windows()) {
    if (w->isHidden()) continue;
    w->layoutIfNeeded();
    const auto& subs = w->subviews();
    for (size_t i = w->firstUncoveredSubview(); i < subs.size(); ++i) collect(subs[i].get(), out);
  }
  return out;
}

std::vector<std::string> Automation::targetWords() const {
  std::vector<std::string> out;
  auto add = [&](const std::string& word) {
    // A text with a line break or another control character is not offered:
    // it would be typed, and shown, as what it holds.
    if (!word.empty() && base::strings::printable(word) == word) out.push_back(word);
  };
  for (View* v : visibleViews()) {
    if (!v->name.empty()) add("@" + v->name);
    for (const auto& t : textsOf(v)) add(t);
  }
  if (AlertView* a = app_.frontAlert()) {
    for (int64_t i = 0; i < a->numberOfButtons(); ++i) add(a->buttonTitleAtIndex(i));
  }
  if (ActionSheet* sheet = app_.frontActionSheet()) {
    for (int64_t i = 0; i < sheet->numberOfButtons(); ++i) add(sheet->buttonTitleAtIndex(i));
  }
  for (const auto& item : MenuController::shared().items()) add(item.title);
  if (TabBarController* tabs = visibleTabs(visibleScreen(), window())) {
    for (const auto& vc : tabs->viewControllers()) add(vc->tabBarItem().title);
  }
  return out;
}

std::vector<View*> Automation::findAll(const std::string& text) const {
  std::vector<View*> exact, partial;
  for (View* v : visibleViews()) {
    bool isExact = false, isPartial = false;
    for (const auto& t : textsOf(v)) {
      // A text is also found as the screen prints it (a line break as \n).
      const std::string shown = base::strings::printable(t);
      if (t == text || shown == text || (!text.empty() && trimmedSpaces(t) == text)) isExact = true;
      else if (!text.empty() && (t.find(text) != std::string::npos || shown.find(text) != std::string::npos))
        isPartial = true;
    }
    if (isExact) exact.push_back(v);
    else if (isPartial) partial.push_back(v);
  }
  return exact.empty() ? partial : exact;
}

View* Automation::find(const std::string& text) const {
  auto all = findAll(text);
  return all.empty() ? nullptr : all.front();
}

View* Automation::findByTag(int64_t tag) const {
  for (View* v : visibleViews()) {
    if (v->tag == tag) return v;
  }
  return nullptr;
}

View* Automation::findByName(const std::string& name) const {
  for (View* v : visibleViews()) {
    if (v->name == name) return v;
  }
  return nullptr;
}

View* Automation::resolve(const std::string& target) const {
  warning_.clear();
  if (target.size() > 1 && target[0] == '#') {
    try {
      return findByTag(std::stoll(target.substr(1)));
    } catch (...) {
      return nullptr;
    }
  }
  if (target.size() > 1 && target[0] == '@') return findByName(target.substr(1));
  auto all = findAll(target);
  if (all.empty()) {
    // A list's row or item by the number the screen gives it (where no text
    // reads so): its cell, for any finger, not only a tap.
    auto place = listPlace(target);
    ScrollView* list = place ? listWithPlace(visibleViews(), *place) : nullptr;
    return list ? cellInView(list, *place) : nullptr;
  }
  // A view inside another candidate (a button's own label) is the same thing.
  std::vector<View*> distinct;
  for (View* v : all) {
    bool inner = false;
    for (View* other : all) inner = inner || (other != v && v->isDescendantOf(other));
    if (!inner) distinct.push_back(v);
  }
  if (distinct.size() > 1) {
    std::string list;
    for (size_t i = 0; i < distinct.size(); ++i) {
      list += (i ? "; " : "") + summary(distinct[i]) + (i == 0 ? " (taken)" : "");
    }
    bool inList = false;
    for (View* v : distinct) {
      for (View* up = v; up && !inList; up = up->superview())
        inList = dynamic_cast<TableViewCell*>(up) || dynamic_cast<CollectionViewCell*>(up);
    }
    warning_ = "\"" + target + "\" matches " + std::to_string(distinct.size()) + " things: " + list +
               ". Give the whole text, or @NAME or #TAG, to choose" +
               (inList ? " (a list's row or item also by its number: tap row 0.1, tap item 0.2)" : "");
  }
  return distinct.front();
}

std::string Automation::summary(const View* view) {
  if (!view) return "nothing";
  DescribeContext context;
  view->describe(context);
  const auto& lines = context.lines();
  std::string out;
  for (size_t i = 0; i < lines.size() && i < 2; ++i) {
    std::string line = lines[i];
    line.erase(0, line.find_first_not_of(' '));
    out += (out.empty() ? "" : " ") + line;
    if (out.empty() || out.back() != ':') break;
  }
  if (out.empty()) {
    out = "a view with nothing to read";
    if (!view->name.empty()) out += " (@" + view->name + ")";
    else if (view->tag) out += " (#" + std::to_string(view->tag) + ")";
  }
  return out;
}

bool Automation::blockedByPanel() const {
  if (!app_.hasModalPanel()) return false;
  std::string what = "an alert or action sheet";
  if (AlertView* a = app_.frontAlert()) {
    what = "the alert";
    if (a->title) what += " \"" + *a->title + "\"";
  } else if (ActionSheet* sheet = app_.frontActionSheet()) {
    what = "the action sheet";
    if (sheet->title) what += " \"" + *sheet->title + "\"";
  }
  fail(what + " is on screen: answer it first (alert INDEX|TITLE)");
  return true;
}

// --- fingers

namespace {
// Scrolls every enclosing scroll view so the view is in sight.
void bringIntoView(View* v) {
  for (View* s = v->superview(); s; s = s->superview()) {
    auto* sv = dynamic_cast<ScrollView*>(s);
    if (!sv) continue;
    Rect r = v->convertRectTo(v->bounds(), sv);
    if (!sv->bounds().intersects(r)) sv->scrollRectToVisible(r, false);
  }
}

Point centerInWindow(View* v) {
  Rect b = v->bounds();
  Rect visible = b;
  // The visible part, when clipped by enclosing views.
  for (View* s = v->superview(); s; s = s->superview()) {
    if (!s->clipsToBounds) continue;
    Rect clip = s->convertRectTo(s->bounds(), v);
    visible = visible.intersection(clip);
  }
  if (visible.isEmpty()) visible = b;
  return v->convertPointTo(visible.center(), nullptr);
}
}  // namespace

namespace {
bool related(View* hit, View* view) { return hit == view || hit->isDescendantOf(view) || view->isDescendantOf(hit); }

// Whether a finger at the middle of the view reaches it (or a view inside
// it, or one it lies in).
bool reachable(View* view) {
  View* hit = view->window() ? view->window()->hitTest(centerInWindow(view)) : nullptr;
  return view->isVisibleInTree() && hit && hit != view->window() && related(hit, view);
}

// What lies over `view` where `hit` took the touch: the outermost view above
// the hit that does not also hold the target (the popover, the overlay).
View* coverOf(View* hit, View* view) {
  View* cover = hit;
  while (cover->superview() && !view->isDescendantOf(cover->superview())) cover = cover->superview();
  return cover;
}

struct ScrollPosition {
  ScrollView* view;
  Point offset;
};
}  // namespace

namespace {
// Whether `close` takes away what covers: a popover, or a sheet over a mask
// that closes it (the mask itself, or a view above it beside it).
bool closedByClose(View* cover) {
  if (dynamic_cast<PopoverView*>(cover) || cover->closesOnTap) return true;
  View* parent = cover->superview();
  if (!parent) return false;
  for (const auto& sibling : parent->subviews()) {
    if (sibling.get() == cover) break;
    if (sibling->closesOnTap && sibling->isVisibleInTree()) return true;
  }
  return false;
}
}  // namespace

bool Automation::coveredError(View* hit, View* view) const {
  View* cover = coverOf(hit, view);
  std::string how = closedByClose(cover) ? " (close closes it)" : "";
  // While a text is edited the screen may have moved out of the keyboard's
  // way: putting the keyboard away brings it back.
  if (how.empty()) {
    if (const std::string away = keyboardWayAway(); !away.empty()) how = " (" + away + ")";
  }
  return fail(summary(view) + " is covered by " + summary(cover) + "; nothing was tapped" + how);
}

bool Automation::tap(const std::string& target) {
  if (AlertView* a = app_.frontAlert()) {
    for (int64_t i = 0; i < a->numberOfButtons(); ++i) {
      if (a->buttonTitleAtIndex(i) == target) return deliver([a, i] { return a->tapButton(i); });
    }
  }
  if (ActionSheet* s = app_.frontActionSheet()) {
    for (int64_t i = 0; i < s->numberOfButtons(); ++i) {
      if (s->buttonTitleAtIndex(i) == target) return deliver([s, i] { return s->tapButton(i); });
    }
  }
  bool onMenu = false;
  const bool menuTapped = deliver([&] { return onMenu = MenuController::shared().tap(target); });
  if (onMenu) return menuTapped;
  if (auto place = listPlace(target); place && findAll(target).empty()) return tapListPlace(place->row, place->indexPath);
  View* v = resolve(target);
  if (!v) return fail(noMatch(target));
  // Of several views with that text, the finger reaches the one on top (a
  // picker's button over the control that opened it).
  if (target[0] != '#' && target[0] != '@' && !reachable(v)) {
    for (View* candidate : findAll(target)) {
      if (reachable(candidate)) {
        warning_.clear();
        v = candidate;
        break;
      }
    }
  }
  if (auto* seg = dynamic_cast<SegmentedControl*>(v)) {
    for (size_t i = 0; i < seg->numberOfSegments(); ++i) {
      if (seg->titleForSegment(i) == target) return selectSegment(seg, i);
    }
  }
  return tap(v);
}

bool Automation::missedError(View* hit, View* view) const {
  // A screen that ignores touches for a while (one loading its media) lets
  // none through to its buttons: say so rather than name what lies below.
  for (View* a = view->superview(); a && a != view->window(); a = a->superview()) {
    if (!a->userInteractionEnabled)
      return fail(summary(view) + " takes no touches now: " + summary(a) + " ignores them for the moment; nothing was tapped");
  }
  if (!hit || hit == view->window()) return fail("nothing takes a tap there");
  return coveredError(hit, view);
}

bool Automation::reachableNow(View* view) const {
  Window* w = view->window();
  w->layoutIfNeeded();
  Point now = centerInWindow(view);
  if (!w->bounds().contains(now)) return true;
  View* hit = w->hitTest(now);
  if (hit && (hit == w || !related(hit, view))) return missedError(hit, view);
  return true;
}

bool Automation::tap(View* view) {
  if (!view) return fail("no view to tap");
  if (blockedByPanel()) return false;
  Window* w = view->window();
  if (!w) return fail("the view is not on screen");
  if (!view->isVisibleInTree()) return fail("the view is hidden");
  // Covered where it is now: nothing moves, not even the list under it.
  if (!reachableNow(view)) return false;
  // A disabled control takes the finger and does nothing: said so.
  if (auto* control = dynamic_cast<Control*>(view); control && !control->isEnabled()) {
    std::string what = summary(view);
    if (what.find("(disabled)") == std::string::npos) what += " (disabled)";
    return fail(what + ": nothing was tapped");
  }
  std::vector<ScrollPosition> before;
  for (View* s = view->superview(); s; s = s->superview()) {
    if (auto* sv = dynamic_cast<ScrollView*>(s)) before.push_back({sv, sv->contentOffset()});
  }
  bringIntoView(view);
  w->layoutIfNeeded();
  Point p = centerInWindow(view);
  View* hit = w->hitTest(p);
  if (!hit || hit == w || !related(hit, view)) {
    for (auto& b : before) {
      if (b.view->contentOffset() != b.offset) b.view->setContentOffset(b.offset, false);
    }
    return missedError(hit, view);
  }
  return deliver([w, p] {
    w->tapAt(p);
    return true;
  });
}

bool Automation::tapListPlace(bool row, const IndexPath& indexPath) {
  const ListPlace place{row, indexPath};
  ScrollView* list = listWithPlace(visibleViews(), place);
  if (!list) return fail(std::string("no list on screen has ") + (row ? "row " : "item ") + indexPath.toString());
  if (blockedByPanel() || !reachableNow(list)) return false;
  const Point offset = list->contentOffset();
  if (tap(cellInView(list, place))) return true;
  list->setContentOffset(offset, false);
  return false;
}

bool Automation::tapAt(Point p) {
  if (blockedByPanel()) return false;
  Window* w = window();
  if (!w) return fail("nothing takes a tap there");
  bool took = false;
  const bool done = deliver([&] { return took = w->tapAt(p); });
  return took ? done : fail("nothing takes a tap there");
}

bool Automation::doubleTap(View* view) {
  if (!view || !view->window()) return fail("the view is not on screen");
  if (blockedByPanel() || !reachableNow(view)) return false;
  bool took = false;
  const bool done = deliver([&] { return took = view->window()->tapAt(centerInWindow(view), 2); });
  return took ? done : fail("nothing takes a tap there");
}

bool Automation::longPress(View* view) {
  if (!view || !view->window()) return fail("the view is not on screen");
  if (blockedByPanel() || !reachableNow(view)) return false;
  bool took = false;
  const bool done = deliver([&] { return took = view->window()->longPressAt(centerInWindow(view)); });
  return took ? done : fail("nothing takes a press there");
}

bool Automation::swipe(View* view, SwipeDirection direction) {
  if (!view || !view->window()) return fail("the view is not on screen");
  if (blockedByPanel()) return false;
  // A swipe to the left over a row its table lets the user delete is the
  // swipe and the tap on the row's delete button together.
  if (direction == SwipeLeft) {
    for (View* v = view; v; v = v->superview()) {
      auto* cell = dynamic_cast<TableViewCell*>(v);
      if (!cell) continue;
      for (View* t = cell->superview(); t; t = t->superview()) {
        auto* table = dynamic_cast<TableView*>(t);
        if (!table) continue;
        auto ip = table->indexPathForCell(cell);
        if (!ip) break;
        // The row's delete is a finger on the row: a row under a spinner or
        // a pop-up is covered, as for a tap.
        if (!reachableNow(cell)) return false;
        // A delete its screen refused by its own state fails with the
        // screen's reason, as the same finger's tap would.
        bool took = false;
        const bool done = deliver([&] { return took = table->userDeleteRow(*ip); });
        if (took) return done;
        // The finger still swipes (a list may page or scroll), but the row
        // stays: said, so that nobody takes it for deleted.
        warning_ += std::string(warning_.empty() ? "" : "; ") +
                    "this list deletes no row on a swipe: the row stays (its screen may have another way, "
                    "such as an edit button)";
        break;
      }
      break;
    }
  }
  bool took = false;
  const bool done = deliver([&] { return took = view->window()->swipeAt(centerInWindow(view), direction); });
  return took ? done : fail("nothing takes a swipe there");
}

bool Automation::drag(View* view, Point translation, int steps) {
  if (!view || !view->window()) return fail("the view is not on screen");
  if (blockedByPanel()) return false;
  return view->window()->panAt(centerInWindow(view), translation, steps) || fail("nothing takes a drag there");
}

bool Automation::stroke(View* view, const std::vector<Point>& points, bool cancelled) {
  if (points.empty()) return fail("a stroke needs a point");
  if (blockedByPanel()) return false;
  if (Window* w = view ? view->window() : nullptr) {
    w->layoutIfNeeded();
    // A surface that takes no strokes now says why first (whatever lies
    // over the point the stroke starts at).
    if (const auto* pen = dynamic_cast<const PenSurface*>(view)) {
      if (const std::string why = pen->strokeRefusal(); !why.empty()) return fail(why);
    }
    View* under = w->hitTest(view->convertPointTo(points.front(), nullptr));
    // A finger put down on what covers the view (a spinner holding it, a
    // button over it) draws nothing there and presses nothing: said, as a
    // tap on it is.
    if (under && under != w && !related(under, view)) return coveredError(under, view);
    const auto* pen = dynamic_cast<const PenSurface*>(under);
    if (const std::string why = pen ? pen->strokeRefusal() : ""; !why.empty()) return fail(why);
  }
  auto touch = touchDown(view, points.front());
  if (!touch) return false;
  for (size_t i = 1; i < points.size(); ++i) touchMove(touch, view, points[i]);
  return cancelled ? touchCancel(touch) : touchUp(touch);
}

bool Automation::pinch(View* view, double scale) {
  if (!view || !view->window()) return fail("the view is not on screen");
  if (blockedByPanel()) return false;
  return view->window()->pinchAt(centerInWindow(view), scale) || fail("nothing takes a pinch there");
}

std::shared_ptr<Touch> Automation::touchDown(View* view, Point local) {
  if (!view || !view->window()) {
    fail("the view is not on screen");
    return nullptr;
  }
  auto t = view->window()->touchDown(view->convertPointTo(local, nullptr));
  if (!t) fail("nothing takes a touch there");
  return t;
}

bool Automation::touchMove(const std::shared_ptr<Touch>& touch, View* view, Point local) {
  if (!touch || !view || !view->window()) return fail("no touch under way");
  view->window()->touchMove(touch, view->convertPointTo(local, nullptr));
  return true;
}

bool Automation::touchUp(const std::shared_ptr<Touch>& touch) {
  auto v = touch ? touch->view.lock() : nullptr;
  if (!v || !v->window()) return fail("no touch under way");
  v->window()->touchUp(touch);
  return true;
}

bool Automation::touchCancel(const std::shared_ptr<Touch>& touch) {
  auto v = touch ? touch->view.lock() : nullptr;
  if (!v || !v->window()) return fail("no touch under way");
  v->window()->touchCancel(touch);
  return true;
}

// --- typing

bool Automation::focus(View* view) {
  if (!view) return fail("no input to focus");
  if (blockedByPanel()) return false;
  if (!view->window()) return fail("the input is not on screen");
  if (!view->becomeFirstResponder()) return fail("the input does not take the focus");
  return true;
}

TextInput* Automation::focusedInput() const {
  Window* w = app_.keyWindow();
  Responder* r = w ? w->firstResponder() : nullptr;
  return dynamic_cast<TextInput*>(r);
}

bool Automation::type(const std::string& text) {
  TextInput* input = focusedInput();
  if (!input) return fail("no input has the focus");
  if (!input->insertText(text)) return fail("the input refused the text");
  return true;
}

bool Automation::type(View* input, const std::string& text) {
  if (!dynamic_cast<TextInput*>(input)) return fail("that is not a text input");
  if (!focus(input)) return false;
  return type(text);
}

bool Automation::pressReturn() {
  TextInput* input = focusedInput();
  if (!input) return fail("no input has the focus");
  input->returnKeyPressed();
  return true;
}

bool Automation::deleteBackward() {
  TextInput* input = focusedInput();
  if (!input) return fail("no input has the focus");
  return input->deleteBackward() || fail("nothing to delete");
}

bool Automation::clear(View* view) {
  auto* input = dynamic_cast<TextInput*>(view);
  if (!input) return fail("that is not a text input");
  if (!focus(view)) return false;
  // One step per character, never more than the text had.
  for (size_t left = input->inputText().size(); !input->inputText().empty() && left > 0; --left) {
    if (!input->deleteBackward()) return fail("the input refused to delete its text");
  }
  return input->inputText().empty() || fail("the input kept part of its text");
}

// --- lists

ScrollView* Automation::mainScrollView() const {
  for (View* v : visibleViews()) {
    auto* sv = dynamic_cast<ScrollView*>(v);
    if (sv && !dynamic_cast<TextView*>(v) && sv->scrollEnabled && sv->userInteractionEnabled) return sv;
  }
  return nullptr;
}

bool Automation::scroll(ScrollView* sv, Point delta) {
  if (!sv) sv = mainScrollView();
  if (!sv) return fail("nothing to scroll on this screen");
  if (!drag(sv, {-delta.x, -delta.y})) return false;
  settle();
  return true;
}

bool Automation::selectRow(TableView* table, const IndexPath& ip) {
  if (!table) return fail("no table");
  if (blockedByPanel()) return false;
  if (ip.section >= table->numberOfSections() || ip.row >= table->numberOfRowsInSection(ip.section)) {
    return fail("no row " + ip.toString());
  }
  table->scrollToRow(ip, TableViewScrollPosition::None, false);
  return table->userSelectRow(ip) || fail("the row cannot be selected");
}

bool Automation::deleteRow(TableView* table, const IndexPath& ip) {
  if (!table) return fail("no table");
  if (blockedByPanel()) return false;
  bool took = false;
  const bool done = deliver([&] { return took = table->userDeleteRow(ip); });
  return took ? done : fail("the row cannot be deleted");
}

bool Automation::selectItem(CollectionView* collection, const IndexPath& ip) {
  if (!collection) return fail("no collection");
  if (blockedByPanel()) return false;
  if (ip.section >= collection->numberOfSections() || ip.row >= collection->numberOfItemsInSection(ip.section)) {
    return fail("no item " + ip.toString());
  }
  collection->scrollToItem(ip, CollectionViewScrollPosition::None, false);
  return collection->userSelectItem(ip) || fail("the item cannot be selected");
}

bool Automation::pullToRefresh(ScrollView* sv) {
  if (!sv) {
    for (View* v : visibleViews()) {
      auto* s = dynamic_cast<ScrollView*>(v);
      if (s && s->refreshHeader()) {
        sv = s;
        break;
      }
    }
  }
  if (!sv || !sv->refreshHeader()) return fail("nothing on this screen refreshes when pulled");
  double pull = sv->contentOffset().y - sv->minContentOffset().y + ScrollView::kPullDistance + 20;
  if (!drag(sv, {0, pull})) return false;
  settle();
  return true;
}

bool Automation::loadMore(ScrollView* sv) {
  if (!sv) {
    for (View* v : visibleViews()) {
      auto* s = dynamic_cast<ScrollView*>(v);
      if (s && s->refreshFooter()) {
        sv = s;
        break;
      }
    }
  }
  if (!sv || !sv->refreshFooter()) return fail("nothing on this screen loads more when pulled up");
  double pull = sv->maxContentOffset().y - sv->contentOffset().y + ScrollView::kPullDistance;
  if (!drag(sv, {0, -pull})) return false;
  settle();
  return true;
}

// --- controls

bool Automation::slide(Slider* slider, double value) { return slide(slider, value, 1, TouchEnding::Inside); }

bool Automation::slide(Slider* slider, double value, int steps, TouchEnding ending) {
  if (!slider) return fail("no slider");
  if (blockedByPanel()) return false;
  if (!slider->isEnabled()) return fail("the slider is disabled");
  slider->userDrag(value, steps, ending);
  return true;
}

bool Automation::toggle(Switch* control) { return tap(control); }

bool Automation::selectSegment(SegmentedControl* control, size_t index) {
  if (!control) return fail("no segmented control");
  if (blockedByPanel()) return false;
  return control->userSelectSegment(index) || fail("the segment cannot be selected");
}

// --- alerts, sheets, pickers

bool Automation::answerAlert(int64_t index) {
  if (AlertView* a = app_.frontAlert()) {
    if (index < 0 || index >= a->numberOfButtons()) return fail("the alert has no button " + std::to_string(index));
    return deliver([a, index] { return a->tapButton(index); });
  }
  if (app_.frontActionSheet()) return answerSheet(index);
  return fail("no alert on screen");
}

bool Automation::answerAlert(const std::string& title) {
  if (AlertView* a = app_.frontAlert()) {
    for (int64_t i = 0; i < a->numberOfButtons(); ++i) {
      if (a->buttonTitleAtIndex(i) == title) return deliver([a, i] { return a->tapButton(i); });
    }
    return fail("the alert has no button \"" + title + "\"");
  }
  if (app_.frontActionSheet()) return answerSheet(title);
  return fail("no alert on screen");
}

bool Automation::answerSheet(int64_t index) {
  ActionSheet* s = app_.frontActionSheet();
  if (!s) return fail("no action sheet on screen");
  if (index < 0 || index >= s->numberOfButtons()) return fail("the sheet has no button " + std::to_string(index));
  return deliver([s, index] { return s->tapButton(index); });
}

bool Automation::answerSheet(const std::string& title) {
  ActionSheet* s = app_.frontActionSheet();
  if (!s) return fail("no action sheet on screen");
  for (int64_t i = 0; i < s->numberOfButtons(); ++i) {
    if (s->buttonTitleAtIndex(i) == title) return deliver([s, i] { return s->tapButton(i); });
  }
  return fail("the sheet has no button \"" + title + "\"");
}

bool Automation::pickImage(std::shared_ptr<Image> image) {
  ViewController* top = visibleScreen();
  if (auto* picker = dynamic_cast<ImagePickerController*>(top)) {
    return picker->pick(std::move(image)) || fail("the picker has nothing to pick");
  }
  if (auto* multi = dynamic_cast<MultiImagePicker*>(top)) {
    if (multi->chosen().empty() && !multi->choose({0})) return fail("the library is empty");
    multi->finish();
    return true;
  }
  return fail("no picture picker on screen");
}

bool Automation::cancelPicker() {
  ViewController* top = visibleScreen();
  if (auto* picker = dynamic_cast<ImagePickerController*>(top)) {
    picker->cancel();
    return true;
  }
  if (auto* multi = dynamic_cast<MultiImagePicker*>(top)) {
    multi->cancel();
    return true;
  }
  return fail("no picture picker on screen");
}

bool Automation::choosePhotos(const std::vector<size_t>& indexes) {
  auto* multi = dynamic_cast<MultiImagePicker*>(visibleScreen());
  if (!multi) return fail("no photo picker on screen");
  if (!multi->choose(indexes)) return fail("the picker takes at most " + std::to_string(multi->maximumNumberOfSelection) + " photos from the library");
  multi->finish();
  return true;
}

// --- navigation

namespace {
bool readsAsBack(const std::string& text) {
  return text == "返回" || text == "Back" || text == "back" || text.rfind("<", 0) == 0;
}

bool showsBackArrow(const std::shared_ptr<Image>& image) {
  if (!image) return false;
  std::string label = image->label();
  return label.find("back") != std::string::npos;
}

// A button whose title or picture reads as "go back".
bool buttonReadsAsBack(const Button& b) {
  return readsAsBack(b.currentTitle()) || showsBackArrow(b.currentImage()) ||
         showsBackArrow(b.currentBackgroundImage());
}

// A left bar item that a person reads as "go back".
bool isBackItem(const BarButtonItem& item) {
  if (item.customView) {
    View* v = item.customView.get();
    if (readsAsBack(v->accessibilityLabel)) return true;
    if (auto* b = dynamic_cast<Button*>(v)) return buttonReadsAsBack(*b);
    return false;
  }
  return readsAsBack(item.title()) || showsBackArrow(item.image());
}

// How a person names the view as a target: "@name", its "text" or "#tag";
// "" when it has none of them.
std::string targetOf(View* v) {
  if (!v->name.empty()) return "@" + v->name;
  if (auto texts = textsOf(v); !texts.empty() && texts.front().find('\n') == std::string::npos)
    return "\"" + texts.front() + "\"";
  if (v->tag) return "#" + std::to_string(v->tag);
  return "";
}

// An enabled button that reads as "go back", as a target ("@goBack"), or "".
std::string backTarget(View* v) {
  auto* b = dynamic_cast<Button*>(v);
  if (!b || !b->isEnabled()) return "";
  if (base::strings::toLower(b->name).find("back") == std::string::npos && !buttonReadsAsBack(*b)) return "";
  return targetOf(b);
}
}  // namespace

View* Automation::ownBackView(bool* onShow) const {
  if (onShow) *onShow = true;
  for (View* v : visibleViews()) {
    if (!backTarget(v).empty()) return v;
  }
  // One the screen has but does not show now (a player's bars slid away).
  ViewController* screen = visibleScreen();
  if (!screen || !screen->isViewLoaded()) return nullptr;
  std::vector<View*> stack{screen->view().get()};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    if (!backTarget(v).empty()) {
      if (onShow) *onShow = false;
      return v;
    }
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

std::string Automation::tapThatReaches(View* control) const {
  const std::string warning = warning_;
  const std::string screen = describe();
  // A target as the screen description prints it ("@slide", "\"开始学习\"").
  auto shown = [&screen](const std::string& target) {
    for (size_t at = screen.find(target); at != std::string::npos; at = screen.find(target, at + 1)) {
      const size_t end = at + target.size();
      if (target[0] != '@' || end == screen.size() || screen[end] == ' ' || screen[end] == '\n') return true;
    }
    return false;
  };
  // A tap recogniser of the screen the control belongs to (a player
  // embedded in a page is a screen of its own) may bring the control back:
  // first one that holds the control's bar, failing that one beside it (the
  // video beside a player's bars).
  View* home = control;
  while (home && !home->viewController()) home = home->superview();
  std::string found;
  for (const bool holding : {true, false}) {
    for (View* v : visibleViews()) {
      const std::string target = targetOf(v);
      // Named as the screen shows it, so that the target finds this very
      // view, and a finger reaches it.
      if (target.empty() || target[0] == '#' || !shown(target) || resolve(target) != v || !reachable(v)) continue;
      for (const auto& r : v->window()->tapRecognizersAt(centerInWindow(v))) {
        View* taker = r->view();
        if (taker && (holding ? control->isDescendantOf(taker) : home && taker->isDescendantOf(home))) found = target;
      }
      if (!found.empty()) break;
    }
    if (!found.empty()) break;
  }
  warning_ = warning;
  return found;
}

std::string Automation::bringsBack(View* control) const {
  const std::string place = tapThatReaches(control);
  return "a tap on the screen" + (place.empty() ? "" : ", tap " + place + ",") + " may bring its controls back";
}

View* Automation::awayWithControls(const std::string& target) const {
  ViewController* screen = visibleScreen();
  if (!screen || !screen->isViewLoaded() || target.empty()) return nullptr;
  auto names = [&target](View* v) {
    if (target.size() > 1 && target[0] == '@') return v->name == target.substr(1);
    if (target.size() > 1 && target[0] == '#') return v->tag != 0 && "#" + std::to_string(v->tag) == target;
    for (const auto& text : textsOf(v)) {
      if (text == target || base::strings::printable(text) == target) return true;
    }
    return false;
  };
  const auto shown = visibleViews();
  // Depth first, in the order the views were added; what is hidden, and a
  // list's content (rows scrolled away), is not looked into.
  std::vector<View*> stack{screen->view().get()};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    if (v->isHidden()) continue;
    if (names(v) && std::find(shown.begin(), shown.end(), v) == shown.end()) return v;
    if (dynamic_cast<ScrollView*>(v)) continue;
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

std::string Automation::noMatch(const std::string& target) const {
  const std::string none = "nothing on screen matches \"" + target + "\"";
  // A web page's links are followed, not tapped: the message names the
  // command.
  for (View* v : visibleViews()) {
    auto* web = dynamic_cast<WebView*>(v);
    if (!web) continue;
    const auto& texts = web->linkTexts();
    for (size_t k = 0; k < texts.size(); ++k) {
      if (texts[k] == target) return none + ": it is a link of the web page (link " + std::to_string(k) + ")";
    }
  }
  View* away = awayWithControls(target);
  // Only where a tap on the screen is known to bring its controls back.
  if (!away || tapThatReaches(away).empty()) return none;
  return none + ": it is not on show now (" + bringsBack(away) + "; then try again)";
}

bool Automation::back() {
  if (blockedByPanel()) return false;
  ViewController* screen = visibleScreen();
  if (!screen) return fail("nothing on screen");
  // A screen without a bar (a player, a viewer) has its back arrow among its
  // own buttons: the message names it.
  auto noBackButton = [this] {
    bool onShow = true;
    View* button = ownBackView(&onShow);
    if (!button) return fail("no back button on this screen");
    const std::string own = backTarget(button);
    if (onShow) return fail("no back button in a navigation bar here: this screen's own is tap " + own);
    // Hidden with the screen's controls: a tap on the screen itself may bring
    // them back. Named by a place a finger reaches that the screen's tap
    // takes, not one a pane or a page covers.
    return fail("no back button in a navigation bar here: this screen's own, " + own + ", is not on show now (" +
                bringsBack(button) + "; then tap " + own + ")");
  };
  NavigationController* nav = dynamic_cast<NavigationController*>(screen);
  if (!nav) nav = screen->navigationController();
  if (!nav || nav->isNavigationBarHidden() || !nav->topViewController()) return noBackButton();
  NavigationItem& item = nav->topViewController()->navigationItem();
  // A bar item pressed without a view of its own is still pressed where it
  // sits, at the bar's leading end: not through a spinner or a pop-up over it.
  auto barCovered = [this, nav] {
    NavigationBar& bar = nav->navigationBar();
    Window* w = bar.window();
    if (!w) return false;
    const Rect b = bar.bounds();
    View* hit = w->hitTest(bar.convertPointTo(Point{b.x() + std::min(30.0, b.width() / 2), b.center().y}, nullptr));
    if (!hit || related(hit, &bar)) return false;
    coveredError(hit, &bar);
    return true;
  };
  if (auto left = item.leftBarButtonItem()) {
    if (!isBackItem(*left)) {
      std::string text = left->customView ? summary(left->customView.get()) : "\"" + left->displayText() + "\"";
      const std::string does = left->accessibilityHint.empty() ? "tap it" : "it " + left->accessibilityHint;
      return fail("no back button on this screen (" + text + " is a button of its own: " + does + ")");
    }
    if (left->customView) return tap(left->customView.get());
    if (barCovered()) return false;
    left->activate();
    return true;
  }
  if (nav->viewControllers().size() > 1 && !item.hidesBackButton()) {
    if (View* b = nav->navigationBar().viewNamed("back")) return tap(b);
    if (barCovered()) return false;
    nav->popViewController(true);
    return true;
  }
  return noBackButton();
}

namespace {
// The topmost toolbar button of the keyboard's bar that reads as done.
BarButtonItem* doneItemOf(View* accessory) {
  auto* bar = dynamic_cast<Toolbar*>(accessory);
  if (!bar) return nullptr;
  for (const auto& item : bar->items()) {
    if (item && (item->style == BarButtonItemStyle::Done || item->systemItem == BarButtonSystemItem::Done))
      return item.get();
  }
  return nullptr;
}
}  // namespace

std::string Automation::keyboardWayAway() const {
  Window* w = window();
  Responder* input = w ? w->firstResponder() : nullptr;
  if (!input || !input->isTextInput()) return "";
  BarButtonItem* done = doneItemOf(input->inputAccessoryView());
  if (!done) return "";
  auto* view = dynamic_cast<View*>(input);
  return std::string("the keyboard is up") + (view ? " for " + summary(view) : std::string()) +
         ": keyboard done taps its \"" + done->displayText() + "\" and puts it away";
}

bool Automation::keyboardDone() {
  if (blockedByPanel()) return false;
  Window* w = window();
  Responder* input = w ? w->firstResponder() : nullptr;
  if (!input || !input->isTextInput()) return fail("no keyboard is up (no input has the focus)");
  BarButtonItem* done = doneItemOf(input->inputAccessoryView());
  if (!done) {
    auto* view = dynamic_cast<View*>(input);
    return fail("the keyboard" + (view ? " of " + summary(view) : std::string()) +
                " has no bar with a done button (a one-line field takes \\n: type \\n)");
  }
  if (!done->isEnabled()) return fail("the keyboard's \"" + done->displayText() + "\" is disabled");
  return deliver([done] {
    done->activate();
    return true;
  });
}

// A sheet over a mask that closes it: a tap on the mask beside the sheet.
bool Automation::closeSheet() {
  View* mask = nullptr;
  for (View* v : visibleViews()) {
    if (v->closesOnTap && v->isVisibleInTree()) mask = v;  // the last is on top
  }
  if (!mask) return fail("nothing to close: no pop-up or popover is open");
  Window* w = mask->window();
  w->layoutIfNeeded();
  const Rect area = mask->bounds();
  for (Point p : {Point{area.x() + 4, area.y() + 4}, Point{area.maxX() - 4, area.maxY() - 4},
                  Point{area.x() + 4, area.maxY() - 4}, Point{area.maxX() - 4, area.y() + 4}}) {
    const Point inWindow = mask->convertPointTo(p, nullptr);
    if (!w->bounds().contains(inWindow) || w->hitTest(inWindow) != mask) continue;
    return tapAt(inWindow);
  }
  return fail("no part of the mask beside the sheet takes a tap");
}

bool Automation::close() {
  auto& menu = MenuController::shared();
  if (menu.isVisible()) {
    menu.hide();
    return true;
  }
  if (blockedByPanel()) return false;
  PopoverView* popover = nullptr;
  for (View* v : visibleViews()) {
    if (auto* p = dynamic_cast<PopoverView*>(v); p && p->isShown()) popover = p;  // the last is on top
  }
  if (!popover) return closeSheet();
  if (!popover->dismissesOnOutsideTap) return fail("the popover does not close with a tap outside it");
  Window* w = popover->window();
  if (!w) return fail("the popover is not on screen");
  // A point of the backdrop that the content does not cover.
  Rect area = popover->bounds();
  Rect content = popover->contentView() ? popover->contentView()->frame() : Rect{};
  for (Point p : {Point{area.x() + 4, area.y() + 4}, Point{area.maxX() - 4, area.maxY() - 4},
                  Point{area.x() + 4, area.maxY() - 4}, Point{area.maxX() - 4, area.y() + 4}}) {
    if (content.contains(p)) continue;
    Point inWindow = popover->convertPointTo(p, nullptr);
    if (w->hitTest(inWindow) != popover) continue;
    w->tapAt(inWindow);
    return true;
  }
  return fail("no part of the screen outside the popover takes a tap");
}


namespace {
// ": back first (to "全部课程", where the tabs show)" when the screens pushed
// in the tab hide its bar (`back` N times leads to the last that shows it),
// else "".
std::string wayBackToTabs(TabBarController& tabs) {
  auto* nav = dynamic_cast<NavigationController*>(tabs.selectedViewController());
  if (!nav) return "";
  const auto& list = nav->viewControllers();
  size_t first = 1;
  while (first < list.size() && !list[first]->hidesBottomBarWhenPushed) ++first;
  if (first >= list.size()) return "";
  const size_t backs = list.size() - first;
  ViewController& shows = *list[first - 1];
  const std::string title = shows.navigationItem().title().empty() ? shows.title() : shows.navigationItem().title();
  return ": back " + (backs == 1 ? std::string("first") : std::to_string(backs) + " times first") + " (to " +
         (title.empty() ? std::string("the screen") : "\"" + title + "\"") + ", where the tabs show)";
}
}  // namespace

bool Automation::switchTab(size_t index) {
  if (blockedByPanel()) return false;
  TabBarController* tabs = visibleTabs(visibleScreen(), window());
  if (!tabs) return fail("no tabs on this screen");
  if (tabs->tabBar().isHidden()) return fail("the tab bar is hidden on this screen" + wayBackToTabs(*tabs));
  // The tab is chosen with a finger on its button: not through what covers
  // the bar (a spinner over the window, a pop-up).
  const auto& buttons = tabs->tabBar().subviews();
  if (View* button = index < buttons.size() ? buttons[index].get() : nullptr; button && button->window()) {
    if (!reachableNow(button)) return false;
  }
  return tabs->userSelectTab(index) || fail("no tab " + std::to_string(index));
}

bool Automation::switchTab(const std::string& title) {
  TabBarController* tabs = visibleTabs(visibleScreen(), window());
  if (!tabs) return fail("no tabs on this screen");
  const auto& list = tabs->viewControllers();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->tabBarItem().title == title) return switchTab(i);
  }
  return fail("no tab \"" + title + "\"");
}

void Automation::background() { app_.enterBackground(); }
void Automation::foreground() { app_.enterForeground(); }
void Automation::rotate(DeviceOrientation orientation) { Device::current().setOrientation(orientation); }

// --- settling

bool Automation::busy() const {
  if (Animator::shared().runningCount() > 0) return true;
  for (const auto& w : app_.windows()) {
    if (auto root = w->rootViewController()) {
      std::vector<ViewController*> all;
      root->collectTree(all);
      for (auto* vc : all) {
        if (vc->isPresentationTransitioning()) return true;
        if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && nav->isTransitioning()) return true;
      }
    }
    std::vector<View*> stack{w.get()};
    while (!stack.empty()) {
      View* v = stack.back();
      stack.pop_back();
      if (auto* sv = dynamic_cast<ScrollView*>(v); sv && (sv->isScrollAnimating() || sv->isDecelerating())) return true;
      for (auto& s : v->subviews()) stack.push_back(s.get());
    }
  }
  return false;
}

namespace {
Automation::Awaited underWay(const std::function<bool(base::Origin)>& of, bool later) {
  Automation::Awaited awaited;
  awaited.elsewhere = base::originWorkUnderWay(of, base::OriginWork::Elsewhere);
  awaited.onMainLoop = base::originWorkUnderWay(of, base::OriginWork::MainLoop) ||
                       (later && base::originWorkUnderWay(of, base::OriginWork::MainLoopLater));
  return awaited;
}
}  // namespace

Automation::Awaited Automation::workOf(const std::function<bool(base::Origin)>& of) { return underWay(of, true); }

Automation::Awaited Automation::awaitedWork() const {
  // The screens on show: every controller whose root view lies in a window
  // (the containers, the screen on top, the screens embedded in it).
  std::unordered_set<base::Origin> shown;
  for (const auto& w : app_.windows()) {
    std::vector<View*> stack{w.get()};
    while (!stack.empty()) {
      View* v = stack.back();
      stack.pop_back();
      if (ViewController* vc = v->viewController()) shown.insert(vc);
      for (auto& s : v->subviews()) stack.push_back(s.get());
    }
  }
  if (shown.empty()) return {};
  return underWay([&shown](base::Origin o) { return shown.count(o) > 0; }, false);
}

bool Automation::starting() const {
  Window* w = window();
  if (!w) return false;
  auto root = w->rootViewController();
  return root && root->launchScreen;
}

StatusOverlayView* Automation::overlay() const {
  for (View* v : visibleViews()) {
    if (auto* o = dynamic_cast<StatusOverlayView*>(v); o && o->isShowing()) return o;
  }
  return nullptr;
}

bool Automation::loadingPage() const {
  for (View* v : visibleViews()) {
    if (auto* web = dynamic_cast<WebView*>(v); web && web->isLoading()) return true;
  }
  return false;
}

std::vector<ImageView*> Automation::picturesOnTheirWay() const {
  std::vector<ImageView*> out;
  auto add = [&out](View* v) {
    if (auto* image = dynamic_cast<ImageView*>(v);
        image && image->isLoadingImage() && std::find(out.begin(), out.end(), image) == out.end())
      out.push_back(image);
  };
  std::function<void(View*)> addPage = [&](View* v) {
    if (v->isHidden()) return;
    add(v);
    for (const auto& s : v->subviews()) addPage(s.get());
  };
  for (View* v : visibleViews()) {
    add(v);
    for (const auto& page : v->describedPages()) addPage(page.get());
  }
  return out;
}

bool Automation::loadingPictures() const { return !picturesOnTheirWay().empty(); }

void Automation::settle(double limit) {
  auto& loop = base::RunLoop::main();
  double spent = 0;
  loop.drain();
  while (busy() && spent < limit) {
    loop.runFor(0.05);
    spent += 0.05;
  }
  loop.drain();
}

}  // namespace ui
