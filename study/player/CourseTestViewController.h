#pragma once
// The course test of a three-screen lesson, built from the questions of the
// lesson's "data/data.xml": either the pre-study test (the questions marked
// "pre") or an in-play test (the questions placed at one play position).
// One question at a time, its options lettered A, B, C... and chosen by
// radio marks (one right answer) or check marks (several); "提交" checks
// the answer and shows the right letters; at the end a pre-study test lists
// the knowledge points of the questions answered wrongly, and an in-play
// test posts "showExam" (object: this screen), on which the player hides it
// and plays on.
//
//   auto test = std::make_shared<CourseTestViewController>();
//   if (test->loadExam(data, false, 120)) show(test->view());   // first question 0.2 s later
//
// Questions and options are drawn at random only when the test settings ask
// for it; `random` gives the 32-bit numbers (a fixed source in tests).
//
// THREADS: main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/package/ExamXML.h"
#include "core/package/ParseManager.h"
#include "core/package/QuestionXML.h"
#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class CourseTestViewController : public BaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  static constexpr const char* kShowExam = "showExam";
  static constexpr const char* kChooseText = "请选择正确答案！";
  static constexpr const char* kAllKnownText = "测试完毕，您对本课程的所有知识点均已掌握。";
  static constexpr const char* kPointsText = "在学习过程中，您应该重点掌握以下知识点";
  static constexpr double kFirstQuestionDelay = 0.2;
  static constexpr int64_t kSubmitTag = 0;
  static constexpr int64_t kAnsweredTag = 1;

  CourseTestViewController();

  std::vector<std::shared_ptr<QuestionXML>> questionList;
  int32_t questionID = 0;
  std::shared_ptr<QuestionXML> question;
  std::vector<std::shared_ptr<OptionXML>> optionList;
  std::vector<bool> optionSelected;  // the rows' marks, by row
  std::vector<std::shared_ptr<QuestionXML>> wrongList;
  ExamXML examxml;
  int32_t testNO = 0;
  bool isPreExam = false;
  bool isShowPoint = false;
  std::optional<int32_t> Pos;  // none until a test was asked for
  std::function<uint32_t()> random;

  std::shared_ptr<ui::Label> testTitle, testNOLabel, answer, navTitle;
  std::shared_ptr<ui::TableView> optionTableView;
  std::shared_ptr<ui::Button> next, goBackButton;

  void loadView() override;
  bool prefersStatusBarHidden() const override { return true; }
  ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskLandscapeRight; }

  // Starts a test: YES when it has a question (shown 0.2 s later). Asking
  // for the position of the test under way changes nothing.
  bool loadExam(const ParseManager::DataXML& data, bool pre, int32_t pos);
  // The next button (or nothing, for the first question): submits the
  // chosen answer, or moves on.
  void loadNextTestInfo(ui::Button* button);
  // Shows or hides the right letters; a wrong choice joins wrongList.
  void showAnswer(bool show);
  bool cheackOptionSelected() const;
  void goBack();

  // --- table
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  // Moves `count` of `from`, drawn at random, to the end of `to`.
  template <typename T>
  void draw(std::vector<T>& from, std::vector<T>& to, size_t count);
  bool singleAnswer() const;
  std::string letters(bool selectedOnly) const;
};
