// A client whose home folder was given relative to the current folder
// (`--home ../homes/x`): a downloaded lesson plays from the phone and a page
// of a downloaded package shows, as from a home given absolute.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/WebView.h"
#include "study/player/LessonMedia.h"
#include "study/player/PlayerView.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/study/player/PlayerTestSupport.h"

namespace {

// Keeps the length given by readyToPlay; it stays -1 until the view reports, so the wait below can
// tell "not reported yet" from any real length.
class Readiness : public PlayerViewDelegate {
 public:
  void readyToPlay(double length) override { duration = length; }
  double duration = -1;
};

// Marks the page ended on success and on failure alike, so the wait ends either way and the check
// of the page's text decides the result.
class PageEnd : public ui::WebViewDelegate {
 public:
  void webViewDidFinishLoad(ui::WebView&) override { ended = true; }
  void didFailLoadWithError(ui::WebView&, const std::string&) override { ended = true; }
  bool ended = false;
};

TEST(RelativeHome, ADownloadedLessonPlaysAndAPackagePageShows) {
  testsupport::TempDir dir;
  testsupport::TestApp::Options options;
  options.withServer = false;
  // The temporary folder is made relative to the current folder; the next line checks that the
  // result does not start with '/', so the app really gets a relative home.
  options.home = std::filesystem::relative(dir.path(), std::filesystem::current_path()).string();
  ASSERT_NE(options.home[0], '/');
  testsupport::TestApp app(options);
  downloadtest::signInDemoUser();

  // The lesson's video as a finished download leaves it, and a page of its
  // package.
  const std::string lesson = FileManager::sharedManager().QoDownloadPath() + "/course/1001/sco01";
  ASSERT_TRUE(base::files::createDirectories(lesson + "/data"));
  ASSERT_TRUE(base::files::copyFile(playertest::media("lesson.mp4"), lesson + "/1.mp4"));
  ASSERT_TRUE(base::files::writeFileAtomically(lesson + "/data/intro.html", "<p>课程介绍</p>"));

  Course course = downloadtest::courseOf(downloadtest::kVideo);
  ImsmanifestXML entry = downloadtest::lessonIn("sco01");
  // The lesson must resolve to the file copied above; a false `local` means the relative home did
  // not lead back to the download folder.
  const lessonmedia::Source source = lessonmedia::sourceOf(course, entry);
  ASSERT_TRUE(source.local) << source.path;
  auto view = std::make_shared<PlayerView>(ui::Rect{0, 0, 320, 180});
  Readiness readiness;
  view->delegate = &readiness;
  view->isLocalFile = true;
  view->initWithURL(source.address);
  // Waits until the media is ready or the item has failed, for at most 20 seconds. A failure ends
  // the wait early, so the next check can report the address that could not be played.
  ASSERT_TRUE(app.loop().runUntil(
      [&] {
        return readiness.duration >= 0 || (view->playerItem && view->playerItem->status() == media::ItemStatus::Failed);
      },
      20.0));
  EXPECT_NE(view->playerItem->status(), media::ItemStatus::Failed) << "cannot be played: " << source.address;
  EXPECT_DOUBLE_EQ(readiness.duration, 12.0);
  view->play();
  // One second of play must move the position above 0, which shows the file is decoded and not
  // only opened.
  app.loop().runFor(1.0);
  EXPECT_GT(view->currentTime(), 0);
  view->stop();

  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 480});
  PageEnd end;
  web->delegate = &end;
  // The page is loaded through a file address built from the same relative-home path.
  web->loadRequest(ui::URLRequest(base::files::fileAddressOf(lesson + "/data/intro.html")));
  ASSERT_TRUE(app.loop().runUntil([&] { return end.ended; }, 20.0));
  EXPECT_EQ(web->lines(), std::vector<std::string>{"课程介绍"});
}

}  // namespace
