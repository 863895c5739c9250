/*
 * Lays out a vertical list of sections and rows inside a scroll view. ensureModel computes every
 * row's top and height up front, and layoutSubviews creates cells only for rows that intersect the
 * bounds. cells_ handles cell reuse, bookkeeping of visible cells and selection. model_ decides
 * when a rebuild is needed, and invalidate marks both the model and the layout stale. Geometry and
 * count queries rebuild the model on demand, while cellForRow and visibleCells force a layout
 * first. The user-driven selection and delete paths go through the delegate's should/will hooks
 * before changing any state.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableViewHeaderFooterView.h"

namespace ui {

// The default delegate answer is kUseDefault. resolveRowHeight and sectionView replace it with the
// table's own rowHeight, sectionHeaderHeight or sectionFooterHeight.
double TableViewDelegate::heightForRowAtIndexPath(TableView&, const IndexPath&) { return TableView::kUseDefault; }
double TableViewDelegate::heightForHeaderInSection(TableView&, int64_t) { return TableView::kUseDefault; }
double TableViewDelegate::heightForFooterInSection(TableView&, int64_t) { return TableView::kUseDefault; }

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  alwaysBounceVertical = true;
  // Grouped tables get a light grey background; plain tables get white.
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb(239, 239, 244) : Color::whiteColor());
}

TableView::~TableView() = default;

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  // The old header view is taken out of the hierarchy before it is replaced. Passing null just
  // removes it.
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = std::move(view);
  if (headerView_) addSubview(headerView_);
  invalidate();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = std::move(view);
  if (footerView_) addSubview(footerView_);
  invalidate();
}

void TableView::setEditing(bool editing, bool) {
  // Only the flag changes and a relayout is requested; no animation is performed.
  editing_ = editing;
  invalidate();
}

// --- cells

void TableView::registerCell(const std::string& identifier, CellFactory factory) {
  // Registrations are held by cells_, which the dequeue methods below draw on.
  cells_.registerClass(identifier, std::move(factory));
}

void TableView::registerNib(const std::string& nibName, const std::string& identifier) {
  cells_.registerNib(nibName, identifier);
}

void TableView::registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory) {
  // Header and footer factories are kept here rather than in cells_. A second registration
  // replaces the first.
  headerFactories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  // Returns only a recycled cell. It gives null when none is pooled for the identifier and never
  // makes a new one.
  return cells_.dequeue(identifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, const IndexPath&) {
  // A pooled cell is used first, then a fresh one from the registered class or nib. An
  // unregistered identifier is logged and gives null.
  if (auto cell = dequeueReusableCell(identifier)) return cell;
  if (!cells_.isRegistered(identifier)) {
    base::log::format("unable to dequeue a cell with identifier %s - no class or nib registered for it",
                      identifier.c_str());
    return nullptr;
  }
  auto cell = cells_.make(identifier);
  // Cells that come without an identifier get this one, so they return to the right pool when
  // recycled.
  if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
  return cell;
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(const std::string& identifier) {
  if (auto v = headerPool_.take(identifier)) return v;
  // The pool is tried first, then the factory. An unknown identifier gives null without a log
  // message.
  if (auto f = headerFactories_.find(identifier); f != headerFactories_.end()) return f->second();
  return nullptr;
}

void TableView::recycleAll() {
  // Every shown cell is reported to the delegate as having ended display, then returned to its
  // pool.
  for (auto& [ip, cell] : cells_.takeAll()) {
    if (auto* d = delegate.get()) d->didEndDisplayingCell(*this, *cell, ip);
    cells_.recycle(cell);
  }
  for (auto& s : sections_) {
    for (auto* v : {s.header.get(), s.footer.get()}) {
      if (!v) continue;
      if (v->superview() == this) v->removeFromSuperview();
      // Only header-footer views with a reuse identifier go into headerPool_. Other section views
      // are just removed.
      if (auto* hf = dynamic_cast<TableViewHeaderFooterView*>(v); hf && !hf->reuseIdentifier().empty()) {
        headerPool_.put(hf->reuseIdentifier(), std::static_pointer_cast<TableViewHeaderFooterView>(hf->sharedView()));
      }
    }
  }
}

// --- model

void TableView::invalidate() {
  // Marks the model stale and requests layout. The rebuild itself happens lazily in ensureModel.
  model_.invalidate();
  setNeedsLayout();
}

void TableView::reloadData() {
  recycleAll();
  // sections_ is cleared only after recycleAll, because recycleAll uses it to find the section
  // views to pool.
  sections_.clear();
  cells_.clearSelection();
  invalidate();
}

void TableView::reloadRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
  for (const auto& ip : indexPaths) {
    // Only rows currently showing a cell are affected. Other rows get fresh cells from the data
    // source when they are next laid out.
    auto cell = cells_.take(ip);
    if (!cell) continue;
    if (auto* d = delegate.get()) d->didEndDisplayingCell(*this, *cell, ip);
    cells_.recycle(cell);
  }
  invalidate();
}

void TableView::reloadSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation) {
  // The sections are turned into the index paths of shown cells in them, so only visible cells are
  // reloaded.
  reloadRows(cells_.indexPathsInSections(sections), animation);
}

// Structural edits drop and rebuild everything instead of animating.
void TableView::insertRows(const std::vector<IndexPath>&, TableViewRowAnimation) { reloadData(); }
void TableView::deleteRows(const std::vector<IndexPath>&, TableViewRowAnimation) { reloadData(); }
void TableView::insertSections(const std::vector<int64_t>&, TableViewRowAnimation) { reloadData(); }
void TableView::deleteSections(const std::vector<int64_t>&, TableViewRowAnimation) { reloadData(); }

void TableView::endUpdates() { invalidate(); }

double TableView::measureRow(const IndexPath& ip) {
  auto* ds = dataSource.get();
  // With no data source there is nothing to measure, so a positive rowHeight is used, or 44
  // otherwise.
  if (!ds) return rowHeight > 0 ? rowHeight : 44;
  // Measuring asks the data source for a real cell, sizes it to the table width, and recycles it
  // right away.
  auto cell = ds->cellForRowAtIndexPath(*this, ip);
  if (!cell) return 44;
  double h = cell->fittingHeight(bounds().width());
  cells_.recycle(cell);
  return h;
}

// The height comes from the delegate first, then rowHeight, then measuring if the result is
// kAutomaticDimension. For example, a delegate answer of kUseDefault with rowHeight set to
// kAutomaticDimension measures the cell. Negative results are clamped to 0.
double TableView::resolveRowHeight(const IndexPath& ip) {
  double h = kUseDefault;
  if (auto* d = delegate.get()) h = d->heightForRowAtIndexPath(*this, ip);
  if (h == kUseDefault) h = rowHeight;
  if (h == kAutomaticDimension) h = measureRow(ip);
  return std::max(0.0, h);
}

// Resolves a section header or footer and writes its height to height. The view comes from the
// delegate, or else from a data-source title wrapped in a new header-footer view.
std::shared_ptr<View> TableView::sectionView(int64_t section, bool header, double& height) {
  auto* d = delegate.get();
  auto* ds = dataSource.get();
  double h = kUseDefault;
  if (d) h = header ? d->heightForHeaderInSection(*this, section) : d->heightForFooterInSection(*this, section);
  std::shared_ptr<View> view;
  if (d) view = header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section);
  if (!view && ds) {
    auto title = header ? ds->titleForHeaderInSection(*this, section) : ds->titleForFooterInSection(*this, section);
    if (title) {
      auto hf = std::make_shared<TableViewHeaderFooterView>();
      hf->textLabel()->setText(*title);
      view = hf;
    }
  }
  if (h == kUseDefault) h = header ? sectionHeaderHeight : sectionFooterHeight;
  // An automatic height is the custom view's own frame height if that is positive. It is 22 for
  // header-footer views and zero-height views. With no view, it is 10 in grouped style and 0 in
  // plain style.
  if (h == kAutomaticDimension) {
    if (view) {
      h = view->frame().height() > 0 && !dynamic_cast<TableViewHeaderFooterView*>(view.get()) ? view->frame().height()
                                                                                               : 22;
    } else {
      h = style_ == TableViewStyle::Grouped ? 10 : 0;
    }
  }
  height = std::max(0.0, h);
  // A zero height drops the view, even when one was supplied.
  return height > 0 ? view : nullptr;
}

void TableView::ensureModel() {
  // For NewOwners, every cell is recycled and the selection is cleared. Other changes keep them,
  // and the cells and selection are pruned row by row at the end.
  auto change = model_.update(dataSource.get(), delegate.get());
  if (change == ListModelState::Change::None) return;
  if (change == ListModelState::Change::NewOwners) {
    recycleAll();
    cells_.clearSelection();
  }
  // Views from the previous model that are no longer wanted go away.
  for (auto& s : sections_) {
    for (auto* v : {s.header.get(), s.footer.get()}) {
      if (v && v->superview() == this) v->removeFromSuperview();
    }
  }
  sections_.clear();
  // y accumulates the content height in order: the table header, then each section's header, rows
  // and footer, then the table footer. For example, a 100 header and one section with a 22 header,
  // two 44 rows and no footer put the rows at 122 and 166, for a content height of 210.
  double y = 0;
  const double width = bounds().width();
  if (headerView_) {
    Rect f = headerView_->frame();
    headerView_->setFrame({0, 0, width, f.height()});
    // The table header keeps its own height and is stretched to the table width.
    y = f.height();
  }
  auto* ds = dataSource.get();
  int64_t count = ds ? std::max<int64_t>(0, ds->numberOfSections(*this)) : 0;
  for (int64_t s = 0; s < count; ++s) {
    SectionModel m;
    m.top = y;
    m.header = sectionView(s, true, m.headerHeight);
    y += m.headerHeight;
    // A negative row count from the data source is treated as 0.
    int64_t rows = std::max<int64_t>(0, dataSource.get() ? dataSource.get()->numberOfRowsInSection(*this, s) : 0);
    for (int64_t r = 0; r < rows; ++r) {
      double h = resolveRowHeight({s, r});
      m.rowTops.push_back(y);
      m.rowHeights.push_back(h);
      y += h;
    }
    m.footer = sectionView(s, false, m.footerHeight);
    y += m.footerHeight;
    sections_.push_back(std::move(m));
  }
  if (footerView_) {
    Rect f = footerView_->frame();
    footerView_->setFrame({0, y, width, f.height()});
    y += f.height();
  }
  contentHeight_ = y;
  setContentSize({width, y});
  // Rows that no longer exist lose their cells and selection.
  cells_.recycleIf([this](const IndexPath& ip) { return !validIndexPath(ip); });
  cells_.keepSelectedIf([this](const IndexPath& ip) { return validIndexPath(ip); });
}

// True only for a section and row inside the current sections_. Callers run ensureModel first so
// the check uses fresh data.
bool TableView::validIndexPath(const IndexPath& ip) {
  return ip.section >= 0 && ip.section < static_cast<int64_t>(sections_.size()) && ip.row >= 0 &&
         ip.row < static_cast<int64_t>(sections_[static_cast<size_t>(ip.section)].rowTops.size());
}

int64_t TableView::numberOfSections() {
  ensureModel();
  return static_cast<int64_t>(sections_.size());
}

int64_t TableView::numberOfRowsInSection(int64_t section) {
  ensureModel();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return 0;
  return static_cast<int64_t>(sections_[static_cast<size_t>(section)].rowTops.size());
}

// --- layout

std::shared_ptr<TableViewCell> TableView::obtainCell(const IndexPath& ip) {
  std::shared_ptr<TableViewCell> cell;
  if (auto* ds = dataSource.get()) cell = ds->cellForRowAtIndexPath(*this, ip);
  if (!cell) {
    base::log::format("table view: the data source gave no cell for row %s", ip.toString().c_str());
    cell = std::make_shared<TableViewCell>();
  }
  return cell;
}

void TableView::layoutSubviews() {
  // Guards against re-entry, because setting frames and adding subviews during layout can request
  // layout again.
  if (inLayout_) return;
  inLayout_ = true;
  ensureModel();
  const double width = bounds().width();
  Rect visible = bounds();
  std::vector<IndexPath> wanted;
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& m = sections_[s];
    for (size_t r = 0; r < m.rowTops.size(); ++r) {
      Rect rr{0, m.rowTops[r], width, m.rowHeights[r]};
      // Rows of zero height never get a cell.
      if (m.rowHeights[r] > 0 && rr.intersects(visible)) wanted.push_back({static_cast<int64_t>(s), static_cast<int64_t>(r)});
    }
  }
  // Cells whose rows have left the view are recycled, with a didEndDisplaying call, before new
  // cells are made. Their cells can then be dequeued for the incoming rows.
  cells_.recycleIf([&](const IndexPath& ip) { return std::find(wanted.begin(), wanted.end(), ip) == wanted.end(); },
                   [this](const IndexPath& ip, TableViewCell& cell) {
                     if (auto* d = delegate.get()) d->didEndDisplayingCell(*this, cell, ip);
                   });
  for (const auto& ip : wanted) {
    auto& m = sections_[static_cast<size_t>(ip.section)];
    Rect f{0, m.rowTops[static_cast<size_t>(ip.row)], width, m.rowHeights[static_cast<size_t>(ip.row)]};
    // Rows that already show a cell only get their frame updated, without asking the data source.
    if (auto* shown = cells_.cellAt(ip)) {
      shown->setFrame(f);
      continue;
    }
    auto cell = obtainCell(ip);
    cells_.show(ip, cell, f, backgroundView ? 1 : 0);
    if (auto* d = delegate.get()) d->willDisplayCell(*this, *cell, ip);
  }
  for (auto& m : sections_) {
    if (m.header) {
      m.header->setFrame({0, m.top, width, m.headerHeight});
      if (m.header->superview() != this) addSubview(m.header);
    }
    if (m.footer) {
      // The footer goes right after the last row, or right after the header for an empty section.
      // This matches the heights summed in ensureModel.
      double y = m.rowTops.empty() ? m.top + m.headerHeight : m.rowTops.back() + m.rowHeights.back();
      m.footer->setFrame({0, y, width, m.footerHeight});
      if (m.footer->superview() != this) addSubview(m.footer);
    }
  }
  if (backgroundView) {
    backgroundView->setFrame(bounds());
    // The background view is kept at index 0 so it stays behind the cells and section views.
    if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
  }
  inLayout_ = false;
}

// --- geometry

Rect TableView::rectForRow(const IndexPath& ip) {
  ensureModel();
  // An invalid path gives an empty rect.
  if (!validIndexPath(ip)) return {};
  auto& m = sections_[static_cast<size_t>(ip.section)];
  return {0, m.rowTops[static_cast<size_t>(ip.row)], bounds().width(), m.rowHeights[static_cast<size_t>(ip.row)]};
}

Rect TableView::rectForSection(int64_t section) {
  ensureModel();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return {};
  auto& m = sections_[static_cast<size_t>(section)];
  // A section's height is its header plus all its rows plus its footer, and its rect starts at the
  // header's top.
  double end = m.top + m.headerHeight + m.footerHeight;
  for (double h : m.rowHeights) end += h;
  return {0, m.top, bounds().width(), end - m.top};
}

Rect TableView::rectForHeaderInSection(int64_t section) {
  ensureModel();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return {};
  auto& m = sections_[static_cast<size_t>(section)];
  return {0, m.top, bounds().width(), m.headerHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
  ensureModel();
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& m = sections_[s];
    for (size_t r = 0; r < m.rowTops.size(); ++r) {
      // A linear scan over the rows. Each range is half-open, so a point on a boundary belongs to
      // the lower row. Points in headers or footers give nullopt.
      if (p.y >= m.rowTops[r] && p.y < m.rowTops[r] + m.rowHeights[r]) {
        return IndexPath{static_cast<int64_t>(s), static_cast<int64_t>(r)};
      }
    }
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) { return cells_.indexPathForCell(cell); }

TableViewCell* TableView::cellForRow(const IndexPath& ip) {
  // Forces any pending layout so the answer reflects the cells currently visible. Rows off screen
  // give null.
  layoutIfNeeded();
  return cells_.cellAt(ip);
}

std::vector<TableViewCell*> TableView::visibleCells() {
  layoutIfNeeded();
  return cells_.cells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  layoutIfNeeded();
  return cells_.indexPaths();
}

View* TableView::headerViewForSection(int64_t section) {
  layoutIfNeeded();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return nullptr;
  return sections_[static_cast<size_t>(section)].header.get();
}

void TableView::scrollToRow(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
  Rect r = rectForRow(ip);
  // For an invalid path, rectForRow returns an empty rect and nothing scrolls.
  if (!validIndexPath(ip)) return;
  double h = bounds().height();
  Point o = contentOffset();
  switch (position) {
    case TableViewScrollPosition::Top: o.y = r.minY(); break;
    case TableViewScrollPosition::Middle: o.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - h; break;
    case TableViewScrollPosition::None:
      // None scrolls the least amount that brings the row into view, or not at all if it is
      // already visible. For example, a height of 400, an offset of 0 and a row spanning 500 to
      // 544 give an offset of 144.
      if (r.minY() < o.y) {
        o.y = r.minY();
      } else if (r.maxY() > o.y + h) {
        o.y = r.maxY() - h;
      }
      break;
  }
  // The offset is clamped to the scrollable range, so for example Top for the last row cannot
  // scroll past the end of the content.
  o.y = std::clamp(o.y, minContentOffset().y, maxContentOffset().y);
  setContentOffset(o, animated);
}

// --- selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (cells_.selected().empty()) return std::nullopt;
  // With several rows selected, the first one cells_ yields is returned.
  return *cells_.selected().begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
  return {cells_.selected().begin(), cells_.selected().end()};
}

void TableView::selectRow(std::optional<IndexPath> ip, bool, TableViewScrollPosition position) {
  ensureModel();
  if (!ip) {
    // Null clears every selection.
    for (auto old : indexPathsForSelectedRows()) deselectRow(old, false);
    return;
  }
  if (!validIndexPath(*ip)) return;
  if (!allowsMultipleSelection) {
    for (auto old : indexPathsForSelectedRows()) {
      // In single selection, the other rows are deselected without delegate calls; programmatic
      // selection never calls the delegate.
      if (!(old == *ip)) deselectRow(old, false);
    }
  }
  cells_.select(*ip);
  if (position != TableViewScrollPosition::None) scrollToRow(*ip, position, false);
}

void TableView::deselectRow(const IndexPath& ip, bool animated) { cells_.deselect(ip, animated); }

bool TableView::userSelectRow(const IndexPath& ip) {
  // Holds a reference to the table, so a delegate callback that releases it cannot destroy it
  // during this call.
  auto keep = sharedView();
  ensureModel();
  if (!validIndexPath(ip)) return false;
  if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return false;
  auto* d = delegate.get();
  if (d && !d->shouldHighlightRowAtIndexPath(*this, ip)) return false;
  // In multiple selection, tapping a selected row deselects it. The delegate may redirect or
  // cancel the deselection.
  if (allowsMultipleSelection && cells_.isSelected(ip)) {
    std::optional<IndexPath> target = d ? d->willDeselectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
    if (!target) return true;
    deselectRow(*target, false);
    if (auto* dd = delegate.get()) dd->didDeselectRowAtIndexPath(*this, *target);
    return true;
  }
  std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
  // A cancelled selection, or one redirected to an invalid path, still counts as handled and
  // returns true.
  if (!target || !validIndexPath(*target)) return true;
  if (!allowsMultipleSelection) {
    for (auto old : indexPathsForSelectedRows()) {
      if (old == *target) continue;
      // willDeselect may redirect or keep each of the other selected rows before it is cleared.
      std::optional<IndexPath> o = delegate.get() ? delegate.get()->willDeselectRowAtIndexPath(*this, old)
                                                  : std::optional<IndexPath>(old);
      if (!o) continue;
      deselectRow(*o, false);
      if (auto* dd = delegate.get()) dd->didDeselectRowAtIndexPath(*this, *o);
    }
  }
  cells_.select(*target);
  if (auto* dd = delegate.get()) dd->didSelectRowAtIndexPath(*this, *target);
  return true;
}

bool TableView::userDeleteRow(const IndexPath& ip) {
  auto keep = sharedView();
  ensureModel();
  if (!validIndexPath(ip)) return false;
  auto* ds = dataSource.get();
  if (!ds || !ds->canEditRowAtIndexPath(*this, ip)) return false;
  // Without a delegate the style defaults to Delete. Any other style refuses the deletion.
  auto style = delegate.get() ? delegate.get()->editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
  if (style != TableViewCellEditingStyle::Delete) return false;
  // Deletion is left to the data source; this method does not change the table's rows.
  ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
  return true;
}

// --- description

void TableView::describe(DescribeContext& context) const {
  // describe is const but needs an up-to-date layout, hence the cast.
  auto* self = const_cast<TableView*>(this);
  self->layoutIfNeeded();
  std::string head = "table";
  if (!name.empty()) head += " @" + name;
  int64_t rows = 0;
  for (auto& s : sections_) rows += static_cast<int64_t>(s.rowTops.size());
  // For example, "table @list (3 rows)" or "table (1 row)".
  head += " (" + std::to_string(rows) + (rows == 1 ? " row)" : " rows)");
  context.line(head);
  context.indent();
  if (refreshHeader() && refreshHeader()->isRefreshing()) context.line("(refreshing)");
  const Rect visible = bounds();
  // The rows listed, and whether a row left out lies above them or below.
  DescribeContext listed(context.options());
  bool moreAbove = false, moreBelow = false;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& m = sections_[s];
    if (m.header && Rect(0, m.top, visible.width(), m.headerHeight).intersects(visible)) m.header->describe(listed);
    for (size_t r = 0; r < m.rowTops.size(); ++r) {
      IndexPath ip{static_cast<int64_t>(s), static_cast<int64_t>(r)};
      auto* cell = cells_.cellAt(ip);
      const std::string summary = cell && !cell->isHidden() ? cell->summary() : "";
      // A row shows its text, or is wholly in sight (a row with nothing to
      // read); the edge of one whose text lies out of sight is not listed.
      const bool readable = cell && !cell->isHidden() && (!summary.empty() || View::isWhollyInSight(*cell));
      if (!readable) {
        (m.rowTops[r] < visible.minY() ? moreAbove : moreBelow) = true;
        continue;
      }
      std::string line = "row " + ip.toString() + ": " + summary;
      if (cells_.isSelected(ip)) line += " (selected)";
      if (cell->accessoryType == TableViewCellAccessoryType::DisclosureIndicator) line += " >";
      if (cell->accessoryType == TableViewCellAccessoryType::Checkmark) line += " (checked)";
      listed.line(line);
    }
    if (m.footer && m.footer->frame().intersects(visible)) m.footer->describe(listed);
  }
  auto inSight = [&visible](const std::shared_ptr<View>& v) {
    return v && !v->isHidden() && v->frame().intersects(visible);
  };
  // The table header counts toward "more above" only when it lies wholly above the visible area.
  // The footer counts toward "more below" only when it lies wholly below it.
  if (headerView_ && !headerView_->isHidden() && !inSight(headerView_) && headerView_->frame().maxY() <= visible.minY())
    moreAbove = true;
  if (footerView_ && !footerView_->isHidden() && !inSight(footerView_) && footerView_->frame().minY() >= visible.maxY())
    moreBelow = true;
  if (moreAbove) context.line("(more above)");
  if (inSight(headerView_)) headerView_->describe(context);
  // The output order is: the more-above marker, the table header, the rows and section views, the
  // table footer, then the more-below marker.
  for (const auto& line : listed.lines()) context.line(line);
  if (inSight(footerView_)) footerView_->describe(context);
  if (moreBelow) context.line("(more below)");
  if (refreshFooter() && refreshFooter()->isRefreshing()) context.line("(loading more)");
  context.outdent();
}

}  // namespace ui
