// A message meant for the screen on show is never lost to an overlay of a
// screen behind it: the electives list reloading under the course page it
// opened keeps its spinner on itself, and the page's messages show.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/util/ShowManager.h"
#include "courses/FinishedCourseViewController.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace {

class MessageOverOverlayTest : public coursetest::CoursesTest {
 protected:
  // The course page of the list's row of the course, opened from the list.
  CourseDetailViewController* openFromList(FinishedCourseViewController& list, int32_t courseID) {
    const auto at = std::find_if(list.dataArray.begin(), list.dataArray.end(),
                                 [&](const auto& c) { return c && c->courseID == courseID; });
    if (at == list.dataArray.end()) {
      ADD_FAILURE() << "no row of " << courseID << "\n" << ui().describe();
      return nullptr;
    }
    if (!ui().selectRow(list.mainTableView.get(), {0, at - list.dataArray.begin()})) {
      ADD_FAILURE() << ui().lastError();
      return nullptr;
    }
    ui().settle();
    auto* page = dynamic_cast<CourseDetailViewController*>(visible());
    if (page) settlePage(*page);
    return page;
  }
  bool listed(const FinishedCourseViewController& list, int32_t courseID) {
    return std::any_of(list.dataArray.begin(), list.dataArray.end(),
                       [&](const auto& c) { return c && c->courseID == courseID; });
  }
};

// The page's unelect makes the list behind it load the electives again;
// that load's spinner stays with the list, so 退选成功 shows on the page at
// once (it used to be dropped under the list's spinner), and the list shows
// its spinner when the member goes back to it while its answer is out.
TEST_F(MessageOverOverlayTest, AnUnelectsMessageShowsWhileTheListBehindThePageReloads) {
  openCoursePart();
  auto list = openElectives();
  auto* page = openFromList(*list, 1002);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(hub().isChoose);
  const size_t loads = server().requestsFor("user_course").size();
  testsupport::HeldAnswer reload(server(), "user_course");
  ASSERT_TRUE(ui().tap("退出学习")) << ui().lastError();
  ASSERT_TRUE(ui().answerAlert("确定"));
  // The answer makes the list ask for the electives again, and its text
  // comes a moment later.
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("user_course").size() > loads; })) << ui().describe();
  loop().runFor(0.2);
  EXPECT_TRUE(waitFor([&] { return overlayText() == "退选成功"; })) << ui().describe();
  loop().runFor(ShowManager::kTextDuration);
  ui().settle();
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << "the list's spinner is not over the page";

  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  EXPECT_TRUE(spinnerUp()) << "the list is still loading: " << ui().describe();
  reload.release();
  waitForNetwork();
  ui().settle();
  EXPECT_FALSE(spinnerUp());
  EXPECT_FALSE(listed(*list, 1002)) << ui().describe();
}

}  // namespace
