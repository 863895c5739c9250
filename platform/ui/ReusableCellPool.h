#pragma once
// The cell bookkeeping a table and a collection view share:
// - ReuseQueue: views waiting for reuse, by reuse identifier;
// - ReusableCellPool: the classes and nibs registered by identifier, the
//   queue of cells scrolled away, the cells in view by index path, and the
//   selected index paths (kept for rows out of view too, and shown on the
//   cells in view).
// The owning view decides what is in view and tells its delegate; these
// only keep the books.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Nib.h"
#include "platform/ui/View.h"

namespace ui {

template <class V>
class ReuseQueue {
 public:
  // The view queued last for `identifier`, after prepareForReuse; nullptr
  // when none waits.
  std::shared_ptr<V> take(const std::string& identifier) {
    auto it = queues_.find(identifier);
    if (it == queues_.end() || it->second.empty()) return nullptr;
    auto view = it->second.back();
    it->second.pop_back();
    view->prepareForReuse();
    return view;
  }
  void put(const std::string& identifier, std::shared_ptr<V> view) { queues_[identifier].push_back(std::move(view)); }
  // As put, unless the view already waits there.
  void putOnce(const std::string& identifier, const std::shared_ptr<V>& view) {
    auto& queue = queues_[identifier];
    if (std::find(queue.begin(), queue.end(), view) == queue.end()) queue.push_back(view);
  }

 private:
  std::map<std::string, std::vector<std::shared_ptr<V>>> queues_;
};

template <class Cell>
class ReusableCellPool {
 public:
  using Factory = std::function<std::shared_ptr<Cell>()>;

  // `owner` is the view the cells are shown in.
  explicit ReusableCellPool(View& owner) : owner_(owner) {}
  ReusableCellPool(const ReusableCellPool&) = delete;
  ReusableCellPool& operator=(const ReusableCellPool&) = delete;

  // --- registered classes and nibs (the last registration of an
  // identifier wins)
  void registerClass(const std::string& identifier, Factory factory) {
    factories_[identifier] = std::move(factory);
    nibs_.erase(identifier);
  }
  void registerNib(const std::string& nibName, const std::string& identifier) {
    nibs_[identifier] = nibName;
    factories_.erase(identifier);
  }
  bool isRegistered(const std::string& identifier) const {
    return factories_.count(identifier) > 0 || nibs_.count(identifier) > 0;
  }
  // A new cell from the registered class or nib; nullptr when neither is
  // registered or makes one. The caller sets its reuse identifier.
  std::shared_ptr<Cell> make(const std::string& identifier) const {
    if (auto f = factories_.find(identifier); f != factories_.end()) return f->second();
    if (auto n = nibs_.find(identifier); n != nibs_.end()) return Nib::loadFirst<Cell>(n->second, nullptr);
    return nullptr;
  }

  // --- reuse
  // A queued cell after prepareForReuse, else nullptr.
  std::shared_ptr<Cell> dequeue(const std::string& identifier) { return queue_.take(identifier); }
  // Takes the cell out of the owner, unselected, and queues it once under
  // its reuse identifier (a cell without one is let go).
  void recycle(const std::shared_ptr<Cell>& cell) {
    if (!cell) return;
    if (cell->superview() == &owner_) cell->removeFromSuperview();
    cell->setSelected(false);
    if (!cell->reuseIdentifier().empty()) queue_.putOnce(cell->reuseIdentifier(), cell);
  }

