#pragma once
// A row of a table. The standard layout: the content view fills the cell
// less the accessory (35 points when there is one); the image view sits 15
// points in from the left plus indentationLevel x indentationWidth, the text
// label follows it (15 points after the image), the detail label per style
// (below the text for Subtitle, at the right for Value1). Subclasses add
// their own views to contentView() and may lay them out after calling
// TableViewCell::layoutSubviews().
//
// A tap on the cell (not on a control inside it) selects its row.

#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");

  TableViewCellStyle cellStyle() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

  View& contentView() { return *content_; }
  std::shared_ptr<View> contentViewPtr() const { return content_; }
  // Made on first use (the detail label only for styles that have one).
  Label* textLabel();
  Label* detailTextLabel();
  ImageView* imageView();

  TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView;
  TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;
  std::shared_ptr<View> backgroundView;
  std::shared_ptr<View> selectedBackgroundView;
  EdgeInsets separatorInset{0, 15, 0, 0};
  int64_t indentationLevel = 0;
  double indentationWidth = 10;
  TableViewCellEditingStyle editingStyle = TableViewCellEditingStyle::None;

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected(selected, false); }
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);

  // Called before the table hands the cell out again.
  virtual void prepareForReuse() {}
  // The height the cell needs at that width (automatic row heights): the
  // lowest bottom edge of the content's visible views after a layout pass,
  // multi-line labels grown to their text.
  virtual double fittingHeight(double width);

  // The table showing this cell, or nullptr.
  TableView* tableView() const;

  void layoutSubviews() override;
  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;
  // The cell's content on one line ("label "A" | button "B"").
  // The row as one line of the screen description (its content by default).
  virtual std::string summary() const;

 private:
  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailLabel_;
  std::shared_ptr<ImageView> imageView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace ui
