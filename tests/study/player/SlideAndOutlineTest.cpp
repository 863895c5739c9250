// The slide view and the outline of the three-screen player on their own:
// a real deck (the PDF fixture, four slides) fitted, paged by swipes that
// announce each move, moved by position; the outline built from a real
// package's sections, following positions, opening and closing by level,
// and announcing taps.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "core/package/ParseManager.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TableViewCell.h"
#include "study/player/ListView.h"
#include "study/player/PPTView.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/support/TestApp.h"

namespace {

// Every "loadInfoWithPos" and "loadPDFWithSrc" posted while it lives.
struct Posts {
  Posts() {
    for (const char* name : {"loadInfoWithPos", "loadPDFWithSrc"})
      tokens.push_back(base::NotificationCenter::defaultCenter().observe(name, [this](const base::Notification& n) {
        std::string line = n.name;
        for (const auto& [key, value] : n.userInfo) {
          line += " " + key + "=";
          if (auto* s = std::any_cast<std::string>(&value)) line += *s;
          if (auto* i = std::any_cast<int32_t>(&value)) line += std::to_string(*i);
        }
        lines.push_back(line);
      }));
  }
  std::vector<std::string> lines;
  std::vector<base::NotificationCenter::Token> tokens;
};

class SlideViewTest : public testsupport::TestAppTest {
 protected:
  void swipe(PPTView& view, unsigned direction) {
    ui::SwipeGestureRecognizer r;
    r.direction = direction;
    view.oneFingerSwipe(r);
  }
  std::vector<std::shared_ptr<PageXML>> pages(const std::vector<int32_t>& starts) {
    std::vector<std::shared_ptr<PageXML>> out;
    for (size_t i = 0; i < starts.size(); ++i) {
      auto p = std::make_shared<PageXML>();
      p->ID = static_cast<int32_t>(i + 1);
      p->pos = starts[i];
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(SlideViewTest, ADeckIsFittedAndCentredAndSwipesAnnounceEachMove) {
  auto parent = std::make_shared<ui::View>(ui::Rect{0, 0, 480, 210});
  auto view = std::make_shared<PPTView>(ui::Rect{0, 0, 480, 210});
  parent->addSubview(view);
  view->initPDF(pdftest::lessonPdf());
  EXPECT_EQ(view->pageNumber, 1);
  EXPECT_EQ(view->pageCount, 4);
  // 400 x 300 in a wider frame: the height decides.
  EXPECT_DOUBLE_EQ(view->pdfScale, 0.7);
  EXPECT_EQ(view->frame(), (ui::Rect{100, 0, 280, 210}));
  view->layoutIfNeeded();
  EXPECT_EQ(view->pdfView->frame(), (ui::Rect{0, 0, 280, 210}));
  EXPECT_FALSE(view->pdfView->isCanDraw);

  Posts posts;
  swipe(*view, ui::SwipeRight);
  EXPECT_EQ(view->pageNumber, 1);
  EXPECT_TRUE(posts.lines.empty()) << "a swipe back on the first slide";
  swipe(*view, ui::SwipeLeft);
  EXPECT_EQ(view->pageNumber, 2);
  EXPECT_EQ(ui::Animator::shared().transitions().back().transition, ui::ViewTransition::CurlUp);
  for (int i = 0; i < 3; ++i) swipe(*view, ui::SwipeLeft);
  EXPECT_EQ(view->pageNumber, 4);
  swipe(*view, ui::SwipeRight);
  EXPECT_EQ(ui::Animator::shared().transitions().back().transition, ui::ViewTransition::CurlDown);
  view->setViewPageWithNotification(2);  // already shown: still announced
  view->setViewPageWithNotification(7);  // beyond the deck: ignored
  EXPECT_EQ(posts.lines, (std::vector<std::string>{"loadInfoWithPos NAME=PPT PAGEID=2", "loadInfoWithPos NAME=PPT PAGEID=3",
                                                   "loadInfoWithPos NAME=PPT PAGEID=4", "loadInfoWithPos NAME=PPT PAGEID=3",
                                                   "loadInfoWithPos NAME=PPT PAGEID=3"}));
  view->pdfView->setNeedsDisplay();
  EXPECT_EQ(view->pdfView->lastDrawing()->lastPage()->pageNumber, 3);
}

TEST_F(SlideViewTest, APositionShowsTheSlideOfTheLastStartReached) {
  auto view = std::make_shared<PPTView>(ui::Rect{0, 0, 480, 210});
  view->initPDF(pdftest::lessonPdf());
  struct Case {
    std::vector<int32_t> starts;
    int32_t pos;
    int32_t slide;
  };
  const Case cases[] = {
      {{0, 10, 20, 30}, 15, 2},
      {{0, 10, 10, 30}, 10, 3},    // the same start twice: the later slide
      {{5, 10, 20, 30}, 2, 3},     // before the first start: unchanged
      {{0, 30, 10, 20}, 12, 3},    // not in order: the last listed entry reached
      {{0, 10, 20, 30, 40}, 45, 3},  // an entry beyond the deck: ignored
  };
  for (const auto& c : cases) {
    view->setViewPage(3);
    Posts posts;
    view->setViewPagePos(c.pos, pages(c.starts));
    EXPECT_EQ(view->pageNumber, c.slide) << c.pos;
    EXPECT_TRUE(posts.lines.empty());
  }
}

TEST_F(SlideViewTest, ADeckThatDoesNotReadHasNoSlidesAndAnnouncesNothing) {
  testsupport::TempDir dir;
  const std::string junk = dir.path() + "/slides.pdf";
  ASSERT_TRUE(base::files::writeFileAtomically(junk, "no deck\n"));
  auto view = std::make_shared<PPTView>(ui::Rect{0, 0, 480, 210});
  view->initPDF(junk);
  Posts posts;
  swipe(*view, ui::SwipeRight);
  swipe(*view, ui::SwipeLeft);
  view->setViewPageWithNotification(0);
  EXPECT_EQ(view->pageNumber, 0);
  EXPECT_EQ(view->pageCount, 0);
  EXPECT_TRUE(posts.lines.empty());
  EXPECT_EQ(view->frame(), (ui::Rect{0, 0, 480, 210}));
}

// --- the outline ------------------------------------------------------------------

class OutlineTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    // 导入 0 | 基本原则 15 > 职权法定 15, 程序正当 30 | 案例 45 | 小结 60
    const std::string xml = R"(<data><menu>
      <section title="导入" pos="00:00:00"/>
      <section title="基本原则" pos="00:00:15">
        <section title="职权法定" pos="00:00:15"/>
        <section title="程序正当" pos="00:00:30"/>
      </section>
      <section title="案例" pos="00:00:45"/>
      <section title="小结" pos="00:01:00"/>
    </menu></data>)";
    data = ParseManager::sharedManager().loadDataXML(xml);
    outline = std::make_shared<ListView>(ui::Rect{0, 0, 210, 2000});
    outline->initWithListView(data.SECTION, "pos");
    outline->layoutIfNeeded();
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& n : outline->listData) out.push_back(n->title);
    return out;
  }
  std::string highlighted() const { return outline->listData.at(static_cast<size_t>(outline->cellIndex))->title; }
  int64_t rowOf(const std::string& title) const {
    for (size_t i = 0; i < outline->listData.size(); ++i)
      if (outline->listData[i]->title == title) return static_cast<int64_t>(i);
    return -1;
  }
  void tap(const std::string& title) { ASSERT_TRUE(outline->userSelectRow({0, rowOf(title)})) << title; }
  ParseManager::DataXML data;
  std::shared_ptr<ListView> outline;
};

