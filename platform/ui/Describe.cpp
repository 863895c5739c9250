/*
 * Turns the live UI into indented text lines: a DescribeContext gathers one line per call, each
 * prefixed by two spaces per level of indent, and text() joins them with a newline after each.
 * describe(Window) lays the window out and lets it describe itself. describe(Application) does
 * that for every visible window, then appends alerts, action sheets, the shared menu controller
 * and the volume indicator, in that order. alertLine and sheetLine build the one-line heads so
 * other callers can reuse them.
 */
#include "platform/ui/Describe.h"

#include <cmath>

#include "platform/base/Strings.h"
#include "platform/media/OutputVolume.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace ui {

// Indentation is fixed when the line is added, so indent() or outdent() later does not move lines
// already written.
void DescribeContext::line(const std::string& text) { lines_.push_back(std::string(static_cast<size_t>(depth_) * 2, ' ') + text); }

std::string DescribeContext::text() const {
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

// Folding "\r\n" before printable() makes it come out as a single escaped line break rather than
// two escapes.
std::string DescribeContext::quote(const std::string& text) {
  // A line break as a person sees it: "\r\n" is one, as the text is drawn.
  std::string shown = base::strings::printable(base::strings::replaceAll(text, "\r\n", "\n"));
  // Quotes are escaped after printable(), so the surrounding quotes stay the only unescaped ones.
  return "\"" + base::strings::replaceAll(shown, "\"", "\\\"") + "\"";
}

std::string describe(const Window& window, DescribeOptions options) {
  // Layout runs first so the frames and child views described are current; layoutIfNeeded is not
  // const, hence the cast.
  const_cast<Window&>(window).layoutIfNeeded();
  DescribeContext ctx(options);
  window.describe(ctx);
  return ctx.text();
}

// `waiting` marks an alert queued behind another; a tag of 0 and a missing title or message are
// each left out.
std::string alertLine(const AlertView& a, bool waiting) {
  std::string s = waiting ? "alert (waiting)" : "alert";
  if (a.tag) s += " #" + std::to_string(a.tag);
  if (a.title) s += " " + DescribeContext::quote(*a.title);
  if (a.message) s += ": " + base::strings::printable(*a.message);
  return s;
}

std::string sheetLine(const ActionSheet& sheet) {
  std::string s = "sheet";
  if (sheet.tag) s += " #" + std::to_string(sheet.tag);
  if (sheet.title) s += " " + DescribeContext::quote(*sheet.title);
  s += ":";
  // Every button goes on the same line as the title, each as "  [k] title".
  for (int64_t k = 0; k < sheet.numberOfButtons(); ++k) {
    s += "  [" + std::to_string(k) + "] " + base::strings::printable(sheet.buttonTitleAtIndex(k));
  }
  return s;
}

std::string describe(Application& app, DescribeOptions options) {
  DescribeContext ctx(options);
  for (const auto& w : app.windows()) {
    // Hidden windows add nothing, not even a line.
    if (w->isHidden()) continue;
    w->layoutIfNeeded();
    w->describe(ctx);
  }
  const auto& alerts = app.alerts();
  for (size_t i = 0; i < alerts.size(); ++i) {
    const AlertView& a = *alerts[i];
    // Only the first alert is described as showing; every later one carries "(waiting)".
    ctx.line(alertLine(a, i > 0));
    ctx.indent();
    std::string b;
    // The button titles are gathered here but written after the text fields, so the fields come
    // between the head line and the buttons.
    for (int64_t k = 0; k < a.numberOfButtons(); ++k) {
      b += (k ? "  " : "") + std::string("[") + std::to_string(k) + "] " + base::strings::printable(a.buttonTitleAtIndex(k));
    }
    if (a.alertViewStyle != AlertViewStyle::Default) {
      // Only field indices 0 and 1 are asked for; a null field is skipped, so a style with one
      // field gives one line.
      for (size_t f = 0; f < 2; ++f) {
        if (auto* field = const_cast<AlertView&>(a).textFieldAtIndex(f)) field->describe(ctx);
      }
    }
    ctx.line(b);
    ctx.outdent();
  }
  for (const auto& sheet : app.actionSheets()) ctx.line(sheetLine(*sheet));
  MenuController::shared().describe(ctx);
  const auto& volume = media::OutputVolume::shared();
  // The volume is a 0 to 1 fraction rounded to a percentage: 0.456 gives "volume 46%". Nothing is
  // written while the indicator is hidden.
  if (volume.indicatorShown()) ctx.line("volume " + std::to_string(std::lround(volume.volume() * 100)) + "%");
  return ctx.text();
}

}  // namespace ui
