#pragma once
// A reusable section header or footer of a table (the view shown for a
// section title, or one the delegate dequeues).

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Label;

class TableViewHeaderFooterView : public View {
 public:
  explicit TableViewHeaderFooterView(std::string reuseIdentifier = "");
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  View& contentView() { return *content_; }
  Label* textLabel();
  virtual void prepareForReuse() {}

  void layoutSubviews() override;
  void describe(DescribeContext& context) const override;

 private:
  std::string reuseIdentifier_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> textLabel_;
};

}  // namespace ui
