#pragma once
// A view a collection view reuses: cells and supplementary views (headers,
// footers).

#include <string>

#include "platform/ui/View.h"

namespace ui {

class CollectionReusableView : public View {
 public:
  explicit CollectionReusableView(Rect frame = {}) : View(frame) {}
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  virtual void prepareForReuse() {}

 private:
  std::string reuseIdentifier_;
};

}  // namespace ui
