/*
 * Builds a constraint record from its parts; no layout is computed from it.
 */
#include "platform/ui/LayoutConstraint.h"

namespace ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const std::shared_ptr<View>& first,
                                                         LayoutAttribute firstAttribute, LayoutRelation relation,
                                                         const std::shared_ptr<View>& second,
                                                         LayoutAttribute secondAttribute, double multiplier,
                                                         double constant) {
  // Both items are kept as weak pointers, so the constraint does not keep the views alive.
  // priority (1000), active (true) and identifier (empty) keep their defaults.
  auto c = std::make_shared<LayoutConstraint>();
  c->firstItem = first;
  c->firstAttribute = firstAttribute;
  c->relation = relation;
  c->secondItem = second;
  c->secondAttribute = secondAttribute;
  c->multiplier = multiplier;
  c->constant = constant;
  return c;
}

}  // namespace ui
