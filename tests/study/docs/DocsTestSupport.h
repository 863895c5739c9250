#pragma once
// Shared pieces of the PDF viewer tests: a user folder with PDF lessons in
// it (copies of the fixture tests/fixtures/pdf/lesson.pdf: four pages, one
// turned by /Rotate and one cropped, with red and blue corner marks), a
// window to present screens in, and readers of saved copies as pixels.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/store/FileManager.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/pdf/Document.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/pdf/PdfTestSupport.h"
#include "tests/support/TestApp.h"

namespace docstest {

inline constexpr const char* kUserID = "10001";

class DocsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApp::Options o;
    o.withServer = false;
    o.home = homeFolder_;
    app_ = std::make_unique<testsupport::TestApp>(o);
    ASSERT_TRUE(FileManager::sharedManager().createAllDirectory(kUserID));
  }
  void TearDown() override {
    automation_.reset();
    window_.reset();
    app_.reset();
  }
  testsupport::TestApp& app() { return *app_; }
  base::RunLoop& loop() { return app_->loop(); }
  std::string root() const { return FileManager::sharedManager().QoDownloadPath(); }

  // The lesson's "1.pdf" under the user folder, a copy of the fixture (or of
  // `from`); answers its path.
  std::string lessonFile(const std::string& course, const std::string& lesson,
                         const std::string& from = pdftest::lessonPdf()) {
    std::string dir = root() + "/course/" + course + "/" + lesson;
    base::files::createDirectories(dir);
    std::string path = dir + "/1.pdf";
    EXPECT_TRUE(base::files::copyFile(from, path));
    return path;
  }
  std::string annotatedCopy(const std::string& course, const std::string& lesson) const {
    return root() + "/resource/" + course + "/" + lesson + "/1.pdf";
  }

  // A window showing a plain screen, over which screens are presented.
  ui::ViewController& base() {
    if (!window_) {
      window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
      window_->setRootViewController(std::make_shared<ui::ViewController>());
      window_->makeKeyAndVisible();
      loop().drain();
    }
    return *window_->rootViewController();
  }
  ui::Automation& ui() {
    if (!automation_) automation_ = std::make_unique<ui::Automation>();
    return *automation_;
  }
  // Waits (the clock standing) for work of other threads.
  bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done, 20.0); }
  // Waits (the clock standing) until what the test and its screens set going
  // on other threads, a save among them, has run and reported.
  bool waitForRest() { return testsupport::waitForRest(loop()); }

  // Page `n` of a file drawn at 1 pixel a point (empty when it does not read).
  static pdf::Bitmap pagePixels(const std::string& path, int n) {
    auto doc = pdf::Document::open(path);
    auto page = doc ? doc->page(n) : nullptr;
    return page ? page->renderBitmap(1) : pdf::Bitmap{};
  }

  // The home folder, set before SetUp; empty: a temporary one.
  std::string homeFolder_;

 private:
  testsupport::TestOrigin origin_;
  std::unique_ptr<testsupport::TestApp> app_;
  std::shared_ptr<ui::Window> window_;
  std::unique_ptr<ui::Automation> automation_;
};

}  // namespace docstest