  // --- cells in view
  Cell* cellAt(const IndexPath& indexPath) const {
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second.get();
  }
  std::optional<IndexPath> indexPathForCell(const Cell* cell) const {
    for (auto& [ip, c] : visible_) {
      if (c.get() == cell) return ip;
    }
    return std::nullopt;
  }
  // In index path order, as the index paths below.
  std::vector<Cell*> cells() const {
    std::vector<Cell*> out;
    for (auto& [ip, c] : visible_) out.push_back(c.get());
    return out;
  }
  std::vector<IndexPath> indexPaths() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
  }
  std::vector<IndexPath> indexPathsInSections(const std::vector<int64_t>& sections) const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) {
      if (std::find(sections.begin(), sections.end(), ip.section) != sections.end()) out.push_back(ip);
    }
    return out;
  }
  // Shows `cell` for the index path: framed, selected as the index path is,
  // among the owner's subviews at `subviewIndex` (where not there already)
  // and laid out.
  void show(const IndexPath& indexPath, const std::shared_ptr<Cell>& cell, const Rect& frame, size_t subviewIndex) {
    cell->setFrame(frame);
    cell->setSelected(isSelected(indexPath));
    visible_[indexPath] = cell;
    if (cell->superview() != &owner_) owner_.insertSubview(cell, subviewIndex);
    cell->layoutIfNeeded();
  }
  // Takes the cell shown for the index path out of the books (not into the
  // queue); nullptr when none is.
  std::shared_ptr<Cell> take(const IndexPath& indexPath) {
    auto it = visible_.find(indexPath);
    if (it == visible_.end()) return nullptr;
    auto cell = it->second;
    visible_.erase(it);
    return cell;
  }
  // Takes every cell shown out of the books (not into the queue).
  std::map<IndexPath, std::shared_ptr<Cell>> takeAll() {
    auto cells = std::move(visible_);
    visible_.clear();
    return cells;
  }
  // Recycles every cell shown for an index path that `drop` accepts, calling
  // `gone(indexPath, cell)` after it left the books and before the queue.
  template <class Drop, class Gone>
  void recycleIf(Drop drop, Gone gone) {
    for (auto it = visible_.begin(); it != visible_.end();) {
      if (!drop(it->first)) {
        ++it;
        continue;
      }
      auto cell = it->second;
      IndexPath indexPath = it->first;
      it = visible_.erase(it);
      gone(indexPath, *cell);
      recycle(cell);
    }
  }
  template <class Drop>
  void recycleIf(Drop drop) {
    recycleIf(drop, [](const IndexPath&, Cell&) {});
  }

  // --- selection
  const std::set<IndexPath>& selected() const { return selected_; }
  bool isSelected(const IndexPath& indexPath) const { return selected_.count(indexPath) > 0; }
  void select(const IndexPath& indexPath) {
    selected_.insert(indexPath);
    if (auto* cell = cellAt(indexPath)) cell->setSelected(true);
  }
  void deselect(const IndexPath& indexPath, bool animated) {
    selected_.erase(indexPath);
    if (auto* cell = cellAt(indexPath)) {
      if constexpr (requires(Cell& c) { c.setSelected(false, false); }) {
        cell->setSelected(false, animated);
      } else {
        cell->setSelected(false);
      }
    }
  }
  void clearSelection() { selected_.clear(); }
  // Forgets the selected index paths `keep` refuses.
  template <class Keep>
  void keepSelectedIf(Keep keep) {
    for (auto it = selected_.begin(); it != selected_.end();) it = keep(*it) ? std::next(it) : selected_.erase(it);
  }

 private:
  View& owner_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::string> nibs_;
  ReuseQueue<Cell> queue_;
  std::map<IndexPath, std::shared_ptr<Cell>> visible_;
  std::set<IndexPath> selected_;
};

// What a list's model was built from. A reload invalidates it; a new data
// source or delegate means new content, as a reload does, and also that the
// cells and the selection of the old content must go.
class ListModelState {
 public:
  enum class Change { None, Reload, NewOwners };
  // Records the current owners and tells what the model needs.
  Change update(const void* source, const void* delegate) {
    if (valid_ && source_ == source && delegate_ == delegate) return Change::None;
    Change change = (source_ != source || delegate_ != delegate) ? Change::NewOwners : Change::Reload;
    valid_ = true;
    source_ = source;
    delegate_ = delegate;
    return change;
  }
  void invalidate() { valid_ = false; }

 private:
  bool valid_ = false;
  const void* source_ = nullptr;
  const void* delegate_ = nullptr;
};

}  // namespace ui