TEST_F(OutlineTest, EverySectionStartsOpenAndAPositionHighlightsTheLastSectionReached) {
  EXPECT_EQ(rows(), (std::vector<std::string>{"导入", "基本原则", "职权法定", "程序正当", "案例", "小结"}));
  EXPECT_EQ(highlighted(), "导入");
  const std::pair<int32_t, const char*> cases[] = {
      {-5, "导入"}, {0, "导入"}, {14, "导入"},
      {15, "职权法定"},  // a parent and its first subsection start together: the subsection
      {29, "职权法定"}, {30, "程序正当"}, {59, "案例"}, {600, "小结"},
  };
  Posts posts;
  for (const auto& [pos, title] : cases) {
    outline->setPos(pos);
    EXPECT_EQ(highlighted(), title) << pos;
  }
  EXPECT_TRUE(posts.lines.empty());
  // The description marks the row playing, and only that one.
  outline->layoutIfNeeded();
  for (const char* title : {"导入", "小结"}) {
    ui::TableViewCell* cell = outline->cellForRow({0, rowOf(title)});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->contentView().accessibilityValue, std::string(title) == "小结" ? "playing" : "") << title;
    EXPECT_EQ(cell->textLabel()->textColor, std::string(title) == "小结" ? ListView::kHighlightColor : ui::Color::whiteColor());
  }
}

