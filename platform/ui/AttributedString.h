#pragma once
// Text with attributes (font, colours, paragraph style, attachments) over
// ranges counted in UTF-16 units, as the platform counted them.
//
//   ui::AttributedString s("共 12 人", {.font = ui::Font::system(14)});
//   s.setColor(ui::Color::redColor(), {2, 2});
//   s.insertAttachment({nullptr, {2, -5, 24, 24}}, 0);
//   ui::Size size = s.boundingSize(200);

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttachment.h"

namespace ui {

struct TextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  std::optional<ParagraphStyle> paragraphStyle;
  std::optional<Color> strokeColor;
  double strokeWidth = 0;
  bool underline = false;
  std::optional<std::string> link;
  std::shared_ptr<TextAttachment> attachment;

  // Values set in `other` replace those here.
  void merge(const TextAttributes& other);
  bool operator==(const TextAttributes& o) const;
};

class AttributedString {
 public:
  AttributedString() = default;
  explicit AttributedString(const std::string& text, const TextAttributes& attributes = {});

  // The text as UTF-8.
  std::string string() const;
  // The text as a person reads it on screen: each attachment as "<NAME>" of
  // its image ("<?>" without one).
  std::string describedText() const;
  // Length in UTF-16 units.
  size_t length() const { return text_.size(); }
  const std::u16string& utf16() const { return text_; }

  TextAttributes attributesAt(size_t index) const;
  // Merges the attributes into the range (clipped to the text).
  void addAttributes(const TextAttributes& attributes, Range range);
  void setAttributes(const TextAttributes& attributes, Range range);
  void setFont(const Font& font, Range range);
  void setColor(const Color& color, Range range);
  void setParagraphStyle(const ParagraphStyle& style, Range range);
  Range wholeRange() const { return {0, text_.size()}; }

  void append(const AttributedString& other);
  void append(const std::string& text, const TextAttributes& attributes = {});
  // Inserts at a UTF-16 index (clipped to the end).
  void insert(const AttributedString& other, size_t index);
  void replace(Range range, const std::string& text);
  void remove(Range range);
  // Inserts one attachment character at the index.
  void insertAttachment(const TextAttachment& attachment, size_t index);
  AttributedString substring(Range range) const;

  // Measured by the rule of TextMetrics; characters without a font use the
  // default font (system 12, as the platform's attributed text did).
  Size boundingSize(double maxWidth, double maxHeight = 1e9, int maxLines = 0) const;

  bool operator==(const AttributedString& o) const;

  static Font defaultFont() { return Font::system(12); }

 private:
  std::u16string text_;
  std::vector<std::shared_ptr<const TextAttributes>> attrs_;  // one per unit
};

}  // namespace ui
