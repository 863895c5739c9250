// A course page left from under its own spinner. The spinner lies over the
// page's view only (the bar stays free, so back is taken); the answer that
// comes later finds the page gone. The spinner goes with the page: nothing
// is left up to drop the overlays that follow (the elect's 选课成功, the
// pen notes' 保存中... that holds the finger while a save writes, and the
// 存储空间不足 of a save on a full disk).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "platform/base/Files.h"
#include "platform/ui/StatusOverlayView.h"
#include "study/docs/PPTViewController.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/HomeOnSmallDisk.h"

namespace {

class LeftUnderSpinnerTest : public coursetest::CoursesTest {
 protected:
  struct Case {
    const char* what;
    std::string held;  // the route whose answer comes after the page is left
    std::function<CourseDetailViewController*()> open;  // up to the page's spinner
    std::string elected;  // a course elected afterwards
  };
  // The page's own load (the course record of 数字政府建设 opened from the
  // home page) and a lesson row's fetch of its package.
  std::vector<Case> cases() {
    return {
        {"the course record", "course", [this] { return pushPage("1003", 4).get(); }, "1005"},
        {"a lesson's package", "/course/1002/sco01/data.zip",
         [this] {
           auto* page = openPage("1002", 4);
           EXPECT_TRUE(page && lessonsIn(*page));
           ui().settle();
           EXPECT_TRUE(ui().tap("1.1 合法行政")) << ui().lastError();
           return page;
         },
         "1007"},
    };
  }
  bool asked(const std::string& route) {
    for (const auto& r : server().requests())
      if (r.path.find(route) != std::string::npos) return true;
    return false;
  }
  // Opens the case's page, leaves it while its answer is held, then lets
  // the answer come.
  void leaveUnderItsSpinner(const Case& c) {
    testsupport::HeldAnswer answer(server(), c.held);
    CourseDetailViewController* page = c.open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return asked(c.held); }));
    ui().settle();
    ASSERT_EQ(overlayText(), "加载中,请稍后...");
    ASSERT_EQ(ShowManager::sharedManager().hud->superview(), page->view().get()) << "a spinner over the window";
    ASSERT_TRUE(ui().back()) << ui().lastError();
    ui().settle();
    EXPECT_EQ(overlayText(), "") << "the page's spinner stayed up";
    answer.release();
    settle();
    EXPECT_EQ(overlayText(), "");
  }
  // The PDF viewer on a lesson of course 1003, as the course page presents it.
  std::shared_ptr<PPTViewController> openNotes() {
    const std::string dir = FileManager::sharedManager().QoDownloadPath() + "/course/1003/sco01";
    EXPECT_TRUE(base::files::createDirectories(dir));
    EXPECT_TRUE(base::files::copyFile(testsupport::fixturePath("pdf/lesson.pdf"), dir + "/1.pdf"));
    auto viewer = std::make_shared<PPTViewController>();
    viewer->setFilepath(dir + "/1.pdf");
    tabStack()->presentViewController(viewer, true);
    ui().settle();
    return viewer;
  }
  bool draw(double y) { return ui().stroke(ui().resolve("@pdfView"), {{20, y}, {60, y}, {100, y}, {140, y}}); }
  std::string notesCopy() { return FileManager::sharedManager().QoDownloadPath() + "/resource/1003/sco01/1.pdf"; }
};

TEST_F(LeftUnderSpinnerTest, TheElectsTextAndTheSavesSpinnerShowAfterwards) {
  openCoursePart();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    leaveUnderItsSpinner(c);
    ASSERT_TRUE(openPage(c.elected, 4));
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
    EXPECT_TRUE(answered("course!elective", "选课成功"));
    loop().runFor(ShowManager::kTextDuration);
    ASSERT_TRUE(ui().back()) << ui().lastError();
    settle();
  }

  // A save of pen notes is held by its spinner: the viewer is not left while
  // it writes, so a second viewer never saves over the same copy meanwhile.
  auto viewer = openNotes();
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  ASSERT_TRUE(draw(60)) << ui().lastError();
  ASSERT_TRUE(ui().tap("@save")) << ui().lastError();
  EXPECT_EQ(overlayText(), PPTViewController::kSavingText);
  EXPECT_FALSE(ui().tap("@goBack"));
  EXPECT_NE(ui().lastError().find("covered by overlay spinner \"保存中...\""), std::string::npos) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText().empty(); }));
  EXPECT_TRUE(base::files::isFile(notesCopy()));
  ASSERT_TRUE(ui().tap("@goBack")) << ui().lastError();
  ui().settle();
}

// The home on a small disk of its own, so that it can be filled.
class LeftUnderSpinnerOnASmallDiskTest : public testsupport::HomeOnSmallDisk<LeftUnderSpinnerTest> {};

TEST_F(LeftUnderSpinnerOnASmallDiskTest, ASaveOnAFullDiskStillSaysSo) {
  openCoursePart();
  leaveUnderItsSpinner(cases().front());
  auto viewer = openNotes();
  ASSERT_TRUE(ui().tap("@edit")) << ui().lastError();
  ASSERT_TRUE(draw(60)) << ui().lastError();
  ASSERT_TRUE(disk.fill());
  ASSERT_TRUE(ui().tap("@save")) << ui().lastError();
  EXPECT_TRUE(waitFor([&] { return overlayText() == PPTViewController::kNoSpaceText; })) << overlayText();
  EXPECT_FALSE(base::files::exists(notesCopy()));
  disk.unfill();
}

}  // namespace
