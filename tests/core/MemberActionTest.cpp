// A member's action carries what it was bound to when they acted: its
// continuations name that member and write into that member's database,
// whoever signs in meanwhile; nothing of a member goes out while nobody is
// signed in.

#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "core/model/Download.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/MemberAction.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "tests/core/HubTestSupport.h"

namespace {

class MemberActionTest : public hubtest::HubTest {
 protected:
  static std::string rowsIn(const std::string& database) {
    return testsupport::runCommand("sqlite3 -batch -noheader " + hubtest::quoted(database) +
                                   " 'select content from chat order by id;' 2>&1");
  }
};

TEST_F(MemberActionTest, AContinuationNamesAndWritesForTheMemberWhoActed) {
  const signin::Action acted = signin::Action::current();
  const std::string hisDatabase = FileManager::sharedManager().databasePath();
  ASSERT_TRUE(hubtest::restoreMember("10002", {{"id", 10002}, {"status", 1}}));
  const std::string herDatabase = FileManager::sharedManager().databasePath();
  ASSERT_NE(hisDatabase, herDatabase);
  EXPECT_FALSE(acted.stands());

  {
    // What the code that started under his action still does once she is
    // signed in (the sign-out and sign-in made inside it) goes to him.
    const signin::Action::Scope his(acted);
    EXPECT_EQ(acted.member(), hubtest::kUserID);
    SqliteManager::sharedManager().executeUpdateWithSql(
        {"insert into chat (id, relation_id, user_id, content) values (?, ?, ?, ?)", {1, "801", 10001, "他的"}});
  }
  SqliteManager::sharedManager().executeUpdateWithSql(
      {"insert into chat (id, relation_id, user_id, content) values (?, ?, ?, ?)", {2, "801", 10002, "她的"}});
  EXPECT_EQ(rowsIn(hisDatabase), "他的\n");
  EXPECT_EQ(rowsIn(herDatabase), "她的\n");
  EXPECT_EQ(device::userID(), "10002");

  // A continuation of his action runs no more.
  bool ran = false;
  acted.bind("his continuation", [&ran] { ran = true; })();
  EXPECT_FALSE(ran);
}

TEST_F(MemberActionTest, NothingOfAMemberGoesOutWhileNobodyIsSignedIn) {
  hub().signOut();
  ASSERT_FALSE(hub().isSignedIn());
  EXPECT_EQ(device::userID(), "");
  server().clearRequests();

  // A password check (a change's look) and a lesson of the download list.
  std::optional<DataManager::PasswordCheck> checked;
  hub().checkPassword("zhangwei", "demo1234", [&checked](DataManager::PasswordCheck c) { checked = c; });
  auto lesson = std::make_shared<Download>();
  lesson->ID = "1004_sco01";
  lesson->courseNO = "1004";
  lesson->ware_type = 1;
  EXPECT_FALSE(hub().startDownloadJob(lesson));
  // Time for either to reach the server, were it sent.
  app().loop().runUntil([&] { return checked.has_value() || !server().requests().empty(); }, 2.0);
  EXPECT_EQ(checked, std::nullopt) << "not answered: never sent";
  EXPECT_TRUE(server().requests().empty());

  // The login screen's own requests go.
  {
    const signin::Action::Scope loginScreen(signin::Action::ofLoginScreen());
    EXPECT_TRUE(signin::Action::current().maySend("the version check"));
  }
  EXPECT_FALSE(signin::Action::current().maySend("a member's list"));
}

}  // namespace
