#pragma once
// The flow layout of a collection view: items placed in lines (left to right,
// wrapping down when scrolling vertically; top to bottom, wrapping right
// when scrolling horizontally) at least the item spacing apart, lines the
// line spacing apart, each section inside its insets after its header.
// Items of a line are left-aligned (not spread over the line). The
// collection view's delegate may give sizes, insets and spacings per item or
// section.

#include "platform/ui/Geometry.h"

namespace ui {

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout {
 public:
  CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
  Size itemSize{50, 50};
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  EdgeInsets sectionInset;
  Size headerReferenceSize;
  Size footerReferenceSize;
};

}  // namespace ui
