// The comment list of the course page with its paging and the own-rating
// row, and the rating sheet that sends a score and a comment.
#include <algorithm>
#include <set>

#include "core/model/Comment.h"
#include "courses/EvaluationSubmitViewController.h"
#include "courses/EvaluationViewController.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"
#include "shell/views/PwStarRatingView.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace coursetest {
namespace {

class EvaluationTest : public CoursesTest {
 protected:
  // Opens course 1001 on its comment page.
  CourseDetailViewController* openComments(int32_t pushType) {
    auto* page = openPage("1001", pushType);
    if (!page) return nullptr;
    EXPECT_TRUE(ui().tap(ui::Bundle::main().localizedString("Evaluate"))) << ui().lastError();
    ui().settle();
    list = page->evaluationViewController.get();
    EXPECT_TRUE(waitFor([&] { return !server().requestsFor("comment!list").empty(); }));
    waitForNetwork();
    return page;
  }
  std::vector<int64_t> listedIDs() {
    std::vector<int64_t> ids;
    for (const auto& c : list->dataArray) ids.push_back(c->ID);
    return ids;
  }
  // Pulls the list up; with `expected`, waits until it lists that many.
  bool pullUp(size_t expected = 0) {
    server().clearRequests();
    bool ok = ui().loadMore(list->tableView.get());
    if (expected) ok = ok && waitFor([&] { return list->dataArray.size() == expected; });
    waitForNetwork();
    ui().settle();
    return ok;
  }
  EvaluationViewController* list = nullptr;
};

TEST_F(EvaluationTest, CommentsComePageAfterPageWithoutRepeats) {
  openCoursePart();
  ASSERT_NE(openComments(2), nullptr);
  auto first = server().requestsFor("comment!list");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].param("comment_id"), "") << "the first request sends an empty paging key";
  EXPECT_EQ(first[0].param("user_id"), shelltest::kUserID);
  ASSERT_TRUE(waitFor([&] { return list->dataArray.size() == 10u; }));
  EXPECT_EQ(list->tableView->numberOfRowsInSection(0), 11);
  // The user's own comment is the commented own-rating row.
  EXPECT_TRUE(list->isComment);
  ASSERT_TRUE(list->comment);
  EXPECT_EQ(list->comment->comment, "实用。");
  EXPECT_EQ(list->tableView->rectForRow({0, 0}).height(), EvaluationViewController::kCommentedRowHeight);

  ASSERT_TRUE(pullUp(20)) << ui().lastError();
  auto next = server().requestsFor("comment!list");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].param("comment_id"), "9108") << "the last listed comment";
  EXPECT_EQ(list->dataArray.size(), 20u);
  ASSERT_TRUE(pullUp(26));
  ASSERT_TRUE(pullUp());
  EXPECT_EQ(list->dataArray.size(), 26u) << "nothing after the last";

  // A server that answers a page already listed adds nothing twice; an id
  // past 2^32 whose lower half is 9001's is another comment.
  server().handle("comment!list", [](const sample::RecordedRequest&) {
    return sample::jsonResponse(
        R"({"status":1,"comment":[{"id":9001,"realname":"李娜","comment":"讲得很清楚。","score":5},)"
        R"({"id":4294976297,"realname":"远方","comment":"大号。","score":4},)"
        R"({"id":9555,"realname":"新人","comment":"新的。","score":3}],"mycomment":{}})");
  });
  ASSERT_TRUE(pullUp(28));
  auto ids = listedIDs();
  EXPECT_EQ(ids.size(), 28u);
  EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(ids[26], 4294976297);
  EXPECT_EQ(ids.back(), 9555);

  // Without a network a pull sends nothing; a failed request appends
  // nothing (the answer stored before is a page already shown).
  offline();
  ASSERT_TRUE(pullUp());
  EXPECT_TRUE(server().requestsFor("comment!list").empty());
  wifi();
  server().setControl("comment!list", {.status = 500});
  ASSERT_TRUE(pullUp());
  EXPECT_EQ(list->dataArray.size(), 28u);
}

TEST_F(EvaluationTest, RowHeightsFollowTheComment) {
  openCoursePart();
  ASSERT_NE(openComments(2), nullptr);
  auto shortOne = std::make_shared<Comment>();
  shortOne->comment = "好";
  auto longOne = std::make_shared<Comment>();
  longOne->comment = std::string(60, 'x') + "这是很长的评论" + std::string(60, 'y');
  list->dataArray = {shortOne, longOne};
  list->tableView->reloadData();
  EXPECT_EQ(list->tableView->rectForRow({0, 1}).height(), 70);
  const double measured =
      ui::TextMetrics::boundingSize(longOne->comment, ui::Font::system(13), 240, 1000).height;
  ASSERT_GT(measured, 20);
  EXPECT_EQ(list->tableView->rectForRow({0, 2}).height(), measured + 50);
}

