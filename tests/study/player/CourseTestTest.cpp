// The course test against questions read from a real data file: which
// questions a test asks and in what order (with a fixed random source),
// radio and check marks, judging a submitted answer, the end of a
// pre-study test (knowledge points) and of an in-play test ("showExam").

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/package/ParseManager.h"
#include "core/util/ShowManager.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/TableViewCell.h"
#include "study/player/CourseTestViewController.h"
#include "tests/support/TestApp.h"

namespace {

// Five questions at 120 s (Q1..Q5; Q2 has answer "AC", the others one
// letter), two pre-study questions (P1, P2), one at 300 s.
std::string dataXml(const std::string& exam) {
  std::string q;
  for (int i = 1; i <= 5; ++i)
    q += "<question title=\"Q" + std::to_string(i) + "\" answer=\"" + (i == 2 ? "ac" : "B") + "\" point=\"point Q" +
         std::to_string(i) + "\" pos=\"00:02:00\" pre=\"0\"><option title=\"a" + std::to_string(i) +
         "\"/><option title=\"b" + std::to_string(i) + "\"/><option title=\"c" + std::to_string(i) + "\"/></question>";
  q += R"(<question title="P1" answer="A" point="point P1" pos="00:05:00"><option title="yes"/><option title="no"/></question>)";
  q += R"(<question title="P2" answer="B" point="point P2" pos="00:05:00"><option title="yes"/><option title="no"/></question>)";
  return "<data><exam " + exam + ">" + q + "</exam></data>";
}

class CourseTestTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    test = std::make_shared<CourseTestViewController>();
    test->loadViewIfNeeded();
    // A fixed random source: the numbers given, then 0.
    test->random = [this] {
      if (numbers.empty()) return 0u;
      uint32_t n = numbers.front();
      numbers.pop_front();
      return n;
    };
    token = base::NotificationCenter::defaultCenter().observe("showExam", [this](const base::Notification& n) {
      ++examsEnded;
      EXPECT_EQ(n.sender, test.get());
    });
  }
  void load(const std::string& exam) { data = ParseManager::sharedManager().loadDataXML(dataXml(exam)); }
  bool start(bool pre, int32_t pos) {
    bool started = test->loadExam(data, pre, pos);
    app().loop().runFor(0.2);
    return started;
  }
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const auto& q : test->questionList) out.push_back(q->title);
    return out;
  }
  std::vector<std::string> shownOptions() const {
    std::vector<std::string> out;
    for (const auto& o : test->optionList) out.push_back(o->title);
    return out;
  }
  void choose(int64_t row) { test->optionTableView->userSelectRow({0, row}); }
  std::string image(int64_t row) {
    test->optionTableView->layoutIfNeeded();
    auto* cell = test->optionTableView->cellForRow({0, row});
    return cell && cell->imageView()->image() ? cell->imageView()->image()->label() : "";
  }
  void press() { test->loadNextTestInfo(test->next.get()); }
  std::string overlayText() {
    auto hud = ShowManager::sharedManager().hud;
    return hud ? hud->labelText : "";
  }

  std::shared_ptr<CourseTestViewController> test;
  ParseManager::DataXML data;
  std::deque<uint32_t> numbers;
  int examsEnded = 0;
  base::NotificationCenter::Token token;
};

TEST_F(CourseTestTest, AnInPlayTestAsksTheFirstQuestionsOfItsPositionAndEndsWithShowExam) {
  load(R"(exam_number="3" title_disorder="false")");
  ASSERT_TRUE(start(false, 120));
  EXPECT_EQ(asked(), (std::vector<std::string>{"Q1", "Q2", "Q3"}));
  EXPECT_TRUE(test->goBackButton->isHidden());
  EXPECT_EQ(test->testTitle->text(), "Q1");
  EXPECT_EQ(test->testNOLabel->text(), "1");
  EXPECT_EQ(shownOptions(), (std::vector<std::string>{"a1", "b1", "c1"}));
  EXPECT_FALSE(test->loadExam(data, false, 120)) << "the test under way started again";
  EXPECT_EQ(test->testNO, 1) << "a refused start reset the test";

  for (int question = 1; question <= 3; ++question) {
    choose(1);
    press();
    EXPECT_EQ(test->next->tag, 1);
    EXPECT_FALSE(test->answer->isHidden());
    EXPECT_EQ(test->next->currentTitle(), question == 3 ? "完成" : "下一题") << question;
    EXPECT_EQ(examsEnded, 0);
    press();
    EXPECT_TRUE(test->answer->isHidden());
  }
  EXPECT_EQ(examsEnded, 1);
  EXPECT_EQ(test->testTitle->text(), "Q3") << "the last question stays on screen";
  ASSERT_EQ(test->wrongList.size(), 1u) << "B alone answers Q2 wrongly";
  EXPECT_EQ(test->wrongList[0]->title, "Q2");
}

