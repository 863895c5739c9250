/*
 * Runs a course test one question at a time. loadExam resets the state of the test, keeps the
 * questions that match the pre-study flag or the play position, and schedules
 * loadNextTestInfo(nullptr) to show the first one. After that, the next button's tag switches
 * between kSubmitTag and kAnsweredTag. A press in the submit state checks the choice through
 * showAnswer; a press in the answered state loads the next question or ends the test.
 * optionSelected matches optionList row by row, and isShowPoint switches the table from the
 * options to the knowledge points of wrongList.
 */
#include "study/player/CourseTestViewController.h"

#include <memory>
#include <random>

#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Dispatch.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "shell/views/TableViewCell.h"

namespace {

constexpr const char* kCell = "Cell";
constexpr double kTitleWidth = 490;
constexpr double kRowTextWidth = 230;
constexpr double kMaxTextHeight = 1000;

std::string localized(const char* key) { return ui::Bundle::main().localizedString(key); }

}  // namespace

CourseTestViewController::CourseTestViewController() {
  // The engine sits behind a shared pointer, so every copy of the `random` closure draws from the
  // same sequence.
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  random = [engine] { return static_cast<uint32_t>((*engine)()); };
}

void CourseTestViewController::loadView() {
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 568, 320});
  root->setBackgroundColor(ui::Color::white(0.1, 0.95));
  setView(root);
  navTitle = std::make_shared<ui::Label>(ui::Rect{0, 0, 568, 44});
  navTitle->name = "navTitle";
  navTitle->setText("课程测试");
  navTitle->textAlignment = ui::TextAlignment::Center;
  navTitle->textColor = ui::Color::whiteColor();
  root->addSubview(navTitle);
  goBackButton = std::make_shared<ui::Button>(ui::Rect{5, 7, 30, 30});
  goBackButton->name = "testBack";
  goBackButton->setImage(ui::Image::named("go_back"));
  // The handlers hold the screen weakly, so the buttons in its view do not keep it alive, and a
  // press after it is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  goBackButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<CourseTestViewController>(weak)) self->goBack();
  });
  root->addSubview(goBackButton);
  testNOLabel = std::make_shared<ui::Label>(ui::Rect{10, 54, 36, 20});
  testNOLabel->name = "testNO";
  testNOLabel->textColor = ui::Color::whiteColor();
  root->addSubview(testNOLabel);
  testTitle = std::make_shared<ui::Label>(ui::Rect{50, 54, kTitleWidth, 20});
  testTitle->name = "testTitle";
  testTitle->numberOfLines = 0;
  testTitle->textColor = ui::Color::whiteColor();
  root->addSubview(testTitle);
  optionTableView = std::make_shared<ui::TableView>(ui::Rect{50, 84, kTitleWidth, 170});
  optionTableView->name = "options";
  optionTableView->setBackgroundColor(ui::Color::clearColor());
  optionTableView->registerCell(kCell, [] { return std::make_shared<TableViewCell>(ui::TableViewCellStyle::Default, kCell); });
  optionTableView->dataSource = this;
  optionTableView->delegate = this;
  root->addSubview(optionTableView);
  answer = std::make_shared<ui::Label>(ui::Rect{50, 270, 300, 30});
  answer->name = "answer";
  answer->textColor = ui::Color::rgb(0, 113, 220);
  answer->setHidden(true);
  root->addSubview(answer);
  next = std::make_shared<ui::Button>(ui::Rect{440, 268, 100, 36});
  next->name = "next";
  // The tag holds the button's state: kSubmitTag waits for a choice, and kAnsweredTag means the
  // right answer is showing.
  next->tag = kSubmitTag;
  next->setTitle(localized("Submit"));
  next->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
    auto self = ui::lockAs<CourseTestViewController>(weak);
    if (auto* button = dynamic_cast<ui::Button*>(&sender); self && button) self->loadNextTestInfo(button);
  });
  root->addSubview(next);
}

