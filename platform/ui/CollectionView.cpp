/*
 * Lays out a flow of items, section by section, along one scroll axis, and shows only the cells
 * whose frames meet the visible bounds. ensureModel asks the data source and delegate for counts,
 * sizes, insets and spacings. Whenever model_ reports a change, it rebuilds sections_, the frames
 * of every header, item and footer. Counts, rects, hit tests, selection and layoutSubviews call it
 * first. cells_ holds the shown cells, the reuse pool, registrations and selection, while header
 * and footer views are pooled by kind/identifier in supplementaryPool_. reloadData, reloadItems
 * and setLayout only invalidate, and the rebuild happens on the next layout or query.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Nib.h"
#include "platform/ui/RefreshControl.h"

namespace ui {

// A null layout is replaced by a default flow layout, so layout_ is never null.
CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {
  setBackgroundColor(Color::blackColor());
}

CollectionView::~CollectionView() = default;

void CollectionView::setLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
  // A null layout keeps the current one but still invalidates.
  if (layout) layout_ = std::move(layout);
  invalidate();
}

void CollectionView::registerCell(const std::string& identifier, CellFactory factory) {
  cells_.registerClass(identifier, std::move(factory));
}

void CollectionView::registerNib(const std::string& nibName, const std::string& identifier) {
  cells_.registerNib(nibName, identifier);
}

void CollectionView::registerSupplementary(const std::string& kind, const std::string& identifier,
                                           SupplementaryFactory factory) {
  // The key is kind and identifier joined with '/', the same key dequeue builds and stores as the
  // view's reuse identifier for pooling.
  supplementaryFactories_[kind + "/" + identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryNib(const std::string& nibName, const std::string& kind,
                                              const std::string& identifier) {
  registerSupplementary(kind, identifier, [nibName] { return Nib::loadFirst<CollectionReusableView>(nibName, nullptr); });
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        const IndexPath&) {
  // A pooled cell is returned first; a new one is built only when none is waiting.
  if (auto cell = cells_.dequeue(identifier)) return cell;
  if (!cells_.isRegistered(identifier)) {
    base::log::format("could not dequeue a cell with identifier %s - no class or nib registered for it",
                      identifier.c_str());
    return nullptr;
  }
  auto cell = cells_.make(identifier);
  if (cell) cell->setReuseIdentifier(identifier);
  return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& identifier,
                                                                                         const IndexPath&) {
  std::string key = kind + "/" + identifier;
  if (auto v = supplementaryPool_.take(key)) return v;
  auto f = supplementaryFactories_.find(key);
  if (f == supplementaryFactories_.end()) {
    base::log::format("could not dequeue a view of kind %s with identifier %s", kind.c_str(), identifier.c_str());
    return nullptr;
  }
  auto v = f->second();
  // The view's reuse identifier is the full kind/identifier key, which recycleAll uses to put it
  // back in supplementaryPool_.
  if (v) v->setReuseIdentifier(key);
  return v;
}

void CollectionView::recycleAll() {
  // Every shown cell goes back to the reuse pool.
  for (auto& [ip, c] : cells_.takeAll()) cells_.recycle(c);
  for (auto& s : sections_) {
    for (auto& v : {s.headerView, s.footerView}) {
      if (!v) continue;
      if (v->superview() == this) v->removeFromSuperview();
      // Header or footer views with an empty reuse identifier are removed but not pooled.
      if (!v->reuseIdentifier().empty()) supplementaryPool_.put(v->reuseIdentifier(), v);
    }
  }
}

void CollectionView::invalidate() {
  model_.invalidate();
  setNeedsLayout();
}

void CollectionView::reloadData() {
  recycleAll();
  // sections_ is cleared only after recycleAll, which walks it to find the header and footer
  // views.
  sections_.clear();
  cells_.clearSelection();
  invalidate();
}

void CollectionView::reloadItems(const std::vector<IndexPath>& indexPaths) {
  for (const auto& ip : indexPaths) {
    // Only these cells go back to the pool. invalidate rebuilds the frames, and the next layout
    // finds no cell at these paths and asks the data source again.
    if (auto c = cells_.take(ip)) cells_.recycle(c);
  }
  invalidate();
}

void CollectionView::reloadSections(const std::vector<int64_t>& sections) {
  reloadItems(cells_.indexPathsInSections(sections));
}

// Checks against the last built sections_ without calling ensureModel, so callers bring the model
// up to date first.
bool CollectionView::valid(const IndexPath& ip) {
  return ip.section >= 0 && ip.section < static_cast<int64_t>(sections_.size()) && ip.row >= 0 &&
         ip.row < static_cast<int64_t>(sections_[static_cast<size_t>(ip.section)].items.size());
}

void CollectionView::ensureModel() {
  // model_ decides whether a rebuild is needed; None leaves sections_ as it is.
  auto change = model_.update(dataSource.get(), delegate.get());
  if (change == ListModelState::Change::None) return;
  // A new data source or delegate means the shown cells and the selection belong to old data, so
  // the cells are pooled and the selection is cleared.
  if (change == ListModelState::Change::NewOwners) {
    recycleAll();
    cells_.clearSelection();
  }
  // On this path header and footer views are only detached, not pooled; the data source is asked
  // for them again below.
  for (auto& s : sections_) {
    for (auto& v : {s.headerView, s.footerView}) {
      if (v && v->superview() == this) v->removeFromSuperview();
    }
  }
  sections_.clear();
  const bool vertical = layout_->scrollDirection == CollectionViewScrollDirection::Vertical;
  const Size box = bounds().size;
  auto* ds = dataSource.get();
  auto* d = delegate.get();
  int64_t count = ds ? std::max<int64_t>(0, ds->numberOfSections(*this)) : 0;
  // pos advances along the scroll axis through each section's header, inset items and footer in
  // turn, and ends as the content length.
  double pos = 0;  // along the scrolling axis
  for (int64_t s = 0; s < count; ++s) {
    SectionModel m;
    // Each per-section value comes from the delegate when it answers, and otherwise from the
    // layout's default.
    EdgeInsets inset = (d ? d->insetForSectionAtIndex(*this, s) : std::nullopt).value_or(layout_->sectionInset);
    double line = (d ? d->minimumLineSpacingForSectionAtIndex(*this, s) : std::nullopt).value_or(layout_->minimumLineSpacing);
    double inter = (d ? d->minimumInteritemSpacingForSectionAtIndex(*this, s) : std::nullopt)
                       .value_or(layout_->minimumInteritemSpacing);
    Size headerSize = (d ? d->referenceSizeForHeaderInSection(*this, s) : std::nullopt).value_or(layout_->headerReferenceSize);
    Size footerSize = (d ? d->referenceSizeForFooterInSection(*this, s) : std::nullopt).value_or(layout_->footerReferenceSize);
    if (vertical) {
      m.header = {0, pos, box.width, headerSize.height};
      pos += headerSize.height;
    } else {
      m.header = {pos, 0, headerSize.width, box.height};
      pos += headerSize.width;
    }
    int64_t items = std::max<int64_t>(0, dataSource.get() ? dataSource.get()->numberOfItemsInSection(*this, s) : 0);
    double across = vertical ? inset.left : inset.top;                 // position across the axis
    const double acrossEnd = vertical ? box.width - inset.right : box.height - inset.bottom;
    double along = pos + (vertical ? inset.top : inset.left);
    double lineExtent = 0;
    for (int64_t i = 0; i < items; ++i) {
      Size sz = (delegate.get() ? delegate.get()->sizeForItemAtIndexPath(*this, {s, i}) : std::nullopt)
                    .value_or(layout_->itemSize);
      double a = vertical ? sz.width : sz.height;
      double l = vertical ? sz.height : sz.width;
      double start = vertical ? inset.left : inset.top;
      // Wraps to a new line when the item would pass the far inset, but never for the first item
      // on a line, so an oversized item still gets a line. Example: vertical, width 320, insets
      // 10, items 90 wide, spacing 10: items sit at 10, 110 and 210, and the fourth would end at
      // 400 > 310, so it wraps.
      if (across > start + 1e-9 && across + a > acrossEnd + 1e-9) {
        // The next line starts after this line's longest item plus the line spacing.
        along += lineExtent + line;
        across = start;
        lineExtent = 0;
      }
      m.items.push_back(vertical ? Rect{across, along, sz.width, sz.height} : Rect{along, across, sz.width, sz.height});
      across += a + inter;
      lineExtent = std::max(lineExtent, l);
    }
    // With no items lineExtent is 0, so the section's item area is just its two insets.
    pos = along + lineExtent + (vertical ? inset.bottom : inset.right);
    if (vertical) {
      m.footer = {0, pos, box.width, footerSize.height};
      pos += footerSize.height;
    } else {
      m.footer = {pos, 0, footerSize.width, box.height};
      pos += footerSize.width;
    }
    // A supplementary view is requested only when its frame is non-empty, and always with row 0.
    if (ds && !m.header.isEmpty()) m.headerView = ds->viewForSupplementaryElement(*this, kCollectionElementKindSectionHeader, {s, 0});
    if (ds && !m.footer.isEmpty()) m.footerView = ds->viewForSupplementaryElement(*this, kCollectionElementKindSectionFooter, {s, 0});
    sections_.push_back(std::move(m));
  }
  setContentSize(vertical ? Size{box.width, pos} : Size{pos, box.height});
  // Cells at index paths that no longer exist are pooled, and selections of them are dropped.
  cells_.recycleIf([this](const IndexPath& ip) { return !valid(ip); });
  cells_.keepSelectedIf([this](const IndexPath& ip) { return valid(ip); });
}

int64_t CollectionView::numberOfSections() {
  ensureModel();
  return static_cast<int64_t>(sections_.size());
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) {
  ensureModel();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return 0;
  return static_cast<int64_t>(sections_[static_cast<size_t>(section)].items.size());
}

void CollectionView::layoutSubviews() {
  // Returns at once if called again while a layout is under way, so nested calls from the work
  // below do not start a second pass.
  if (inLayout_) return;
  inLayout_ = true;
  ensureModel();
  Rect visibleRect = bounds();
  std::vector<IndexPath> wanted;
  for (size_t s = 0; s < sections_.size(); ++s) {
    for (size_t i = 0; i < sections_[s].items.size(); ++i) {
      if (sections_[s].items[i].intersects(visibleRect)) wanted.push_back({static_cast<int64_t>(s), static_cast<int64_t>(i)});
    }
  }
  // Cells that left the visible bounds go back to the pool before new ones are requested, so the
  // data source can reuse them straight away.
  cells_.recycleIf([&](const IndexPath& ip) { return std::find(wanted.begin(), wanted.end(), ip) == wanted.end(); });
  for (const auto& ip : wanted) {
    Rect f = sections_[static_cast<size_t>(ip.section)].items[static_cast<size_t>(ip.row)];
    // An already shown cell only moves to its possibly new frame; the data source is not asked
    // again.
    if (auto* shown = cells_.cellAt(ip)) {
      shown->setFrame(f);
      continue;
    }
    std::shared_ptr<CollectionViewCell> cell;
    if (auto* ds = dataSource.get()) cell = ds->cellForItemAtIndexPath(*this, ip);
    if (!cell) {
      base::log::format("collection view: the data source gave no cell for item %s", ip.toString().c_str());
      // A blank cell fills the slot when the data source gives none.
      cell = std::make_shared<CollectionViewCell>();
    }
    cells_.show(ip, cell, f, backgroundView ? 1 : 0);
    if (auto* d = delegate.get()) d->willDisplayCell(*this, *cell, ip);
  }
  for (auto& m : sections_) {
    if (m.headerView) {
      m.headerView->setFrame(m.header);
      if (m.headerView->superview() != this) addSubview(m.headerView);
    }
    if (m.footerView) {
      m.footerView->setFrame(m.footer);
      if (m.footerView->superview() != this) addSubview(m.footerView);
    }
  }
  if (backgroundView) {
    backgroundView->setFrame(bounds());
    // The background view sits at index 0, behind the cells and the supplementary views.
    if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
  }
  inLayout_ = false;
}

Rect CollectionView::rectForItem(const IndexPath& ip) {
  ensureModel();
  // An index path that does not exist gives an empty rect.
  return valid(ip) ? sections_[static_cast<size_t>(ip.section)].items[static_cast<size_t>(ip.row)] : Rect{};
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
  ensureModel();
  for (size_t s = 0; s < sections_.size(); ++s) {
    for (size_t i = 0; i < sections_[s].items.size(); ++i) {
      // Returns the first item in section-then-row order whose frame contains the point; headers
      // and footers are never hit.
      if (sections_[s].items[i].contains(p)) return IndexPath{static_cast<int64_t>(s), static_cast<int64_t>(i)};
    }
  }
  return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
  return cells_.indexPathForCell(cell);
}

CollectionViewCell* CollectionView::cellForItem(const IndexPath& ip) {
  // Lays out first so a newly visible item has its cell; an item out of sight has no cell and
  // gives null.
  layoutIfNeeded();
  return cells_.cellAt(ip);
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() {
  layoutIfNeeded();
  return cells_.cells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  layoutIfNeeded();
  return cells_.indexPaths();
}

void CollectionView::scrollToItem(const IndexPath& ip, CollectionViewScrollPosition position, bool animated) {
  // rectForItem runs ensureModel, so valid below checks the fresh model.
  Rect r = rectForItem(ip);
  if (!valid(ip)) return;
  Point o = contentOffset();
  Size s = bounds().size;
  switch (position) {
    // Each position sets only one axis and keeps the other at the current offset. Example: Bottom,
    // with the item's maxY at 500 and a bounds height of 400, gives y 100 before clamping.
    case CollectionViewScrollPosition::Top: o.y = r.minY(); break;
    case CollectionViewScrollPosition::CenteredVertically: o.y = r.midY() - s.height / 2; break;
    case CollectionViewScrollPosition::Bottom: o.y = r.maxY() - s.height; break;
    case CollectionViewScrollPosition::Left: o.x = r.minX(); break;
    case CollectionViewScrollPosition::CenteredHorizontally: o.x = r.midX() - s.width / 2; break;
    case CollectionViewScrollPosition::Right: o.x = r.maxX() - s.width; break;
    case CollectionViewScrollPosition::None:
      // None scrolls only as far as needed to bring the item into view.
      scrollRectToVisible(r, animated);
      return;
  }
  Point min = minContentOffset(), max = maxContentOffset();
  // Clamping stops items near the edges from scrolling the content past its ends.
  o.x = std::clamp(o.x, min.x, max.x);
  o.y = std::clamp(o.y, min.y, max.y);
  setContentOffset(o, animated);
}

void CollectionView::selectItem(std::optional<IndexPath> ip, bool, CollectionViewScrollPosition position) {
  ensureModel();
  // Single selection, or a null index path, clears every current selection first without telling
  // the delegate.
  if (!allowsMultipleSelection || !ip) {
    for (auto old : indexPathsForSelectedItems()) deselectItem(old, false);
  }
  if (!ip || !valid(*ip)) return;
  cells_.select(*ip);
  if (position != CollectionViewScrollPosition::None) scrollToItem(*ip, position, false);
}

void CollectionView::deselectItem(const IndexPath& ip, bool animated) { cells_.deselect(ip, animated); }

bool CollectionView::userSelectItem(const IndexPath& ip) {
  // Keeps this view alive until the delegate callbacks below have returned.
  auto keep = sharedView();
  ensureModel();
  if (!valid(ip) || !allowsSelection || !userInteractionEnabled) return false;
  // A vetoed selection still counts as handled. false means only an invalid item, or that
  // selection or interaction is turned off.
  if (auto* d = delegate.get(); d && !d->shouldSelectItemAtIndexPath(*this, ip)) return true;
  // With multiple selection, tapping an item that is already selected deselects it.
  if (allowsMultipleSelection && cells_.isSelected(ip)) {
    deselectItem(ip, false);
    if (auto* d = delegate.get()) d->didDeselectItemAtIndexPath(*this, ip);
    return true;
  }
  if (!allowsMultipleSelection) {
    for (auto old : indexPathsForSelectedItems()) {
      // The tapped item, if it is already selected, gets no didDeselect call.
      if (old == ip) continue;
      deselectItem(old, false);
      if (auto* d = delegate.get()) d->didDeselectItemAtIndexPath(*this, old);
    }
  }
  cells_.select(ip);
  if (auto* d = delegate.get()) d->didSelectItemAtIndexPath(*this, ip);
  return true;
}

void CollectionView::describe(DescribeContext& context) const {
  // describe is const, but laying out can change the shown cells, so it needs a non-const self.
  auto* self = const_cast<CollectionView*>(this);
  self->layoutIfNeeded();
  std::string head = "collection";
  if (!name.empty()) head += " @" + name;
  int64_t n = 0;
  for (auto& s : sections_) n += static_cast<int64_t>(s.items.size());
  head += " (" + std::to_string(n) + (n == 1 ? " item)" : " items)");
  context.line(head);
  context.indent();
  if (refreshHeader() && refreshHeader()->isRefreshing()) context.line("(refreshing)");
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& m = sections_[s];
    // A header is listed only when its frame meets the visible bounds; footers are not listed.
    if (m.headerView && m.header.intersects(bounds())) {
      DescribeContext inner;
      m.headerView->describe(inner);
      // The header's own description is built in a separate context, and each of its lines is
      // prefixed.
      for (const auto& l : inner.lines()) context.line("header: " + l);
    }
    for (size_t i = 0; i < m.items.size(); ++i) {
      IndexPath ip{static_cast<int64_t>(s), static_cast<int64_t>(i)};
      auto* cell = cells_.cellAt(ip);
      if (!cell || cell->isHidden()) continue;
      const std::string summary = cell->summary();
      // The edge of an item whose text lies out of sight is not listed.
      if (summary.empty() && !View::isWhollyInSight(*cell)) continue;
      std::string line = "item " + ip.toString() + ": " + summary;
      if (cells_.isSelected(ip)) line += " (selected)";
      context.line(line);
    }
  }
  Size cs = contentSize();
  // "(more)" is added when the content reaches more than half a point past the visible bottom or
  // right edge.
  if (cs.height > bounds().maxY() + 0.5 || cs.width > bounds().maxX() + 0.5) context.line("(more)");
  if (refreshFooter() && refreshFooter()->isRefreshing()) context.line("(loading more)");
  context.outdent();
}

}  // namespace ui