TEST_F(CourseTestTest, QuestionsAndOptionsAreDrawnWithTheRandomSourceOnlyWhenAsked) {
  load(R"(exam_number="3" title_disorder="true" option_disorder="true")");
  // Candidates Q1..Q5: 7 % 5 = 2 -> Q3; then of Q1 Q2 Q4 Q5: 5 % 4 = 1 -> Q2;
  // then of Q1 Q4 Q5: 0 -> Q1. Q3's options: 1 % 3 -> b3, then 1 % 2 -> c3, then a3.
  numbers = {7, 5, 0, 1, 1};
  ASSERT_TRUE(start(false, 120));
  EXPECT_EQ(asked(), (std::vector<std::string>{"Q3", "Q2", "Q1"}));
  EXPECT_EQ(shownOptions(), (std::vector<std::string>{"b3", "c3", "a3"}));
  // The right letters follow the order shown: b3 is shown first.
  choose(0);
  press();
  EXPECT_EQ(test->answer->text(), "正确答案：A");
  EXPECT_TRUE(test->wrongList.empty());
}

TEST_F(CourseTestTest, RadioMarksForOneAnswerCheckMarksForSeveral) {
  load(R"(exam_number="0")");
  ASSERT_TRUE(start(false, 120));
  EXPECT_EQ(image(0), "radio");
  choose(0);
  choose(1);
  choose(1);  // the chosen row stays chosen
  EXPECT_EQ(test->optionSelected, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(image(1), "radioed");
  EXPECT_EQ(image(0), "radio");
  press();
  EXPECT_EQ(test->answer->text(), "正确答案：B");
  EXPECT_TRUE(test->wrongList.empty());
  choose(2);  // after a submit: nothing changes
  EXPECT_EQ(test->optionSelected, (std::vector<bool>{false, true, false}));
  press();

  // Q2: "AC".
  EXPECT_EQ(image(0), "check");
  choose(0);
  choose(1);
  choose(2);
  choose(1);  // a second tap takes the mark away
  EXPECT_EQ(image(2), "checked");
  EXPECT_EQ(image(1), "check");
  press();
  EXPECT_EQ(test->answer->text(), "正确答案：AC");
  EXPECT_TRUE(test->wrongList.empty());
  press();

  // Q3, answered A, B and C: wrong.
  press();
  EXPECT_EQ(overlayText(), "请选择正确答案！") << "a submit without a choice";
  EXPECT_EQ(test->next->tag, 0);
  choose(0);
  press();
  EXPECT_EQ(test->wrongList.size(), 1u);
}

TEST_F(CourseTestTest, APreStudyTestEndsWithTheKnowledgePointsOfItsWrongAnswers) {
  load(R"(exam_prenumber="0" exam_number="1")");
  ASSERT_TRUE(start(true, 0));
  EXPECT_EQ(asked(), (std::vector<std::string>{"P1", "P2"})) << "every pre-study question";
  EXPECT_FALSE(test->goBackButton->isHidden());
  choose(1);  // P1 wrong
  press();
  press();
  choose(1);  // P2 right
  press();
  press();
  EXPECT_TRUE(test->isShowPoint);
  EXPECT_TRUE(test->next->isHidden());
  EXPECT_EQ(test->testTitle->text(), "在学习过程中，您应该重点掌握以下知识点");
  ASSERT_EQ(test->optionTableView->numberOfRowsInSection(0), 1);
  EXPECT_EQ(image(0), "cell");
  EXPECT_EQ(examsEnded, 0);

  // Asked again (another position) and all answered right.
  ASSERT_TRUE(start(true, 1));
  choose(0);
  press();
  press();
  choose(1);
  press();
  press();
  EXPECT_EQ(test->testTitle->text(), "测试完毕，您对本课程的所有知识点均已掌握。");
  EXPECT_EQ(test->optionTableView->numberOfRowsInSection(0), 0);
}

TEST_F(CourseTestTest, NoQuestionForThePositionStartsNothing) {
  load(R"(exam_number="2")");
  EXPECT_FALSE(start(false, 50));
  EXPECT_TRUE(test->questionList.empty());
  EXPECT_EQ(test->testTitle->text(), "");
  // A count larger than the candidates asks each once.
  load(R"(exam_number="9")");
  ASSERT_TRUE(start(false, 300));
  EXPECT_EQ(asked(), (std::vector<std::string>{"P1", "P2"}));
}

}  // namespace
