// The service hub: one instance, its device flags and its fixed texts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/package/ParseManager.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestApp.h"

namespace {

// Each test builds its own TestApp with no server and destroys it in TearDown, so tests do not
// share the state that the hub-backed tests inspect.
class DataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
  }
  void TearDown() override { app_.reset(); }
  std::unique_ptr<testsupport::TestApp> app_;
};

// Eight threads race on the first call to sharedManager. Every thread must get the same address,
// and so must a later call from the main thread.
TEST_F(DataManagerTest, ThreadsCallingFirstTogetherGetOneObject) {
  std::vector<DataManager*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &DataManager::sharedManager(); });
  for (auto& t : threads) t.join();
  for (DataManager* d : seen) EXPECT_EQ(d, seen[0]);
  EXPECT_EQ(&DataManager::sharedManager(), seen[0]);
}

// Background work (the study-record upload) reads the signed-in record
// while a sign-in on the main thread replaces it.
TEST_F(DataManagerTest, TheSignedInRecordIsReadSafelyFromOtherThreads) {
  auto& hub = DataManager::sharedManager();
  std::atomic<bool> stop{false};
  std::atomic<long> seen{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        // The shared_ptr is copied into a local first, so the Login it points to stays alive while
        // its ID is read, even if the main thread replaces hub.login at that moment.
        std::shared_ptr<Login> user = hub.login;
        // Every stored ID lies in 10000..99999 and so always has five characters. A different
        // length would mean a torn or half-built record was read.
        if (user && user->ID.size() == 5) ++seen;
      }
    });
  }
  // The last pass has i = 199999, and 199999 % 90000 = 19999, giving ID 10000 + 19999 = 29999.
  for (int i = 0; i < 200000; ++i)
    hub.login = Login::initWithDictionary(nlohmann::json{{"id", 10000 + i % 90000}});
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_GT(seen.load(), 0);
  ASSERT_TRUE(hub.login);
  EXPECT_EQ(hub.login->ID, "29999");  // the last one stored
}

TEST_F(DataManagerTest, DeviceFlagsByScreenHeightAndIdiom) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    ui::Size screen;
    bool isIphone;
    bool isIphone5;
  };
  // A short phone screen sets only isIphone, a tall phone screen sets only isIphone5, and a pad
  // sets neither, even with the short size.
  const std::vector<Case> cases = {{ui::UserInterfaceIdiom::Phone, ui::Screen::kShortSize, true, false},
                                   {ui::UserInterfaceIdiom::Phone, ui::Screen::kTallSize, false, true},
                                   {ui::UserInterfaceIdiom::Pad, ui::Screen::kShortSize, false, false}};
  for (const Case& c : cases) {
    app_->restart();  // a fresh hub reads the device anew
    // Idiom and screen size are set after the restart and before the first sharedManager call, so
    // the new hub sees these values when it is created.
    ui::Device::current().userInterfaceIdiom = c.idiom;
    ui::Screen::main().setSize(c.screen);
    auto& hub = DataManager::sharedManager();
    // The screen height is streamed so that a failure shows which case broke.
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
  // No study-record upload is running right after start-up.
  EXPECT_FALSE(hub.isUploadingStudyRecord());
}

// Whichever reader reads a manifest, the hub tells whether it had chapters.
TEST_F(DataManagerTest, TheHubFollowsTheManifestReadLast) {
  auto& hub = DataManager::sharedManager();
  // This is a separate ParseManager, not the shared one, yet the hub still records whether its
  // manifest had chapters.
  ParseManager reader;
  // An item nested inside another item counts as a chapter, so isHaveChild becomes true.
  reader.loadImsmanifestXML(
      "<m><organizations><organization><item><title>C</title><item><title>L</title></item></item>"
      "</organization></organizations></m>");
  EXPECT_TRUE(hub.isHaveChild);
  // A flat manifest read afterwards, this time by the shared reader, turns the flag back to false.
  ParseManager::sharedManager().loadImsmanifestXML("<m><organizations><organization><item><title>L</title></item>"
                                                   "</organization></organizations></m>");
  EXPECT_FALSE(hub.isHaveChild);
}

}  // namespace
