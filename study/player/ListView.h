#pragma once
// The outline in the left pane of the three-screen player. In the slide
// state it lists the lesson's sections (keyed by "pos"): a tap on another
// section posts the "LIST" form of "loadInfoWithPos" with its start, and
// the section playing is highlighted as the audio goes on (setPos). In the
// page state it lists the pages of a menu entry (keyed by "src"): a tap on
// another page posts "loadPDFWithSrc" with its file. Sections with
// subsections open and close; every section starts open.
//
//   listView->initWithListView(data.SECTION, "pos");   // refills
//   listView->setPos(75);      // highlights the section playing, opening its parent
//
// A row is highlighted by its blue text (the description marks it
// "playing"); a parent row shows "header_open" or "header_close", a leaf
// "cell".
//
// THREADS: main thread; posts are delivered synchronously, so the player's
// reaction to a tap runs before the tapped row's own highlight and toggle.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/package/CourseXML.h"
#include "core/package/SectionXML.h"
#include "platform/ui/Font.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

class ListView : public ui::TableView, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr const char* kLoadInfoWithPos = "loadInfoWithPos";
  static constexpr const char* kLoadPDFWithSrc = "loadPDFWithSrc";
  static constexpr const char* kCellIdentifier = "Cell";
  static const ui::Color kHighlightColor;

  // One row's content: a section (by its start) or a page (by its file).
  struct Node {
    std::string title;
    int32_t level = 0;
    int32_t pos = 0;
    std::string src;
    int32_t perID = 0;  // a section's parent in pre-order numbering
    std::vector<std::shared_ptr<Node>> cellList;
  };

  explicit ListView(ui::Rect frame = {});

  std::string keystr;
  int32_t cellIndex = 0;
  std::optional<ui::IndexPath> selectedIndexPath;
  ui::Font font = ui::Font::system(16);
  std::vector<std::shared_ptr<Node>> listData;   // the rows shown
  std::vector<std::shared_ptr<Node>> listTimes;  // every node in pre-order

  // Fills or refills: sections by "pos", or a menu entry's pages by "src".
  void initWithListView(const std::vector<std::shared_ptr<SectionXML>>& sections, const std::string& key);
  void initWithListView(const std::vector<std::shared_ptr<CourseXML>>& pages, const std::string& key);
  // Highlights the section for a position (keyed by "pos" only).
  void setPos(int32_t pos);
  // Highlights row `selected` and opens row `row` (closes it too when
  // closing is allowed and it is open).
  void insertRowsThisRows(int64_t row, int64_t selected, bool removeRows);
  void removeRowsThisRows(const std::vector<std::shared_ptr<Node>>& nodes);
  // True when none of the row's children is shown (a closed section); false
  // for an open one and for a row without children.
  bool isOpen(int64_t row) const;
  void loadListTimes(const std::vector<std::shared_ptr<Node>>& nodes);

  // --- table
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  void fill(std::vector<std::shared_ptr<Node>> top, const std::string& key);
  int64_t rowOf(const Node* node) const;
  bool isShown(const Node* node) const { return rowOf(node) >= 0; }
  const Node* parentOf(const Node* node) const;
  void open(int64_t row);
  void highlight(int64_t row);
  void styleCell(ui::TableViewCell& cell, int64_t row);
};
