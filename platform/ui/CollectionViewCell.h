#pragma once
// An item of a collection view: a content view for the cell's own views and
// the selected state. A tap on it selects its item.

#include <memory>

#include "platform/ui/CollectionReusableView.h"

namespace ui {

class CollectionView;

class CollectionViewCell : public CollectionReusableView {
 public:
  explicit CollectionViewCell(Rect frame = {});

  View& contentView() { return *content_; }
  std::shared_ptr<View> contentViewPtr() const { return content_; }
  std::shared_ptr<View> backgroundView;
  std::shared_ptr<View> selectedBackgroundView;

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

  CollectionView* collectionView() const;
  // The item as one line of the screen description (its content by default).
  virtual std::string summary() const;

  void layoutSubviews() override;
  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 private:
  std::shared_ptr<View> content_;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace ui
