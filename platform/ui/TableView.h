#pragma once
// A list of rows in sections, asking its data source and delegate as the
// platform's table did:
// - sections, rows, row heights (rowHeight, or the delegate's, or measured
//   from the cell when kAutomaticDimension), header and footer heights and
//   views or titles;
// - cells for the rows in view only, by reuse identifier: a cell scrolled
//   away (or dropped by a reload) goes back to the pool and comes out again
//   from dequeueReusableCell after prepareForReuse; registered classes and
//   nibs make new ones when the pool is empty;
// - willDisplayCell for each cell brought into view;
// - selection by a tap: willSelect, then for the row selected before
//   willDeselect / didDeselect, then didSelect; programmatic selectRow and
//   deselectRow tell nobody;
// - swipe-to-delete asks canEditRow and commits the Delete style.
// Everything is laid out lazily: asking for cells, rects or index paths lays
// out first.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ReusableCellPool.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class TableView;
class TableViewHeaderFooterView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewDataSource : public Delegate {
 public:
  virtual int64_t numberOfSections(TableView& tableView) { return 1; }
  virtual int64_t numberOfRowsInSection(TableView& tableView, int64_t section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
  virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<std::string> titleForFooterInSection(TableView& tableView, int64_t section) {
    return std::nullopt;
  }
  // Rows are not editable unless the data source says so.
  virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return false; }
  virtual void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style, const IndexPath& indexPath) {}
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // kUseDefault: the table's rowHeight (sectionHeaderHeight, ...).
  virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
  virtual double heightForHeaderInSection(TableView& tableView, int64_t section);
  virtual double heightForFooterInSection(TableView& tableView, int64_t section);
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int64_t section) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, int64_t section) { return nullptr; }
  virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
  virtual void didEndDisplayingCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
  virtual bool shouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return true; }
  // nullopt: do not select.
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButton(TableView& tableView, const IndexPath& indexPath) {
    return "\xE5\x88\xA0\xE9\x99\xA4";  // 删除
  }
  virtual void accessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

class TableView : public ScrollView {
 public:
  static constexpr double kAutomaticDimension = -1;
  static constexpr double kUseDefault = -2;

  explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  Weak<TableViewDataSource> dataSource;
  Weak<TableViewDelegate> delegate;

  double rowHeight = 44;
  double sectionHeaderHeight = kAutomaticDimension;
  double sectionFooterHeight = kAutomaticDimension;
  double estimatedRowHeight = 0;
  TableViewSeparatorStyle separatorStyle = TableViewSeparatorStyle::SingleLine;
  Color separatorColor = Color::white(0.8);
  EdgeInsets separatorInset{0, 15, 0, 0};
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  bool allowsSelectionDuringEditing = false;
  std::shared_ptr<View> backgroundView;

  std::shared_ptr<View> tableHeaderView() const { return headerView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  std::shared_ptr<View> tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<View> view);

  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);

  // --- cells
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
  void registerCell(const std::string& identifier, CellFactory factory);
  void registerNib(const std::string& nibName, const std::string& identifier);
  using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>()>;
  void registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory);
  // A pooled cell, else nullptr.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
  // A pooled cell, else a new one from the registered class or nib, else
  // nullptr (logged).
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
  std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& identifier);

  // --- data
  void reloadData();
  void reloadRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void reloadSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation);
  void insertRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void deleteRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void insertSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation);
  void beginUpdates() {}
  void endUpdates();
  int64_t numberOfSections();
  int64_t numberOfRowsInSection(int64_t section);

  // --- geometry (content coordinates)
  Rect rectForRow(const IndexPath& indexPath);
  Rect rectForSection(int64_t section);
  Rect rectForHeaderInSection(int64_t section);
  std::optional<IndexPath> indexPathForRowAtPoint(Point point);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
  // The cell shown for the row, or nullptr when the row is not in view.
  TableViewCell* cellForRow(const IndexPath& indexPath);
  std::vector<TableViewCell*> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  View* headerViewForSection(int64_t section);
  void scrollToRow(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

  // --- selection
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  void selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
  void deselectRow(const IndexPath& indexPath, bool animated);

  // --- a person's gestures
  bool userSelectRow(const IndexPath& indexPath);
  // Swipe and the delete button: false when the row cannot be deleted.
  bool userDeleteRow(const IndexPath& indexPath);

  void layoutSubviews() override;
  void describe(DescribeContext& context) const override;

 protected:
  ScrollViewDelegate* scrollDelegate() const override { return delegate.get(); }

 private:
  struct SectionModel {
    double top = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    std::shared_ptr<View> header;
    std::shared_ptr<View> footer;
  };
  void invalidate();
  void ensureModel();
  double resolveRowHeight(const IndexPath& indexPath);
  double measureRow(const IndexPath& indexPath);
  std::shared_ptr<View> sectionView(int64_t section, bool header, double& height);
  void recycleAll();
  std::shared_ptr<TableViewCell> obtainCell(const IndexPath& indexPath);
  bool validIndexPath(const IndexPath& indexPath);

  TableViewStyle style_;
  std::shared_ptr<View> headerView_;
  std::shared_ptr<View> footerView_;
  bool editing_ = false;
  ListModelState model_;  // what the model was built from
  double contentHeight_ = 0;
  std::vector<SectionModel> sections_;
  ReusableCellPool<TableViewCell> cells_{*this};
  std::map<std::string, HeaderFooterFactory> headerFactories_;
  ReuseQueue<TableViewHeaderFooterView> headerPool_;
  bool inLayout_ = false;
};

}  // namespace ui
