#pragma once
// The course page's third page, scene "EvaluationViewController": the
// comments users wrote on the course, page after page as the server sends
// them (pull up for the next), with the user's own rating in row 0: stars
// to tap when they have not rated yet, their stars and an edit button when
// they have. Choosing stars asks the course page to open its rating sheet.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/JsonList.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"

class Comment;

class EvaluationViewControllerDelegate : public ui::Delegate {
 public:
  virtual void scrollDown(bool down) {}
  // Open the rating sheet with these stars and this comment (none: empty).
  virtual void doEvaluation(int32_t stars, const std::optional<std::string>& content) {}
};

class EvaluationViewController : public BaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  static constexpr double kReloadDelay = 2.0;
  static constexpr double kCommentedRowHeight = 44;
  static constexpr double kRatingRowHeight = 78;

  int64_t courseID = 0;
  ui::Weak<EvaluationViewControllerDelegate> scrollDelegate;
  std::vector<std::shared_ptr<Comment>> dataArray;  // loaded so far, in the server's order
  std::string commentID;                            // the paging key of the next request
  std::shared_ptr<Comment> comment;                 // the user's own comment
  bool isComment = false;                           // the user has commented
  std::shared_ptr<ui::TableView> tableView;

  void loadView() override;
  void viewDidLoad() override;

  // Fetches the comments after the last one listed (the first page when
  // none is). Later pages are appended only from a fresh answer, and a
  // comment already listed is not added again.
  void loadJsonData();
  // After a rating was sent: loads again 2.0 s later.
  void finishEvaluation();
  // The edit button of the own-rating row.
  void editClick();

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 private:
  void apply(const JsonList& list);
};
