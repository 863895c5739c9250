/*
 * Tests a credential store that keeps secrets per service and account in a JSON file. It covers
 * set, get, replace and remove on one file, a second store reading the same file, and the shared
 * store that a bare app context places under its home folder. It also checks owner-only
 * permissions on the file and on any folders the store creates, and that neither the log nor the
 * user defaults hold a secret. Writes that fail return false and keep the earlier value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/security/CredentialStore.h"
#include "tests/support/TestApp.h"

namespace {

using security::CredentialStore;

TEST(CredentialStore, SetGetReplaceAndDelete) {
  testsupport::TempDir dir;
  CredentialStore store(dir.path() + "/credentials.json");
  // A fresh store whose file does not exist yet answers nullopt, which is not the same as an empty
  // string.
  EXPECT_EQ(store.get("academy", "alice"), std::nullopt);

  ASSERT_TRUE(store.set("academy", "alice", "first"));
  ASSERT_TRUE(store.set("academy", "bob", "bobs"));
  ASSERT_TRUE(store.set("other", "alice", "elsewhere"));
  // The same service and account overwrites the item, while the other service and the other
  // account stay as they were.
  ASSERT_TRUE(store.set("academy", "alice", "second"));  // replaces
  EXPECT_EQ(store.get("academy", "alice"), "second");
  EXPECT_EQ(store.get("academy", "bob"), "bobs");
  EXPECT_EQ(store.get("other", "alice"), "elsewhere");

  ASSERT_TRUE(store.remove("academy", "alice"));
  EXPECT_EQ(store.get("academy", "alice"), std::nullopt);
  EXPECT_EQ(store.get("academy", "bob"), "bobs");
  EXPECT_EQ(store.get("other", "alice"), "elsewhere");
  // Removing an item that is already absent still returns true.
  EXPECT_TRUE(store.remove("academy", "alice"));  // already gone: still fine

  // An empty secret is a secret, not an absence.
  ASSERT_TRUE(store.set("academy", "carol", ""));
  EXPECT_EQ(store.get("academy", "carol"), "");
  // A second store on the same file sees the same items.
  EXPECT_EQ(CredentialStore(store.filePath()).get("academy", "bob"), "bobs");
}

TEST(CredentialStore, SurvivesARestartInAnOwnerOnlyFile) {
  testsupport::TempDir home;
  const std::string folder = home.path() + "/Library/Keychains";
  const std::string file = folder + "/credentials.json";
  {
    // The bare context rooted in the temp home puts the shared store at
    // Library/Keychains/credentials.json. The block ends so that the context is gone before the
    // file is checked.
    auto ctx = testsupport::bareContext(home.path());
    auto& store = CredentialStore::shared();
    EXPECT_EQ(&store, &ctx->single<CredentialStore>());
    EXPECT_EQ(store.filePath(), file);
    ASSERT_TRUE(store.set("academy", "alice", "s3cret"));
  }
  EXPECT_EQ(base::files::permissions(file), 0600);
  EXPECT_EQ(base::files::permissions(folder), 0700);
  // Never in the user defaults.
  auto defaults = base::files::readFile(home.path() + "/Library/Preferences/orvane.defaults.json");
  EXPECT_EQ(defaults.value_or("").find("s3cret"), std::string::npos);

  // A new context on the same home stands for a restart: the secret is read back from the file,
  // and the rewrite done by remove keeps 0600.
  auto ctx = testsupport::bareContext(home.path());
  EXPECT_EQ(CredentialStore::shared().get("academy", "alice"), "s3cret");
  ASSERT_TRUE(CredentialStore::shared().remove("academy", "alice"));
  EXPECT_EQ(base::files::permissions(file), 0600);
  EXPECT_EQ(CredentialStore::shared().get("academy", "alice"), std::nullopt);
}

TEST(CredentialStore, MakesAMissingFolderOwnerOnly) {
  testsupport::TempDir dir;
  CredentialStore store(dir.path() + "/a/b/credentials.json");
  ASSERT_TRUE(store.set("academy", "alice", "pw"));
  // Both missing folders a and b are created; only the innermost one is checked for 0700.
  EXPECT_EQ(base::files::permissions(dir.path() + "/a/b"), 0700);
  EXPECT_EQ(base::files::permissions(store.filePath()), 0600);
}

TEST(CredentialStore, NeverLogsTheSecret) {
  testsupport::TempDir dir;
  const std::string secret = "pa55-word-XYZ";
  base::log::Capture log;
  {
    CredentialStore store(dir.path() + "/credentials.json");
    ASSERT_TRUE(store.set("academy", "alice", secret));
    EXPECT_EQ(store.get("academy", "alice"), secret);
    ASSERT_TRUE(store.remove("academy", "alice"));
    // Failures log too; the failing path and an unreadable file included.
    ASSERT_TRUE(base::files::writeFileAtomically(dir.path() + "/file", "x"));
    // The parent "file" is a plain file, so the folder cannot be made and set fails; this failure
    // path logs as well.
    CredentialStore broken(dir.path() + "/file/credentials.json");
    EXPECT_FALSE(broken.set("academy", "alice", secret));
    // A truncated JSON object: get finds nothing, and set replaces the file with a sound one that
    // holds the new item.
    ASSERT_TRUE(base::files::writeFileAtomically(dir.path() + "/bad.json", "{\"academy\": ", 0600));
    CredentialStore unreadable(dir.path() + "/bad.json");
    EXPECT_EQ(unreadable.get("academy", "alice"), std::nullopt);
    EXPECT_TRUE(unreadable.set("academy", "alice", secret));  // starts a sound file
    EXPECT_EQ(unreadable.get("academy", "alice"), secret);
  }
  // The log must have lines, and must name the account, so that the secret check below is not
  // passed vacuously.
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.contains("alice"));
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST(CredentialStore, AFailedWriteKeepsTheEarlierSecret) {
  testsupport::TempDir dir;
  std::string path = dir.path() + "/credentials.json";
  CredentialStore store(path);
  ASSERT_TRUE(store.set("academy", "alice", "old"));
  // A secret that is not UTF-8 cannot be written; the file stays as it was.
  base::log::Capture log;
  EXPECT_FALSE(store.set("academy", "alice", std::string("\xff\xfe", 2)));
  // get still returns the value from the first set.
  EXPECT_EQ(store.get("academy", "alice"), "old");
}

}  // namespace
