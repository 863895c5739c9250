// The member's database failing while the client runs: cut to nothing
// (its tables gone) or made to refuse writes (immutable, which also fails
// every read after the first refused write) while an elected course's
// lesson plays. What fails is said at once; a read that failed never
// reads as "not elected" or as an empty list; and a file that only took
// no write keeps what was studied before, for the next start that can
// write it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ServerCipher.h"
#include "SampleServer.h"
#include "core/store/FileManager.h"
#include "platform/base/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"
#include "study/download/DownloadViewController.h"
#include "tests/courses/PlayingTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace {

using coursetest::PlayingTest;
using json = nlohmann::json;

class DatabaseFailureTest : public PlayingTest, public ::testing::WithParamInterface<const char*> {
 protected:
  bool alertSays(const std::string& message) {
    for (const auto& alert : ui::Application::shared().alerts())
      if (alert->message.value_or("") == message) return true;
    return false;
  }
};

TEST_P(DatabaseFailureTest, WhatFailsIsSaidAtOnceAndAFailedReadIsNoAnswer) {
  const bool unwritable = std::string(GetParam()) == "Immutable";
  auto* page = openElected("1001");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(play(*page, {0, 0}), nullptr);
  loop().runFor(3.0);
  ASSERT_EQ(study("1001_sco01", "session_time"), 3);
  ASSERT_EQ(overlayText(), "");

  const std::string path = FileManager::sharedManager().databasePath();
  std::optional<testsupport::ImmutableFile> frozen;
  if (unwritable) {
    frozen.emplace(path);
    if (!frozen->isSet()) GTEST_SKIP() << frozen->why();
  } else {
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  }
  const char* said = unwritable ? DataManager::kStudyNotWrittenText : DataManager::kStudyNotKeptText;
  loop().runFor(1.0);
  EXPECT_EQ(overlayText(), said) << "at once";
  loop().runFor(ShowManager::kTextDuration + 0.5);
  EXPECT_EQ(overlayText(), "") << "and once";

  // The page opened again looks its enrolment up in the database, which
  // does not answer: it offers no elect, and what needs the enrolment
  // says why rather than "not elected".
  ASSERT_TRUE(ui().back());
  settle();
  auto* again = openPage("1001", 4);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->footButton, nullptr);
  EXPECT_TRUE(again->footButton->isHidden());
  EXPECT_EQ(ui().describe().find("加入学习"), std::string::npos) << ui().describe();
  again->doEvaluation(5, std::nullopt);
  EXPECT_EQ(overlayText(), DataManager::kEnrolmentUnreadText);
  loop().runFor(ShowManager::kTextDuration + 0.5);
  ASSERT_TRUE(ui().back());
  settle();

  // The study centre's lists say their rows cannot be read, never "none"
  // (nor a title that says none is offered).
  for (int64_t type : {9, 8, 7, 6}) {
    SCOPED_TRACE("list type " + std::to_string(type));
    auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
        ui::Storyboard::named("Main")->instantiate("FinishedCourseViewController"));
    list->type = type;
    tabStack()->pushViewController(list, false);
    settle();
    EXPECT_TRUE(list->dataArray.empty());
    EXPECT_EQ(overlayText(), DataManager::kLocalListUnreadText);
    EXPECT_NE(list->title(), ui::Bundle::main().localizedString("NoChooseCompulsory"));
    loop().runFor(ShowManager::kTextDuration + 0.5);
    if (type == 7) {
      ASSERT_TRUE(ui().tap("选择计划")) << ui().lastError();
      EXPECT_EQ(overlayText(), DataManager::kLocalListUnreadText) << "never \"none this year\"";
      loop().runFor(ShowManager::kTextDuration + 0.5);
    }
    ASSERT_TRUE(ui().back());
    settle();
  }
  {
    SCOPED_TRACE("the download list");
    tabStack()->pushViewController(std::make_shared<DownloadViewController>(), false);
    settle();
    EXPECT_EQ(overlayText(), DataManager::kLocalListUnreadText);
    loop().runFor(ShowManager::kTextDuration + 0.5);
    ASSERT_TRUE(ui().back());
    settle();
  }
  if (!unwritable) return;

  // The next start lets the member in, told; once the file takes writes
  // again, the 3 s studied before it stopped reach the server.
  loop().runFor(ShowManager::kTextDuration + 0.5);
  relaunch();
  loop().runFor(1.0);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << ui().describe();
  settleLauncher();
  EXPECT_TRUE(alertSays(DataManager::kStudyNotWrittenText)) << ui().describe();
  ASSERT_TRUE(frozen->clear()) << frozen->why();
  server().clearRequests();
  relaunch();
  loop().runFor(1.0);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << ui().describe();
  settleLauncher();
  EXPECT_FALSE(alertSays(DataManager::kStudyNotWrittenText));
  ui().background();
  ui().foreground();
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("study_sync").size() == 1; }));
  auto plain = sample::decipher(app().ctx().settings().cipherKey(), server().requestsFor("study_sync")[0].param("data"));
  ASSERT_TRUE(plain);
  const json lesson = json::parse(*plain)["study_sync"]["course"].at(0)["scorm_data"].at(0);
  EXPECT_EQ(base::intValue(lesson["session_time"]), 3);
}

INSTANTIATE_TEST_SUITE_P(WhileRunning, DatabaseFailureTest, ::testing::Values("CutToNothing", "Immutable"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
