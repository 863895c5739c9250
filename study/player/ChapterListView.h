#pragma once
// The players' chapter panel: the open course's chapters (headers when its
// manifest nests lessons in chapters) and lessons, with the lesson being
// played marked in orange. Choosing another lesson tells the owner 0.2 s
// later. Building the panel also puts the course's unfinished downloads
// back into the engine's list and starts the next waiting one.
//
//   auto panel = ChapterListView::makeOverPlayer(*this, host, current);
//   ...
//   panel->close(host, [this] { startControlsTimer(); });
//
// THREADS: main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

class ImsmanifestXML;

class ChapterListViewDelegate : public ui::Delegate {
 public:
  // A lesson other than the marked one was tapped (section = chapter).
  virtual void selectCourse(const ui::IndexPath& indexPath) {}
};

class ChapterListView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr double kWidth = 240;
  static constexpr double kSlideDuration = 0.3;
  static constexpr double kSelectDelay = 0.2;
  static constexpr double kScrollDelay = 0.1;

  explicit ChapterListView(ui::Rect frame = {});
  ~ChapterListView() override;

  std::vector<std::shared_ptr<ImsmanifestXML>> dataArray;
  int64_t selectRow = 0;
  int64_t selectSection = 0;
  std::shared_ptr<ui::TableView> tableView;
  ui::Weak<ChapterListViewDelegate> delegate;
  ui::IndexPath indexPath;

  // Styles the panel and loads the list (what the nib's awakening did).
  void awakeFromNib() override;
  void loadMainData();
  void setIndexPath(const ui::IndexPath& path);
  void defaultRowSelected();

  // --- presentation by a player: a clear cover over `host` (a tap on it
  // calls `onCoverTap`), the panel above the top edge at the right, sliding
  // down in 0.3 s.
  struct Shown {
    std::shared_ptr<ui::View> cover;
    std::shared_ptr<ChapterListView> panel;
  };
  static Shown show(ui::View& host, ChapterListViewDelegate* owner, const ui::IndexPath& current,
                    std::function<void()> onCoverTap);
  // Slides the panel up, then removes it and the cover and runs `done`.
  static void close(Shown& shown, std::function<void()> done);

  // --- table
  int64_t numberOfSections(ui::TableView& tableView) override;
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  double heightForHeaderInSection(ui::TableView& tableView, int64_t section) override;
  double heightForFooterInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int64_t section) override;
  void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  void layoutSubviews() override;

 private:
  std::shared_ptr<ImsmanifestXML> lessonAt(const ui::IndexPath& path) const;
  void colour(ui::TableViewCell& cell, bool marked);
  bool haveChapters_ = false;
  base::ScheduledTasks pending_;
};
