/*
 * Shows the player's outline as a flattened tree of Nodes. listTimes holds every node in pre-order
 * and does not change after filling. listData holds the rows now shown, in display order. A row
 * number is found by searching listData for a node's pointer, so it stays correct as rows are
 * inserted or removed above it. Opening a row splices its direct children in after it, and closing
 * removes its shown descendants depth-first. cellIndex is the highlighted row, and highlight
 * restyles every visible cell to match. A tap first posts a notification, then finds its node
 * again and toggles it.
 */
#include "study/player/ListView.h"

#include <algorithm>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "shell/views/TableViewCell.h"

const ui::Color ListView::kHighlightColor = ui::Color::rgb(0, 113, 220);

namespace {

// Row widths by level: a title longer than its row's width takes more lines.
constexpr double kRowWidths[] = {272, 262, 252, 242};

// Copies the section tree recursively; null children are skipped.
std::shared_ptr<ListView::Node> nodeOf(const SectionXML& section) {
  auto node = std::make_shared<ListView::Node>();
  node->title = section.title;
  node->level = section.level;
  node->pos = section.pos;
  node->perID = section.perID;
  for (const auto& child : section.cellList)
    if (child) node->cellList.push_back(nodeOf(*child));
  return node;
}

}  // namespace

ListView::ListView(ui::Rect frame) : ui::TableView(frame) {
  setBackgroundColor(ui::Color::clearColor());
  separatorColor = ui::Color::clearColor();
  separatorStyle = ui::TableViewSeparatorStyle::None;
  showsVerticalScrollIndicator = false;
  showsHorizontalScrollIndicator = false;
  registerCell(kCellIdentifier, [] {
    return std::make_shared<TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  });
}

void ListView::initWithListView(const std::vector<std::shared_ptr<SectionXML>>& sections, const std::string& key) {
  std::vector<std::shared_ptr<Node>> top;
  for (const auto& s : sections)
    if (s) top.push_back(nodeOf(*s));
  fill(std::move(top), key);
}

void ListView::initWithListView(const std::vector<std::shared_ptr<CourseXML>>& pages, const std::string& key) {
  std::vector<std::shared_ptr<Node>> top;
  for (const auto& p : pages) {
    if (!p) continue;
    auto node = std::make_shared<Node>();
    node->title = p->title;
    node->level = p->level;
    node->src = p->src;
    top.push_back(node);
  }
  fill(std::move(top), key);
}

void ListView::fill(std::vector<std::shared_ptr<Node>> top, const std::string& key) {
  // The table asks this object for its rows and sends it row events, for both fills.
  dataSource = this;
  delegate = this;
  showsVerticalScrollIndicator = false;
  showsHorizontalScrollIndicator = false;
  listTimes.clear();
  cellIndex = 0;
  keystr = key;
  font = ui::Font::system(16);
  listData.clear();
  // Only top nodes and their direct children are shown at first. Deeper descendants stay hidden
  // until their parent is opened.
  for (const auto& node : top) {
    listData.push_back(node);
    listData.insert(listData.end(), node->cellList.begin(), node->cellList.end());
  }
  // listTimes was cleared above and is rebuilt in pre-order: top A with child A1 (which has child
  // A1a), then B, gives A, A1, A1a, B.
  loadListTimes(top);
  selectedIndexPath.reset();
  // The first row is selected to match cellIndex 0. An empty list leaves no selection.
  if (!listData.empty()) selectedIndexPath = ui::IndexPath{0, 0};
  reloadData();
}

void ListView::loadListTimes(const std::vector<std::shared_ptr<Node>>& nodes) {
  for (const auto& node : nodes) {
    listTimes.push_back(node);
    if (!node->cellList.empty()) loadListTimes(node->cellList);
  }
}

int64_t ListView::rowOf(const Node* node) const {
  for (size_t i = 0; i < listData.size(); ++i)
    if (listData[i].get() == node) return static_cast<int64_t>(i);
  return -1;
}

// Scans every node's children; a top-level node gives nullptr.
const ListView::Node* ListView::parentOf(const Node* node) const {
  for (const auto& candidate : listTimes)
    for (const auto& child : candidate->cellList)
      if (child.get() == node) return candidate.get();
  return nullptr;
}

bool ListView::isOpen(int64_t row) const {
  if (row < 0 || row >= static_cast<int64_t>(listData.size())) return false;
  const auto& children = listData[static_cast<size_t>(row)]->cellList;
  if (children.empty()) return false;
  return std::none_of(children.begin(), children.end(), [this](const auto& c) { return isShown(c.get()); });
}

void ListView::styleCell(ui::TableViewCell& cell, int64_t row) {
  const Node& node = *listData[static_cast<size_t>(row)];
  const bool highlighted = row == cellIndex;
  cell.textLabel()->textColor = highlighted ? kHighlightColor : ui::Color::whiteColor();
  std::string image = "cell";
  // A parent row shows "header_close" while its children are hidden and "header_open" while they
  // are shown; a leaf shows "cell".
  if (!node.cellList.empty()) image = isOpen(row) ? "header_close" : "header_open";
  cell.imageView()->setImage(ui::Image::named(image));
  // What the row's colour and image tell, for the screen's description.
  std::string state = highlighted ? "playing" : "";
  if (!node.cellList.empty()) state += std::string(state.empty() ? "" : ", ") + (isOpen(row) ? "closed" : "open");
  cell.contentView().accessibilityValue = state;
}

