#pragma once
// The study centre tab, scene "StudyCenterController": a table of fixed rows
// that open the member's course lists by kind, the yearly study record and
// the offline download list. Each is pushed with the bottom bar hidden.
//
//   section 0   the course lists: compulsory not yet taken (list type 7),
//               compulsory (8), elective (9), finished (6)
//   section 1   the study record ("StudyFileViewController")
//   section 2   the download list ("DownloadViewController")
//
// A row whose screen is not part of the client yet says "此栏目暂未开放".
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class StudyCenterController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
 public:
  static constexpr const char* kNotOpenText = "此栏目暂未开放";

  std::shared_ptr<ui::TableView> tableView;

  void loadView() override;

  int64_t numberOfSections(ui::TableView& tableView) override;
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForHeaderInSection(ui::TableView& tableView, int64_t section) override;
  double heightForFooterInSection(ui::TableView& tableView, int64_t section) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  // Pushes the scene of storyboard "Main" with the bottom bar hidden; false
  // when the scene is not registered.
  bool push(const std::string& identifier);
  // Pushes the course list of the list type, the same way.
  bool pushList(int64_t type);
};
