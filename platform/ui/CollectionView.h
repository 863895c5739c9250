/*
 * Declares a scrolling grid that gets section and item counts, cells and supplementary views from
 * its data source, and sizes, insets, spacings and selection answers from its delegate. The data
 * source and delegate are held as Weak members. Cells come from a ReusableCellPool keyed by reuse
 * identifier, and the same pool also keeps the selected index paths. Headers and footers use a
 * separate ReuseQueue, with their factories kept by kind. Each section's frames and its attached
 * header and footer views are stored in a SectionModel, and model_ records what those were built
 * from. A dequeue finds nothing to create unless a class or nib was registered for that identifier
 * beforehand.
 */
#pragma once
// A grid of items in sections laid out by a flow layout, asking its data
// source and delegate as the platform's collection view did: cells for the
// items in view only, by reuse identifier (registered classes or nibs make
// new ones), supplementary headers and footers by kind, willDisplayCell,
// selection by a tap (didDeselect of the previous item, then didSelect),
// reloads and scrolling to an item. Laid out lazily like TableView.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ReusableCellPool.h"
#include "platform/ui/ScrollView.h"

namespace ui {

// Forward declared because both protocol classes below take a CollectionView& before the class is
// defined.
class CollectionView;

// Pass these as the kind argument of registerSupplementary, dequeueReusableSupplementaryView and
// viewForSupplementaryElement to name a section header or footer.
inline constexpr const char* kCollectionElementKindSectionHeader = "SectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "SectionFooter";

enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

class CollectionViewDataSource : public Delegate {
 public:
  // A data source that does not override this has exactly one section.
  virtual int64_t numberOfSections(CollectionView& collectionView) { return 1; }
  virtual int64_t numberOfItemsInSection(CollectionView& collectionView, int64_t section) = 0;
  // Expected to return a cell for every index path it is asked about, typically one taken from
  // collectionView.dequeueReusableCell with the same index path.
  virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                     const IndexPath& indexPath) = 0;
  // By default no view is supplied for any kind, so a data source that wants headers or footers
  // must override this.
  virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& collectionView,
                                                                              const std::string& kind,
                                                                              const IndexPath& indexPath) {
    return nullptr;
  }
};

// Also the flow layout's delegate: nullopt answers use the layout's values.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView& collectionView, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& collectionView, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView& collectionView,
                                                                         int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView& collectionView, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView& collectionView, int64_t section) {
    return std::nullopt;
  }
  // By default every item may be selected.
  virtual bool shouldSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) { return true; }
  virtual void didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
  virtual void didDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
  virtual void willDisplayCell(CollectionView& collectionView, CollectionViewCell& cell, const IndexPath& indexPath) {}
};

class CollectionView : public ScrollView {
 public:
  CollectionView(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout);
  // Builds a new flow layout with its defaults: 50 by 50 items, with line and item spacing of 10.
  explicit CollectionView(Rect frame = {}) : CollectionView(frame, std::make_shared<CollectionViewFlowLayout>()) {}
  ~CollectionView() override;

  // Returns a reference, so the layout's fields can be changed in place on the layout this view
  // shares.
  CollectionViewFlowLayout& layout() { return *layout_; }
  void setLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
  Weak<CollectionViewDataSource> dataSource;
  Weak<CollectionViewDelegate> delegate;
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  std::shared_ptr<View> backgroundView;

  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
  using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
  void registerCell(const std::string& identifier, CellFactory factory);
  void registerNib(const std::string& nibName, const std::string& identifier);
  void registerSupplementary(const std::string& kind, const std::string& identifier, SupplementaryFactory factory);
  void registerSupplementaryNib(const std::string& nibName, const std::string& kind, const std::string& identifier);
  // A pooled cell, else a new one from the registered class or nib, else
  // nullptr (logged).
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                           const std::string& identifier,
                                                                           const IndexPath& indexPath);

  void reloadData();
  void reloadItems(const std::vector<IndexPath>& indexPaths);
  void reloadSections(const std::vector<int64_t>& sections);
  // Ignores the given index paths and reloads everything, so every count and item is asked for
  // again.
  void insertItems(const std::vector<IndexPath>& indexPaths) { reloadData(); }
  // Like insertItems, this reloads all data rather than only the deleted items.
  void deleteItems(const std::vector<IndexPath>& indexPaths) { reloadData(); }
  int64_t numberOfSections();
  int64_t numberOfItemsInSection(int64_t section);

  Rect rectForItem(const IndexPath& indexPath);
  std::optional<IndexPath> indexPathForItemAtPoint(Point point);
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
  CollectionViewCell* cellForItem(const IndexPath& indexPath);
  std::vector<CollectionViewCell*> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleItems();
  void scrollToItem(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

  // Copies the selection kept by the cell pool into a new vector, so a caller may select or
  // deselect while walking the result.
  std::vector<IndexPath> indexPathsForSelectedItems() const {
    return {cells_.selected().begin(), cells_.selected().end()};
  }
  void selectItem(std::optional<IndexPath> indexPath, bool animated, CollectionViewScrollPosition position);
  void deselectItem(const IndexPath& indexPath, bool animated);
  // A person taps the item (nothing when user interaction is off).
  bool userSelectItem(const IndexPath& indexPath);

  void layoutSubviews() override;
  void describe(DescribeContext& context) const override;

 protected:
  // Routes ScrollView's delegate callbacks to the collection delegate, so one object receives both
  // scroll and item callbacks.
  ScrollViewDelegate* scrollDelegate() const override { return delegate.get(); }

 private:
  // One section's laid-out frames: its header, its footer and one rect per item. It also holds the
  // header and footer views currently attached for that section.
  struct SectionModel {
    Rect header;
    Rect footer;
    std::vector<Rect> items;
    std::shared_ptr<CollectionReusableView> headerView;
    std::shared_ptr<CollectionReusableView> footerView;
  };
  void invalidate();
  void ensureModel();
  void recycleAll();
  bool valid(const IndexPath& indexPath);

  std::shared_ptr<CollectionViewFlowLayout> layout_;
  ListModelState model_;  // what the model was built from
  bool inLayout_ = false;
  std::vector<SectionModel> sections_;
  // Constructed with a reference to this collection view. It also holds the selection that
  // indexPathsForSelectedItems reads.
  ReusableCellPool<CollectionViewCell> cells_{*this};
  // Kept apart from cells_ because headers and footers are CollectionReusableView, not cells.
  ReuseQueue<CollectionReusableView> supplementaryPool_;
  std::map<std::string, SupplementaryFactory> supplementaryFactories_;
};

}  // namespace ui
