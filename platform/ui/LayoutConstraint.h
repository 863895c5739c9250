#pragma once
// A layout constraint kept as numbers: no solver runs. Screens read and set
// `constant` (often inside an animation) and lay their views out from it.

#include <memory>
#include <string>

namespace ui {

class View;

enum class LayoutAttribute { NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

enum class LayoutRelation { LessThanOrEqual, Equal, GreaterThanOrEqual };

class LayoutConstraint {
 public:
  LayoutConstraint() = default;
  static std::shared_ptr<LayoutConstraint> make(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
                                                LayoutRelation relation, const std::shared_ptr<View>& second,
                                                LayoutAttribute secondAttribute, double multiplier,
                                                double constant);

  std::weak_ptr<View> firstItem;
  LayoutAttribute firstAttribute = LayoutAttribute::NotAnAttribute;
  LayoutRelation relation = LayoutRelation::Equal;
  std::weak_ptr<View> secondItem;
  LayoutAttribute secondAttribute = LayoutAttribute::NotAnAttribute;
  double multiplier = 1;
  double constant = 0;
  double priority = 1000;
  bool active = true;
  std::string identifier;  // the outlet name ("topLayout")
};

}  // namespace ui
