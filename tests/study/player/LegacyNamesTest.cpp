// A lesson package zipped on a Chinese Windows: its pages' file names in
// GBK without the UTF-8 mark, its outline naming them in UTF-8 (the demo
// lesson of course 1002, repacked so). Downloaded by the engine and fetched
// by the course page before a streamed lesson opens, it unpacks under
// UTF-8 names, and the outline's page shows in the three-screen player.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "study/player/ThreeScreenPlayViewController.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace {

// Repacks the demo lesson's package with its two pages renamed to Chinese
// names written in GBK, unmarked, as such a zip tool writes them.
constexpr const char* kRepack = R"(
import sys, zipfile
source, target = sys.argv[1], sys.argv[2]
renamed = {"intro.html": "课程简介.html", "goals.html": "学习目标.html"}

class Unmarked(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits & ~0x800

with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as new:
    for entry in old.infolist():
        data = old.read(entry)
        for before, after in renamed.items():
            data = data.replace(before.encode(), after.encode("utf-8"))
        info = Unmarked(renamed.get(entry.filename, entry.filename), date_time=entry.date_time)
        info.compress_type = zipfile.ZIP_DEFLATED
        new.writestr(info, data)
)";

class LegacyNamesTest : public downloadtest::DownloadTest {
 protected:
  static void SetUpTestSuite() {
    data_ = new testsupport::TempDir();
    std::filesystem::copy(testsupport::sourceDir() + "/tools/sample-server/data", data_->path() + "/data",
                          std::filesystem::copy_options::recursive);
    const std::string package = data_->path() + "/data/course/1002/sco01/data.zip";
    const std::string script = data_->path() + "/repack.py";
    ASSERT_TRUE(base::files::writeFileAtomically(script, kRepack));
    int status = -1;
    testsupport::runCommand("python3 '" + script + "' '" + package + "' '" + package + ".gbk' && mv '" + package +
                                ".gbk' '" + package + "'",
                            &status);
    ASSERT_EQ(status, 0);
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  testsupport::TestApp::Options appOptions() override { return {.serverData = data_->path() + "/data"}; }

  std::string dataFolder() { return userFile("course/1002/sco01/data"); }

  // The lesson opened in the three-screen player, its outline's first page
  // (课程介绍: 课程简介) chosen: the lines that page shows.
  std::vector<std::string> firstPageShown(bool local) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    auto course = std::make_shared<Course>(downloadtest::courseOf(downloadtest::kThreeScreen));
    hub().currentCourse = course;
    hub().mediaID = "1002_sco01";
    auto lesson = std::make_shared<ImsmanifestXML>();
    lesson->identifierref = "sco01";
    lesson->title = "1.1 合法行政";
    lesson->resource = "sco01/1.mp3";
    auto player = std::make_shared<ThreeScreenPlayViewController>();
    window->rootViewController()->presentViewController(player, true, [player, lesson, local] {
      player->setCourseID("1002");
      player->loadCourseWithCourse(lesson, local);
    });
    app().loop().runFor(ui::kTransitionDuration + ThreeScreenPlayViewController::kStartDelay + 0.05);
    ui::Button* intro = nullptr;
    for (const auto& v : player->menuView->subviews())
      if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == "课程介绍") intro = b;
    if (!intro) return {"(no menu entry 课程介绍)"};
    player->menuClick(intro->tag);
    app().loop().runFor(ThreeScreenPlayViewController::kStartDelay + 0.05);
    app().loop().runUntil([&] { return !player->webView->lines().empty(); }, testsupport::kRestLimit);
    std::vector<std::string> lines = player->webView->lines();
    if (lines.empty()) lines.push_back("(no page: " + (player->webView->request() ? player->webView->request()->url : "none") + ")");
    player->goBack();
    app().loop().runFor(ui::kTransitionDuration + 0.1);
    window->setRootViewController(nullptr);
    return lines;
  }

  static testsupport::TempDir* data_;
};

testsupport::TempDir* LegacyNamesTest::data_ = nullptr;

TEST_F(LegacyNamesTest, ADownloadedPackageUnpacksUnderUtf8NamesAndItsPageShows) {
  addCourse(downloadtest::kThreeScreen);
  auto job = queue("1002_sco01", 1);
  ASSERT_TRUE(job);
  hub().downloadDataPackage(job);
  ASSERT_TRUE(waitForRow("1002_sco01", 4));
  EXPECT_TRUE(base::files::isFile(dataFolder() + "/课程简介.html"));
  EXPECT_TRUE(base::files::isFile(dataFolder() + "/学习目标.html"));
  const auto lines = firstPageShown(true);
  ASSERT_FALSE(lines.empty()) << "a blank page";
  EXPECT_EQ(lines.front(), "课程简介");
}

TEST_F(LegacyNamesTest, APackageFetchedForAStreamedLessonUnpacksUnderUtf8NamesAndItsPageShows) {
  bool done = false, ok = false;
  hub().downloadFile("1002/sco01", false, [&](bool unpacked) {
    ok = unpacked;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(base::files::isFile(dataFolder() + "/课程简介.html"));
  const auto lines = firstPageShown(false);
  ASSERT_FALSE(lines.empty()) << "a blank page";
  EXPECT_EQ(lines.front(), "课程简介");
}

}  // namespace
