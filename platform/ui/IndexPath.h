#pragma once
// A row (or item) in a section of a table or collection view.

#include <cstdint>
#include <string>

namespace ui {

struct IndexPath {
  int64_t section = 0;
  int64_t row = 0;

  static IndexPath forRow(int64_t row, int64_t section) { return IndexPath{section, row}; }
  static IndexPath forItem(int64_t item, int64_t section) { return IndexPath{section, item}; }
  int64_t item() const { return row; }

  bool operator==(const IndexPath&) const = default;
  bool operator<(const IndexPath& o) const { return section < o.section || (section == o.section && row < o.row); }
  std::string toString() const { return std::to_string(section) + "." + std::to_string(row); }
};

}  // namespace ui