TEST_F(EvaluationTest, ARatingIsSentAndTheOwnRowTurnsCommented) {
  openCoursePart("lina");
  auto* page = openComments(2);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(list->isComment);
  EXPECT_EQ(list->tableView->rectForRow({0, 0}).height(), EvaluationViewController::kRatingRowHeight);
  auto* rating = dynamic_cast<PwStarRatingView*>(ui().resolve("@rating"));
  ASSERT_NE(rating, nullptr);
  ASSERT_TRUE(ui().tap(rating->viewWithTag(3))) << ui().lastError();
  EXPECT_EQ(rating->stars, 0) << "the row falls back to no stars";

  auto& sheet = *page->evaluationSubmitViewController;
  EXPECT_FALSE(page->maskView->isHidden());
  loop().runFor(CourseDetailViewController::kSheetDuration);
  EXPECT_EQ(sheet.view()->center(), page->view()->center());
  EXPECT_EQ(sheet.count, 3);
  EXPECT_EQ(sheet.starTitle->text(), ui::Bundle::main().localizedString("Star3"));
  EXPECT_EQ(sheet.textView->text(), "");

  ASSERT_TRUE(ui().type(sheet.textView.get(), "条理清楚")) << ui().lastError();
  // Editing lifts the sheet wholly above the keyboard.
  loop().runFor(EvaluationSubmitViewController::kRiseDuration);
  EXPECT_LE(sheet.view()->frame().maxY(), ui::Keyboard::shared().frame().minY());
  ASSERT_TRUE(ui().tap("提交")) << ui().lastError();
  ASSERT_TRUE(answered("comment!send", EvaluationSubmitViewController::kSentText));
  auto sent = server().requestsFor("comment!send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param("user_id"), "10002");
  EXPECT_EQ(sent[0].param("course_id"), "1001");
  EXPECT_EQ(sent[0].param("comment"), "条理清楚");
  EXPECT_EQ(sent[0].param("score"), "3");
  loop().runFor(CourseDetailViewController::kSheetDuration);
  EXPECT_TRUE(page->maskView->isHidden());
  EXPECT_GE(sheet.view()->frame().minY(), page->view()->bounds().height()) << "closed below the screen";
  EXPECT_TRUE(sheet.view()->isHidden());

  // 2.0 s later the list asks again and the own row shows the new rating.
  server().clearRequests();
  loop().runFor(EvaluationViewController::kReloadDelay);
  ASSERT_TRUE(waitFor([&] { return list->isComment; }));
  EXPECT_EQ(server().requestsFor("comment!list").size(), 1u);
  ASSERT_TRUE(list->comment);
  EXPECT_EQ(list->comment->score, 3);
  ui().settle();
  auto* cell = list->tableView->cellForRow({0, 0});
  ASSERT_NE(cell, nullptr);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cell->contentView().viewWithTagAs<ui::ImageView>(10 + i)->image()->name,
              i < 3 ? "large_star_full" : "large_star_empty");

  // Its edit button opens the sheet with the rating and its text.
  ASSERT_TRUE(ui().tap("@editClick")) << ui().lastError();
  EXPECT_EQ(sheet.count, 3);
  EXPECT_EQ(sheet.textView->text(), "条理清楚");
}

TEST_F(EvaluationTest, ARefusedRatingKeepsTheSheetOpen) {
  openCoursePart("lina");
  auto* page = openComments(2);
  ASSERT_NE(page, nullptr);
  auto& sheet = *page->evaluationSubmitViewController;
  server().handle("comment!send", [](const sample::RecordedRequest&) { return sample::textResponse("0"); });
  page->doEvaluation(4, std::string("一般"));
  loop().runFor(CourseDetailViewController::kSheetDuration);
  ASSERT_TRUE(ui().tap("提交"));
  ASSERT_TRUE(answered("comment!send", EvaluationSubmitViewController::kFailedText));
  EXPECT_EQ(sheet.view()->center(), page->view()->center());
  EXPECT_FALSE(page->maskView->isHidden());

  // An error page that happens to read "1" is no success either.
  loop().runFor(2.0);
  server().handle("comment!send", [](const sample::RecordedRequest&) { return sample::textResponse("1", 500); });
  ASSERT_TRUE(ui().tap("提交"));
  ASSERT_TRUE(answered("comment!send", EvaluationSubmitViewController::kFailedText));
  EXPECT_FALSE(page->maskView->isHidden());

  // The dimmed area closes the sheet without sending anything.
  loop().runFor(2.0);
  server().clearRequests();
  ASSERT_TRUE(ui().tapAt({20, 30})) << ui().lastError();
  loop().runFor(CourseDetailViewController::kSheetDuration);
  EXPECT_TRUE(page->maskView->isHidden());
  EXPECT_TRUE(server().requestsFor("comment!send").empty());
}

// The sheet shows no spinner: while a rating's answer is out, a second tap
// on 提交 sends nothing and says so.
TEST_F(EvaluationTest, WhileARatingsAnswerIsOutASecondTapSendsNothing) {
  openCoursePart("lina");
  auto* page = openComments(2);
  ASSERT_NE(page, nullptr);
  page->doEvaluation(4, std::string("一般"));
  loop().runFor(CourseDetailViewController::kSheetDuration);
  {
    testsupport::HeldAnswer held(server(), "comment!send");
    ASSERT_TRUE(ui().tap("提交")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("comment!send").size() == 1; }));
    EXPECT_FALSE(ui().tap("提交"));
    EXPECT_NE(ui().lastError().find("not sent: a rating of this course"), std::string::npos) << ui().lastError();
  }
  ASSERT_TRUE(answered("comment!send", EvaluationSubmitViewController::kSentText));
  EXPECT_EQ(server().requestsFor("comment!send").size(), 1u);
}

