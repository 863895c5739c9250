// What a member left unsettled stays theirs whatever others do on the
// device: a chat message whose answer was lost is looked for before the
// same text goes again, also after another member cleared the cache and
// the client was started again, and also while its request is still at the
// server when the member signs out and in again.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/net/MemberAction.h"
#include "core/store/FileManager.h"
#include "core/util/MemberRecords.h"
#include "platform/base/Files.h"
#include "tests/community/CommunityTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

class UnsettledActionTest : public CommunityTest {
 protected:
  // What came of the last message sent: nullopt while nobody was told.
  std::optional<DataManager::SentMessage> outcome;
  void send(const std::string& text) {
    outcome.reset();
    DataManager::sharedManager().sendMessage(text, kClass, [this](const auto& o) { outcome = o; });
  }
  // The member's unsettled chat messages as their folder holds them.
  static json chatRecords(const std::string& folder) {
    const auto text = base::files::readFile(base::files::join(folder, "db/unsettled.json"));
    const json doc = text ? json::parse(*text, nullptr, false) : json::object();
    return doc.is_object() && doc.contains("chat") ? doc["chat"] : json::object();
  }
  void switchTo(const std::string& name) {
    signOutFromLauncher();
    ASSERT_FALSE(HasFatalFailure());
    signInThroughLogin(name);
    ASSERT_FALSE(HasFatalFailure());
    waitForNetwork();
    ui().settle();
  }
};

// lina clears the cache: zhangwei's folder goes, but not the message he
// does not know went. Started again, back as zhangwei, the same text looks
// first, finds it and is not sent a second time.
TEST_F(UnsettledActionTest, AnotherMembersCacheClearingKeepsWhatIsUnsettled) {
  signInToLauncher();
  const std::string folder = FileManager::sharedManager().QoDownloadPath();
  server().setControl("chat!submit", {.actThenCut = true});
  server().setControl("chat", {.status = 500});
  send("好");
  letReadBackLook();
  ASSERT_TRUE(outcome && outcome->unknown) << "its outcome is not known";
  ASSERT_EQ(requests("chat!submit"), 1u);
  ASSERT_EQ(chatRecords(folder).size(), 1u);
  server().clearControls();

  switchTo("lina");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(FileManager::sharedManager().QoDownloadPath(), folder);
  ASSERT_NE(openSettingsFromLauncher(), nullptr);
  ASSERT_TRUE(ui().tap("清除缓存")) << ui().lastError();
  EXPECT_EQ(overlayText(), "缓存清除完毕! ");
  waitForNetwork();
  loop().runFor(1.0);
  EXPECT_FALSE(base::files::exists(base::files::join(folder, "json"))) << "the rest of his folder is cleared";
  EXPECT_EQ(chatRecords(folder).size(), 1u) << "his unsettled message stays recorded";

  relaunch();
  loop().runFor(1.0);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << "the sign-in restored";
  settleLauncher();
  switchTo(shelltest::kName);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(FileManager::sharedManager().QoDownloadPath(), folder);
  send("好");
  letReadBackLook();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->sent) << "the look found it";
  EXPECT_EQ(requests("chat!submit"), 1u) << "not sent a second time";
  EXPECT_EQ(chatRecords(folder).size(), 0u) << "settled by the look";
}

// The message is at the server, not yet acted on, when zhangwei signs out
// and in again and sends the same text: a look cannot tell yet whether it
// went, so it is not sent a second time while the first is out.
TEST_F(UnsettledActionTest, TheSameMessageIsNotSentAgainWhileTheFirstIsStillOut) {
  signInToLauncher();
  const std::string folder = FileManager::sharedManager().QoDownloadPath();
  {
    testsupport::HeldAnswer held(server(), "chat!submit");
    {
      // Its request, held at the server, is not one the waits below wait
      // for.
      base::OriginScope notWaitedFor(nullptr);
      send("好");
    }
    ASSERT_TRUE(waitFor([&] { return requests("chat!submit") == 1; }));
    switchTo(shelltest::kName);
    ASSERT_FALSE(HasFatalFailure());
    send("好");
    letReadBackLook();
    EXPECT_EQ(requests("chat!submit"), 1u) << "not sent while the first is out";
    ASSERT_TRUE(outcome.has_value()) << "the member is told";
    EXPECT_FALSE(outcome->sent);
  }
  server().clearControls();
  // The first request ends (its answer dropped: its sign-in has passed).
  ASSERT_TRUE(waitFor([] {
    return !MemberRecords::of("chat").isOut(signin::Action::current(), std::string(kClass) + "\n好");
  }));
  EXPECT_EQ(chatRecords(folder).size(), 1u) << "the first, its answer dropped, stays unsettled";
  // Once the first has ended, the same text looks first: it went.
  send("好");
  letReadBackLook();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->sent);
  EXPECT_EQ(requests("chat!submit"), 1u) << "one message on the server";
}

}  // namespace
}  // namespace communitytest