TEST_F(OutlineTest, TapsAnnounceOtherSectionsAndOpenOrCloseByLevel) {
  Posts posts;
  tap("导入");  // the highlighted row: nothing announced, nothing to open
  EXPECT_TRUE(posts.lines.empty());
  tap("案例");
  EXPECT_EQ(posts.lines, (std::vector<std::string>{"loadInfoWithPos NAME=LIST POS=45"}));
  EXPECT_EQ(highlighted(), "案例");

  // Another section with subsections: announced, highlighted and closed.
  tap("基本原则");
  EXPECT_EQ(posts.lines.back(), "loadInfoWithPos NAME=LIST POS=15");
  EXPECT_EQ(highlighted(), "基本原则");
  EXPECT_EQ(rows(), (std::vector<std::string>{"导入", "基本原则", "案例", "小结"}));
  EXPECT_TRUE(outline->isOpen(1)) << "closed reads as YES";
  auto state = [this](const char* title) {
    outline->layoutIfNeeded();
    ui::TableViewCell* cell = outline->cellForRow({0, rowOf(title)});
    return cell ? cell->contentView().accessibilityValue : std::string("(no row)");
  };
  EXPECT_EQ(state("基本原则"), "playing, closed") << "the description tells a closed section";
  // Tapped again (now highlighted): it opens, and nothing is announced.
  const size_t announced = posts.lines.size();
  tap("基本原则");
  EXPECT_EQ(posts.lines.size(), announced);
  EXPECT_EQ(rows().size(), 6u);
  EXPECT_EQ(state("基本原则"), "playing, open");
  EXPECT_EQ(state("案例"), "");
  tap("基本原则");
  EXPECT_EQ(rows().size(), 4u);

  // A position inside the closed section opens it and highlights the subsection.
  outline->setPos(31);
  EXPECT_EQ(rows().size(), 6u);
  EXPECT_EQ(highlighted(), "程序正当");
  // A position never closes a section.
  outline->setPos(50);
  EXPECT_EQ(rows().size(), 6u);
}

TEST_F(OutlineTest, APageListAnnouncesItsFilesAndIgnoresPositions) {
  auto intro = std::make_shared<CourseXML>(), goals = std::make_shared<CourseXML>();
  intro->title = "课程简介";
  intro->src = "intro.html";
  goals->title = "学习目标";
  goals->src = "goals.html";
  outline->initWithListView(std::vector<std::shared_ptr<CourseXML>>{intro, goals}, "src");
  EXPECT_EQ(rows(), (std::vector<std::string>{"课程简介", "学习目标"}));
  Posts posts;
  outline->setPos(100);
  EXPECT_EQ(highlighted(), "课程简介");
  tap("学习目标");
  EXPECT_EQ(posts.lines, (std::vector<std::string>{"loadPDFWithSrc SRC=goals.html"}));
  EXPECT_EQ(highlighted(), "学习目标");
}

TEST_F(OutlineTest, RowsAreTwoLinesHigherThanTheirTitle) {
  // One line of 16-point text is 19 points high; the widths per level are
  // 272 and 262 points.
  EXPECT_EQ(outline->heightForRowAtIndexPath(*outline, {0, 0}), 19 * 2 + 10);
  auto& first = *outline->listData[0];
  first.title = std::string(18 * 3, 'x');  // 18 x 3 ASCII characters of 8 points: 432 points
  EXPECT_EQ(outline->heightForRowAtIndexPath(*outline, {0, 0}), 19 * 3 + 10);
  first.title = "";
  EXPECT_EQ(outline->heightForRowAtIndexPath(*outline, {0, 0}), 10);
}

}  // namespace