// A rating whose answer was lost is looked for in the member's comment
// before the member is told: in, it is rated (the sheet closes). Not seen
// by any look, or with nothing read back, the outcome is unknown (the sheet
// stays), and the next submit looks first: the rating asked for then is in
// only when the server holds that very one; otherwise (the earlier one, or
// none) it is sent. So none goes out twice, and a changed mind is never
// dropped.
TEST_F(EvaluationTest, ARatingWhoseAnswerWasLostIsReadBackAndNeverSentTwice) {
  openCoursePart("lina");
  auto* page = openComments(2);
  ASSERT_NE(page, nullptr);
  auto& sheet = *page->evaluationSubmitViewController;
  auto rate = [&](int32_t stars, const std::string& text) {
    page->doEvaluation(stars, text);
    loop().runFor(CourseDetailViewController::kSheetDuration);
    ASSERT_TRUE(ui().tap("提交")) << ui().lastError();
  };
  auto sheetOpen = [&] { return !page->maskView->isHidden(); };
  auto sends = [&] { return server().requestsFor("comment!send").size(); };
  auto held = [&] {
    const auto& sent = server().requestsFor("comment!send");
    return sent.empty() ? std::string() : sent.back().param("score") + " " + sent.back().param("comment");
  };

  server().setControl("comment!send", {.cut = true});
  rate(2, "太快了");
  ASSERT_TRUE(toldAfterReadingBack(EvaluationSubmitViewController::kUnknownText));
  EXPECT_TRUE(sheetOpen()) << "not known to be rated: the sheet stays";
  loop().runFor(2.0);

  // The same rating again: not there, so it goes now.
  server().setControl("comment!send", {.actThenCut = true});
  ASSERT_TRUE(ui().tap("提交")) << ui().lastError();
  ASSERT_TRUE(toldAfterReadingBack(EvaluationSubmitViewController::kSentText));
  EXPECT_EQ(sends(), 2u);
  loop().runFor(CourseDetailViewController::kSheetDuration);
  EXPECT_FALSE(sheetOpen()) << "rated: the sheet closes";
  loop().runFor(2.0);
  waitForNetwork();

  // The answer lost and the comments not to be read: unknown. The next tap
  // finds that rating in and sends nothing.
  server().setControl("comment!send", {.actThenCut = true});
  server().setControl("comment!list", {.status = 500});
  rate(5, "讲得好");
  ASSERT_TRUE(toldAfterReadingBack(EvaluationSubmitViewController::kUnknownText));
  EXPECT_EQ(sends(), 3u);
  EXPECT_TRUE(sheetOpen());
  server().clearControls();
  loop().runFor(2.0);
  ASSERT_TRUE(ui().tap("提交")) << ui().lastError();
  ASSERT_TRUE(toldAfterReadingBack(EvaluationSubmitViewController::kSentText));
  EXPECT_EQ(sends(), 3u) << "looked up, not sent again";
  loop().runFor(CourseDetailViewController::kSheetDuration);
  EXPECT_FALSE(sheetOpen());
  EXPECT_EQ(sheet.count, 5);

  // Unknown again, then the member changes their mind: the server holds the
  // earlier rating, not this one, so this one is sent.
  loop().runFor(2.0);
  server().setControl("comment!send", {.actThenCut = true});
  server().setControl("comment!list", {.status = 500});
  rate(4, "很实用");
  ASSERT_TRUE(toldAfterReadingBack(EvaluationSubmitViewController::kUnknownText));
  EXPECT_EQ(sends(), 4u);
  server().clearControls();
  loop().runFor(2.0);
  rate(2, "改变主意了");
  ASSERT_TRUE(toldAfterReadingBack(EvaluationSubmitViewController::kSentText));
  EXPECT_EQ(sends(), 5u) << "the changed rating is sent";
  EXPECT_EQ(held(), "2 改变主意了");

  // Once known, a rating goes out as usual.
  loop().runFor(2.0);
  rate(3, "还行");
  ASSERT_TRUE(answered("comment!send", EvaluationSubmitViewController::kSentText));
  EXPECT_EQ(sends(), 6u);
}

TEST_F(EvaluationTest, ANotElectedCourseCannotBeRated) {
  openCoursePart("lina");
  auto* page = openComments(1);
  ASSERT_NE(page, nullptr);
  auto* rating = dynamic_cast<PwStarRatingView*>(ui().resolve("@rating"));
  ASSERT_NE(rating, nullptr);
  ASSERT_TRUE(ui().tap(rating->viewWithTag(2)));
  EXPECT_EQ(overlayText(), CourseDetailViewController::kNotElectedText);
  EXPECT_TRUE(page->maskView->isHidden());
}

}  // namespace
}  // namespace coursetest