template <typename T>
void CourseTestViewController::draw(std::vector<T>& from, std::vector<T>& to, size_t count) {
  // Stops early when `from` runs out. Each index is random() modulo the current size; for example,
  // with 5 items and a count of 3, three are moved in the order drawn and 2 stay behind.
  for (size_t i = 0; i < count && !from.empty(); ++i) {
    const size_t at = random() % from.size();
    to.push_back(from[at]);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

bool CourseTestViewController::loadExam(const ParseManager::DataXML& data, bool pre, int32_t pos) {
  loadViewIfNeeded();
  // The test of this position is the one under way (or was asked already).
  if (Pos && *Pos == pos) return false;
  // Pos is set before any question is checked, so a second call for the same position returns
  // false even when the first call found no questions.
  testNO = 0;
  questionID = 0;
  isShowPoint = false;
  Pos = pos;
  isPreExam = pre;
  questionList.clear();
  optionList.clear();
  optionSelected.clear();
  wrongList.clear();

  std::vector<std::shared_ptr<QuestionXML>> candidates;
  for (const auto& q : data.QUESTION)
    if (q && (pre ? q->pre : q->pos == pos)) candidates.push_back(q);
  if (candidates.empty()) return false;

  testTitle->setText("");
  optionTableView->reloadData();
  examxml = data.EXAM ? *data.EXAM : ExamXML{};
  int64_t count = pre ? examxml.examPrenumber : examxml.examNumber;
  // A count of zero means all candidates. The count is then clamped to the number of candidates: 5
  // asked for with 3 candidates gives 3, and a negative count gives 0, so no test starts.
  if (count == 0) count = static_cast<int64_t>(candidates.size());
  // An in-play test hides the back button; it finishes through the notification posted after its
  // last question.
  if (!pre) goBackButton->setHidden(true);
  const size_t n = static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(candidates.size())));
  if (pre ? examxml.titlePredisorder : examxml.titleDisorder) {
    draw(candidates, questionList, n);
  } else {
    questionList.assign(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (questionList.empty()) return false;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The first question is loaded 0.2 s later and is skipped if the screen has gone by then.
  dispatch::after(kFirstQuestionDelay, [weak] {
    if (auto self = ui::lockAs<CourseTestViewController>(weak)) self->loadNextTestInfo(nullptr);
  });
  return true;
}

bool CourseTestViewController::cheackOptionSelected() const {
  for (bool s : optionSelected)
    if (s) return true;
  return false;
}

// Options act as radio buttons when there is no question or its answer has fewer than two entries,
// and as check boxes otherwise.
bool CourseTestViewController::singleAnswer() const { return !question || question->answer.size() < 2; }

void CourseTestViewController::loadNextTestInfo(ui::Button* button) {
  const auto total = static_cast<int32_t>(questionList.size());
  // In the submit state, a press with nothing chosen shows a prompt and changes nothing. Otherwise
  // the tag flips and the right letters are shown. questionID already points past the question on
  // screen, so it equals total on the last question and the button title becomes "Complete".
  if (button && button->tag != kAnsweredTag) {
    if (!cheackOptionSelected()) {
      ShowManager::sharedManager().showInfo(kChooseText);
      return;
    }
    if (questionID > total) return;
    button->tag = kAnsweredTag;
    button->setTitle(localized(questionID == total ? "Complete" : "NextQuestion"));
    showAnswer(true);
    return;
  }
  // An advance, either a press in the answered state or the first call with no button, clears the
  // choices and puts the button back into the submit state.
  std::fill(optionSelected.begin(), optionSelected.end(), false);
  if (button) {
    button->tag = kSubmitTag;
    button->setTitle(localized("Submit"));
  }
  optionList.clear();
  optionSelected.clear();
  // With 3 questions, the first call shows question 0 and sets questionID to 1. Once the third
  // question is shown, questionID is 3, so the press after its answer ends the test.
  if (questionID < total) {
    ++testNO;
    testNOLabel->setText(std::to_string(testNO));
    question = questionList[static_cast<size_t>(questionID)];
    testTitle->setText(question->title);
    // The title grows to its wrapped height at 490 wide, capped at 1000, and the option table
    // moves to start 10 below it.
    const double height = ui::TextMetrics::boundingSize(question->title, testTitle->font, kTitleWidth, kMaxTextHeight).height;
    ui::Rect title = testTitle->frame();
    testTitle->setFrame({title.x(), title.y(), title.width(), height});
    ui::Rect table = optionTableView->frame();
    optionTableView->setFrame({table.x(), title.y() + height + 10, table.width(), table.height()});
    std::vector<std::shared_ptr<OptionXML>> options = question->optionList;
    // Options are shuffled only when the settings for this kind of test ask for it. optionSelected
    // is then sized to match, so rows and marks line up.
    if (isPreExam ? examxml.optionPredisorder : examxml.optionDisorder) {
      draw(options, optionList, options.size());
    } else {
      optionList = options;
    }
    optionSelected.assign(optionList.size(), false);
    optionTableView->reloadData();
    ++questionID;
  } else if (isPreExam) {
    next->setHidden(true);
    testTitle->setText(wrongList.empty() ? kAllKnownText : kPointsText);
    isShowPoint = true;
    optionTableView->reloadData();
  } else {
    // At the end of an in-play test, a kShowExam notification with this screen as its object tells
    // the player the test is over.
    base::Notification n;
    n.name = kShowExam;
    n.sender = this;
    n.object = sharedController();
    base::NotificationCenter::defaultCenter().post(n);
  }
  // Hides the right letters shown since the submit; the first call, which has no button, leaves
  // them as they are.
  if (button) answer->setHidden(true);
}

std::string CourseTestViewController::letters(bool selectedOnly) const {
  std::string out;
  for (size_t i = 0; i < optionList.size(); ++i) {
    const bool take = selectedOnly ? optionSelected[i] : optionList[i]->isAnswer;
    if (take) out += UtilManager::idToanswer(static_cast<int32_t>(i));
  }
  return out;
}

void CourseTestViewController::showAnswer(bool show) {
  answer->setHidden(!show);
  const std::string right = letters(false);
  answer->setText(base::strings::format("正确答案：%s", right.c_str()));
  // The chosen letters must match the right ones exactly, in row order. Any difference adds the
  // question to wrongList.
  if (letters(true) != right && question) wrongList.push_back(question);
}

void CourseTestViewController::goBack() {
  if (auto* presenter = presentingViewController()) presenter->dismissViewController(true);
}

int64_t CourseTestViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(isShowPoint ? wrongList.size() : optionList.size());
}

std::shared_ptr<ui::TableViewCell> CourseTestViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCell(kCell, indexPath);
  if (!cell) return cell;
  cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
  cell->setBackgroundColor(ui::Color::clearColor());
  ui::Label& text = *cell->textLabel();
  text.textColor = ui::Color::grayColor();
  text.font = ui::Font::system(16);
  text.numberOfLines = 0;
  const auto row = static_cast<size_t>(indexPath.row);
  if (isShowPoint) {
    if (row < wrongList.size()) text.setText(wrongList[row]->point);
    cell->imageView()->setImage(ui::Image::named("cell"));
    return cell;
  }
  if (row >= optionList.size()) return cell;
  text.setText(UtilManager::idToanswer(static_cast<int32_t>(row)) + "：" + optionList[row]->title);
  const bool selected = optionSelected[row];
  // Single-answer questions use radio images and others use check images, with the filled image
  // for a chosen row.
  const char* image = singleAnswer() ? (selected ? "radioed" : "radio") : (selected ? "checked" : "check");
  cell->imageView()->setImage(ui::Image::named(image));
  return cell;
}

double CourseTestViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  std::string text;
  if (isShowPoint && row < wrongList.size()) text = wrongList[row]->point;
  if (!isShowPoint && row < optionList.size()) text = optionList[row]->title;
  // A row's height is its text wrapped at 230 wide plus 10; a row with no text gets only the
  // height of the empty string plus 10.
  return ui::TextMetrics::boundingSize(text, ui::Font::system(16), kRowTextWidth, kMaxTextHeight).height + 10;
}

void CourseTestViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  tableView.deselectRow(indexPath, false);
  // Choices are locked during the summary and once the answer is showing, because the tag is then
  // kAnsweredTag.
  if (isShowPoint || next->tag != kSubmitTag) return;
  const auto row = static_cast<size_t>(indexPath.row);
  if (row >= optionSelected.size()) return;
  if (singleAnswer()) {
    // On a single-answer question a tap marks only that row; on a multiple-answer question it
    // toggles the row.
    for (size_t i = 0; i < optionSelected.size(); ++i) optionSelected[i] = i == row;
  } else {
    optionSelected[row] = !optionSelected[row];
  }
  tableView.reloadData();
}
