/*
 * Keeps UTF-16 text with a parallel vector holding one shared, immutable attributes pointer per
 * unit. Units often share one attributes object. Edits insert or erase in both vectors together so
 * they stay the same length, and they clip indexes to the text. Attribute changes build new
 * objects instead of mutating shared ones. boundingSize turns units into glyph widths and heights
 * and hands them to TextMetrics for line layout and measuring.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

#include "platform/ui/Image.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Unicode.h"

namespace ui {

// Optional fields replace only when set. strokeWidth replaces only when nonzero, and underline can
// only be turned on, so merge cannot clear an attribute; use setAttributes to replace wholesale.
void TextAttributes::merge(const TextAttributes& o) {
  if (o.font) font = o.font;
  if (o.foregroundColor) foregroundColor = o.foregroundColor;
  if (o.backgroundColor) backgroundColor = o.backgroundColor;
  if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
  if (o.strokeColor) strokeColor = o.strokeColor;
  if (o.strokeWidth != 0) strokeWidth = o.strokeWidth;
  if (o.underline) underline = true;
  if (o.link) link = o.link;
  if (o.attachment) attachment = o.attachment;
}

bool TextAttributes::operator==(const TextAttributes& o) const {
  return font == o.font && foregroundColor == o.foregroundColor && backgroundColor == o.backgroundColor &&
         paragraphStyle == o.paragraphStyle && strokeColor == o.strokeColor && strokeWidth == o.strokeWidth &&
         underline == o.underline && link == o.link && attachment == o.attachment;
}

AttributedString::AttributedString(const std::string& text, const TextAttributes& attributes)
    : text_(unicode::toUtf16(text)) {
  auto a = std::make_shared<const TextAttributes>(attributes);
  // All units share the single attributes object.
  attrs_.assign(text_.size(), a);
}

std::string AttributedString::string() const { return unicode::fromUtf16(text_); }

std::string AttributedString::describedText() const {
  std::string out;
  std::u16string run;
  // Plain units are gathered in UTF-16 and converted in one piece, so a surrogate pair is never
  // split.
  for (size_t i = 0; i < text_.size(); ++i) {
    const TextAttributes* a = i < attrs_.size() ? attrs_[i].get() : nullptr;
    if (!a || !a->attachment) {
      run += text_[i];
      continue;
    }
    out += unicode::fromUtf16(run);
    run.clear();
    out += a->attachment->image ? "<" + a->attachment->image->label() + ">" : "<?>";
  }
  return out + unicode::fromUtf16(run);
}

TextAttributes AttributedString::attributesAt(size_t index) const {
  // A unit without attributes reads as all defaults.
  if (index >= attrs_.size() || !attrs_[index]) return {};
  return *attrs_[index];
}

void AttributedString::addAttributes(const TextAttributes& attributes, Range range) {
  // Only the end is clipped; a start at or past the end runs no iterations.
  size_t end = std::min(range.end(), text_.size());
  std::shared_ptr<const TextAttributes> lastIn, lastOut;
  for (size_t i = range.location; i < end; ++i) {
    // Consecutive units sharing one object get one merged copy: ten units with the same pointer
    // make one allocation. The !lastOut test forces a merge on the first unit even when its
    // pointer is null and equal to the empty lastIn.
    if (attrs_[i] != lastIn || !lastOut) {
      lastIn = attrs_[i];
      TextAttributes merged = lastIn ? *lastIn : TextAttributes{};
      merged.merge(attributes);
      lastOut = std::make_shared<const TextAttributes>(merged);
    }
    attrs_[i] = lastOut;
  }
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range) {
  size_t end = std::min(range.end(), text_.size());
  auto a = std::make_shared<const TextAttributes>(attributes);
  for (size_t i = range.location; i < end; ++i) attrs_[i] = a;
}

void AttributedString::setFont(const Font& font, Range range) {
  TextAttributes a;
  a.font = font;
  addAttributes(a, range);
}

void AttributedString::setColor(const Color& color, Range range) {
  TextAttributes a;
  a.foregroundColor = color;
  addAttributes(a, range);
}

void AttributedString::setParagraphStyle(const ParagraphStyle& style, Range range) {
  TextAttributes a;
  a.paragraphStyle = style;
  addAttributes(a, range);
}

void AttributedString::append(const AttributedString& other) { insert(other, text_.size()); }

void AttributedString::append(const std::string& text, const TextAttributes& attributes) {
  append(AttributedString(text, attributes));
}

void AttributedString::insert(const AttributedString& other, size_t index) {
  index = std::min(index, text_.size());
  text_.insert(index, other.text_);
  // The other string's attribute objects are shared, not copied; they are const, so later edits on
  // either side replace pointers instead of changing them.
  attrs_.insert(attrs_.begin() + static_cast<long>(index), other.attrs_.begin(), other.attrs_.end());
}

void AttributedString::replace(Range range, const std::string& text) {
  size_t loc = std::min(range.location, text_.size());
  size_t end = std::min(range.end(), text_.size());
  std::shared_ptr<const TextAttributes> a;
  // New text takes the attributes of the first replaced unit, or of the last unit when replacing
  // at the very end; in an empty string it gets none.
  if (loc < attrs_.size()) {
    a = attrs_[loc];
  } else if (!attrs_.empty()) {
    a = attrs_.back();
  }
  remove({loc, end - loc});
  AttributedString piece(text);
  for (auto& p : piece.attrs_) p = a;
  insert(piece, loc);
}

void AttributedString::remove(Range range) {
  size_t loc = std::min(range.location, text_.size());
  size_t end = std::min(range.end(), text_.size());
  text_.erase(loc, end - loc);
  attrs_.erase(attrs_.begin() + static_cast<long>(loc), attrs_.begin() + static_cast<long>(end));
}

void AttributedString::insertAttachment(const TextAttachment& attachment, size_t index) {
  TextAttributes a;
  a.attachment = std::make_shared<TextAttachment>(attachment);
  // One UTF-16 unit carrying the attachment, which describedText and boundingSize detect through
  // the attachment attribute.
  insert(AttributedString("\xEF\xBF\xBC", a), index);
}

AttributedString AttributedString::substring(Range range) const {
  AttributedString out;
  size_t loc = std::min(range.location, text_.size());
  size_t end = std::min(range.end(), text_.size());
  out.text_ = text_.substr(loc, end - loc);
  out.attrs_.assign(attrs_.begin() + static_cast<long>(loc), attrs_.begin() + static_cast<long>(end));
  return out;
}

Size AttributedString::boundingSize(double maxWidth, double maxHeight, int maxLines) const {
  if (text_.empty()) return {};
  std::vector<TextMetrics::Glyph> glyphs;
  ParagraphStyle style;
  bool haveStyle = false;
  double lastHeight = TextMetrics::lineHeight(defaultFont());
  for (size_t i = 0; i < text_.size(); ++i) {
    char32_t cp = text_[i];
    size_t units = 1;
    // A high surrogate followed by another unit is combined: 0xD83D, 0xDE00 gives 0x1F600, and the
    // second unit is skipped at the loop's end.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text_.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
      units = 2;
    }
    const TextAttributes* a = attrs_[i].get();
    Font font = (a && a->font) ? *a->font : defaultFont();
    // Only the first paragraph style found governs the whole measurement.
    if (a && a->paragraphStyle && !haveStyle) {
      style = *a->paragraphStyle;
      haveStyle = true;
    }
    double lh = TextMetrics::lineHeight(font);
    lastHeight = lh;
    // Of a CR LF pair only the LF yields a break glyph, though the CR's font still set lastHeight.
    if (cp == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') continue;
    if (cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029) {
      glyphs.push_back({0, lh, true});
    } else if (a && a->attachment) {
      // An attachment is as wide as its bounds and at least one line tall.
      glyphs.push_back({a->attachment->bounds.width(), std::max(lh, a->attachment->bounds.height()), false});
    } else {
      glyphs.push_back({TextMetrics::advance(cp, font.size), lh, false});
    }
    i += units - 1;
  }
  auto lines = TextMetrics::layout(glyphs, maxWidth, style, lastHeight);
  return TextMetrics::measure(lines, style.lineSpacing, maxHeight, maxLines);
}

bool AttributedString::operator==(const AttributedString& o) const {
  if (text_ != o.text_) return false;
  for (size_t i = 0; i < attrs_.size(); ++i) {
    const TextAttributes* a = attrs_[i].get();
    const TextAttributes* b = o.attrs_[i].get();
    // The same object, or both null, needs no field comparison.
    if (a == b) continue;
    if (!a || !b || !(*a == *b)) return false;
  }
  return true;
}

}  // namespace ui
