// What a member's actions left unsettled: kept in the member's own folder,
// by the member who acted, read again by the next run, and a file that
// does not read set aside, never written over.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/net/MemberAction.h"
#include "core/util/MemberRecords.h"
#include "platform/base/Files.h"
#include "tests/core/HubTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace {

namespace files = base::files;
using json = nlohmann::json;

class MemberRecordsTest : public hubtest::HubTest {
 protected:
  std::string recordsFile() { return files::join(userFolder(), "db/unsettled.json"); }
  std::string asideFile(const std::string& name = "unsettled.unreadable.json") {
    return files::join(userFolder(), "db/" + name);
  }
  // Ends the run and starts another on the same home, the member signed
  // in again.
  void restart() {
    app().restart();
    openUser();
  }
  static bool signInLina() {
    return hubtest::restoreMember("10002",
                                  {{"id", 10002}, {"uuid", "c4a7b9e0-3d2f-4a8b-9c61-7e0f1d2b4c85"}, {"status", 1}});
  }
};

// Each member has records of their own: the member signed in later sees
// none of another's, while those of the member who acted stay theirs, in
// their folder, and are read again by the next run, every kind of them.
TEST_F(MemberRecordsTest, RecordsBelongToTheMemberWhoActedAndOutliveTheRun) {
  const signin::Action zhangwei = signin::Action::current();
  ASSERT_TRUE(MemberRecords::of("rating").keep(zhangwei, "1001", {{"score", 4}}));
  ASSERT_TRUE(MemberRecords::of("exam").keep(zhangwei, "交卷", true));

  ASSERT_TRUE(signInLina());
  const signin::Action lina = signin::Action::current();
  ASSERT_NE(lina.folder(), zhangwei.folder());
  EXPECT_FALSE(MemberRecords::of("rating").find(lina, "1001"));
  EXPECT_TRUE(MemberRecords::of("rating").all(lina).empty());
  EXPECT_FALSE(files::exists(files::join(lina.folder(), "db/unsettled.json"))) << "nothing written for lina";
  ASSERT_TRUE(MemberRecords::of("rating").keep(lina, "1002", {{"score", 1}}));
  EXPECT_EQ(MemberRecords::of("rating").find(zhangwei, "1001"), json({{"score", 4}}))
      << "the member who acted keeps theirs";
  EXPECT_FALSE(MemberRecords::of("rating").find(zhangwei, "1002"));

  restart();
  const signin::Action again = signin::Action::current();
  EXPECT_EQ(MemberRecords::of("rating").find(again, "1001"), json({{"score", 4}}));
  EXPECT_EQ(MemberRecords::of("exam").find(again, "交卷"), json(true));
  EXPECT_FALSE(MemberRecords::of("rating").find(again, "1002"));
  MemberRecords::of("exam").forget(again, "交卷");
  restart();
  EXPECT_FALSE(MemberRecords::of("exam").find(signin::Action::current(), "交卷")) << "forgotten for good";
  EXPECT_TRUE(MemberRecords::of("rating").find(signin::Action::current(), "1001"));
}

// A records file that does not read is set aside beside itself, as it
// was, and the records start empty; where it cannot be set aside it is
// never written over (the records are kept for the run alone).
TEST_F(MemberRecordsTest, AFileThatDoesNotReadIsSetAsideAndNeverWrittenOver) {
  const std::string damaged = "{\"chat\": {\"801\\n好\": {\"newest\": 7";
  for (const bool namesTaken : {false, true}) {
    SCOPED_TRACE(namesTaken ? "no name free to set it aside" : "set aside");
    ASSERT_TRUE(files::writeFileAtomically(recordsFile(), damaged));
    if (namesTaken) {
      ASSERT_TRUE(files::removeAll(asideFile()));
      for (int n = 1; n <= 99; ++n)
        ASSERT_TRUE(files::writeFileAtomically(
            asideFile("unsettled.unreadable" + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".json"), "x"));
    }
    restart();
    const signin::Action action = signin::Action::current();
    EXPECT_TRUE(MemberRecords::of("chat").all(action).empty());
    const bool kept = MemberRecords::of("chat").keep(action, "801\n嗯", {{"newest", 7002}});
    EXPECT_EQ(MemberRecords::of("chat").find(action, "801\n嗯"), json({{"newest", 7002}})) << "kept for the run";
    if (!namesTaken) {
      EXPECT_TRUE(kept);
      EXPECT_EQ(files::readFile(asideFile()), damaged) << "set aside as it was";
      const json now = json::parse(files::readFile(recordsFile()).value_or("null"), nullptr, false);
      EXPECT_EQ(now, json({{"chat", {{"801\n嗯", {{"newest", 7002}}}}}}));
    } else {
      EXPECT_FALSE(kept) << "not kept on disk";
      EXPECT_EQ(files::readFile(recordsFile()), damaged) << "never written over";
    }
  }
}

// Records the run cannot open (a file of another user's, a link, a file
// with a second name) are records all the same: set aside as they are,
// never written over by the next record kept.
TEST_F(MemberRecordsTest, AFileThatCannotBeOpenedIsSetAsideAndNeverWrittenOver) {
  const std::string before = json({{"rating", {{"1001", {{"score", 4}}}}}}).dump();
  const std::string elsewhere = asideFile("elsewhere.json");
  for (const char* what : {"a file of another user's", "a link", "a file with a second name"}) {
    SCOPED_TRACE(what);
    const std::string kind = what;
    for (const std::string& name : files::listDirectory(files::join(userFolder(), "db")))
      if (name.rfind("unsettled", 0) == 0 || name == "elsewhere.json") ASSERT_TRUE(files::removeAll(asideFile(name)));
    std::optional<testsupport::WithoutRootOverride> asAUser;
    if (kind == "a link") {
      ASSERT_TRUE(files::writeFileAtomically(elsewhere, before));
      ASSERT_EQ(::symlink(elsewhere.c_str(), recordsFile().c_str()), 0);
    } else {
      ASSERT_TRUE(files::writeFileAtomically(recordsFile(), before));
      if (kind == "a file with a second name") {
        ASSERT_EQ(::link(recordsFile().c_str(), elsewhere.c_str()), 0);
      } else {
        ASSERT_EQ(::chown(recordsFile().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(recordsFile().c_str(), 0600), 0);
        asAUser.emplace();
        if (!asAUser->dropped()) GTEST_SKIP() << asAUser->why();
      }
    }
    restart();
    const signin::Action action = signin::Action::current();
    EXPECT_TRUE(MemberRecords::of("rating").keep(action, "1002", {{"score", 1}}));
    asAUser.reset();
    EXPECT_EQ(files::readFile(asideFile()), before) << "set aside as it was";
    const json now = json::parse(files::readFile(recordsFile()).value_or("null"), nullptr, false);
    EXPECT_EQ(now, json({{"rating", {{"1002", {{"score", 1}}}}}}));
  }
}

}  // namespace
