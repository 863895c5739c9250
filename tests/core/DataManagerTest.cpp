// The service hub: one instance, its device flags and its fixed texts.

#include <gtest/gtest.h>

#include <thread>

#include "core/net/DataManager.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestApp.h"

namespace {

class DataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
  }
  void TearDown() override { app_.reset(); }
  std::unique_ptr<testsupport::TestApp> app_;
};

TEST_F(DataManagerTest, ThreadsCallingFirstTogetherGetOneObject) {
  std::vector<DataManager*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &DataManager::sharedManager(); });
  for (auto& t : threads) t.join();
  for (DataManager* d : seen) EXPECT_EQ(d, seen[0]);
  EXPECT_EQ(&DataManager::sharedManager(), seen[0]);
}

TEST_F(DataManagerTest, DeviceFlagsByScreenHeightAndIdiom) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    ui::Size screen;
    bool isIphone;
    bool isIphone5;
  };
  const std::vector<Case> cases = {{ui::UserInterfaceIdiom::Phone, ui::Screen::kShortSize, true, false},
                                   {ui::UserInterfaceIdiom::Phone, ui::Screen::kTallSize, false, true},
                                   {ui::UserInterfaceIdiom::Pad, ui::Screen::kShortSize, false, false}};
  for (const Case& c : cases) {
    app_->restart();  // a fresh hub reads the device anew
    ui::Device::current().userInterfaceIdiom = c.idiom;
    ui::Screen::main().setSize(c.screen);
    auto& hub = DataManager::sharedManager();
    EXPECT_EQ(hub.isIphone, c.isIphone) << c.screen.height;
    EXPECT_EQ(hub.isIphone5, c.isIphone5) << c.screen.height;
  }
}

TEST_F(DataManagerTest, StartsEmptyWithTheUpgradeText) {
  auto& hub = DataManager::sharedManager();
  EXPECT_EQ(hub.updateMessage, "目前有新版本,请更新");
  EXPECT_TRUE(hub.downloadCourseList.empty());
  EXPECT_FALSE(hub.login);
  EXPECT_FALSE(hub.currentCourse);
  EXPECT_FALSE(hub.mediaID);
  EXPECT_FALSE(hub.isChoose);
  EXPECT_FALSE(hub.isHaveChild);
  EXPECT_FALSE(hub.isUploadingStudyRecord());
}

}  // namespace