void ListView::highlight(int64_t row) {
  cellIndex = static_cast<int32_t>(row);
  selectedIndexPath = ui::IndexPath{0, row};
  // Only cells currently on screen are restyled here. Others get their style when they are
  // dequeued.
  for (int64_t r = 0; r < static_cast<int64_t>(listData.size()); ++r)
    if (auto* cell = cellForRow({0, r})) styleCell(*cell, r);
}

void ListView::open(int64_t row) {
  const auto& children = listData[static_cast<size_t>(row)]->cellList;
  // Children go directly after their parent. The caller must check that they are hidden (isOpen),
  // otherwise they would be listed twice.
  listData.insert(listData.begin() + row + 1, children.begin(), children.end());
  std::vector<ui::IndexPath> rows;
  for (size_t i = 0; i < children.size(); ++i) rows.push_back({0, row + 1 + static_cast<int64_t>(i)});
  insertRows(rows, ui::TableViewRowAnimation::Fade);
}

void ListView::insertRowsThisRows(int64_t row, int64_t selected, bool removeRows) {
  // The highlight moves first, and only when the selected row changes.
  if (!selectedIndexPath || selected != selectedIndexPath->row) highlight(selected);
  if (row < 0 || row >= static_cast<int64_t>(listData.size())) return;
  const auto node = listData[static_cast<size_t>(row)];
  if (node->cellList.empty()) return;
  // isOpen is true when the children are hidden, so that branch opens the row. Shown children are
  // removed only when removeRows allows closing.
  if (!isOpen(row)) {
    if (removeRows) removeRowsThisRows(node->cellList);
  } else {
    open(row);
  }
  // Restyles after rows moved, so every visible image and colour matches the new rows.
  highlight(cellIndex);  // the images and colours of the rows as they now stand
}

void ListView::removeRowsThisRows(const std::vector<std::shared_ptr<Node>>& nodes) {
  for (const auto& node : nodes) {
    // Descendants go first, so grandchild rows shown under an open child are removed too. rowOf is
    // looked up again for each node because each erase shifts later rows.
    if (!node->cellList.empty()) removeRowsThisRows(node->cellList);
    const int64_t row = rowOf(node.get());
    if (row < 0) continue;
    listData.erase(listData.begin() + row);
    deleteRows({{0, row}}, ui::TableViewRowAnimation::Fade);
  }
}

void ListView::setPos(int32_t pos) {
  // Only the section list follows the playing position; the page list ignores it.
  if (keystr != "pos" || listTimes.empty()) return;
  const Node* node = nullptr;
  for (const auto& n : listTimes)
    if (n->pos <= pos) node = n.get();
  if (!node) node = listTimes.front().get();
  // Rows are found by the section itself, so that a section the learner
  // closed above the one playing does not shift what is highlighted.
  if (isShown(node)) {
    const int64_t row = rowOf(node);
    // A shown section whose children are hidden is opened.
    if (isOpen(row)) open(row);
  } else if (const Node* parent = parentOf(node); parent && isShown(parent)) {
    // A hidden section under a shown parent is revealed by opening that parent. If the parent is
    // hidden too, rowOf gives -1 below and no row stays highlighted.
    open(rowOf(parent));
  }
  highlight(rowOf(node));
}

int64_t ListView::numberOfRowsInSection(ui::TableView&, int64_t) { return static_cast<int64_t>(listData.size()); }

std::shared_ptr<ui::TableViewCell> ListView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                   const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCell(kCellIdentifier, indexPath);
  // An out-of-range row gets the dequeued cell without any content.
  if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(listData.size())) return cell;
  const Node& node = *listData[static_cast<size_t>(indexPath.row)];
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
  cell->indentationLevel = node.level;
  ui::Label& text = *cell->textLabel();
  text.setText(node.title);
  text.numberOfLines = 0;
  // Top-level rows are bold, and deeper rows use the list font.
  text.font = node.level == 0 ? ui::Font::boldSystem(16) : font;
  // Keeps selectedIndexPath on the highlighted row as cells are created.
  if (indexPath.row == cellIndex) selectedIndexPath = indexPath;
  styleCell(*cell, indexPath.row);
  return cell;
}

double ListView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(listData.size())) return 0;
  const Node& node = *listData[static_cast<size_t>(indexPath.row)];
  // Only levels 0 to 3 have row widths; any other level gets height 0.
  if (node.level < 0 || node.level > 3) return 0;
  const ui::Size one = ui::TextMetrics::boundingSize(node.title, font, 10000, 10000);
  const double width = kRowWidths[node.level];
  // Measures the title on one line with no bounds, then allows floor(width / rowWidth) + 2 lines
  // plus 10. A title 500 wide at level 0 with a line height of 20 gives (1 + 2) * 20 + 10 = 70.
  return one.height * (static_cast<int>(one.width / width) + 2) + 10;
}

void ListView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  tableView.deselectRow(indexPath, false);
  if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(listData.size())) return;
  const auto node = listData[static_cast<size_t>(indexPath.row)];
  // Tapping the highlighted row posts nothing; it only opens or closes the row.
  if (indexPath.row != cellIndex) {
    base::Notification n;
    n.sender = this;
    n.object = sharedView();
    if (keystr == "pos") {
      n.name = kLoadInfoWithPos;
      n.userInfo["NAME"] = std::string("LIST");
      n.userInfo["POS"] = node->pos;
    } else {
      n.name = kLoadPDFWithSrc;
      n.userInfo["SRC"] = node->src;
    }
    base::NotificationCenter::defaultCenter().post(n);
  }
  // The reaction may have opened rows above: the tapped row is found again.
  const int64_t row = rowOf(node.get());
  // Passing the row as selected moves the highlight to the tapped row, and closing is allowed.
  if (row >= 0) insertRowsThisRows(row, row, true);
}
