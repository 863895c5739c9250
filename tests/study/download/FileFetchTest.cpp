// The hub's single-file fetches: a course's manifest and a lesson's data
// package from the course content, and a named document into "file/".
#include <filesystem>
#include <optional>

#include "core/util/ShowManager.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "tests/study/download/DownloadTestSupport.h"

namespace downloadtest {
namespace {

class FileFetchTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    signInDemoUser();
  }
  // Runs the fetch and waits for its one completion; remembers how many
  // "downloadFinished" had been posted when it came.
  std::optional<bool> fetch(const std::string& path, bool isIms) {
    std::optional<bool> result;
    hub().downloadFile(path, isIms, [&](bool ok) {
      result = ok;
      finishedAtCompletion = posted["downloadFinished"];
    });
    waitFor([&] { return result.has_value(); });
    return result;
  }
  std::optional<bool> document(const std::string& address, int32_t type) {
    std::optional<bool> result;
    hub().downloadFile(address, type, [&](bool ok) { result = ok; });
    waitFor([&] { return result.has_value(); });
    return result;
  }
  // Serves documents below "/docs/" with the status given per name.
  void serveDocuments(int status = 200) {
    server().handlePath("/docs/", [status](const sample::RecordedRequest& r) {
      return sample::textResponse("document " + base::files::lastComponent(r.path), status);
    });
  }
  std::string docs() { return app().baseUrl().substr(0, app().baseUrl().size() - 3) + "/docs/"; }
  int finishedAtCompletion = -1;
};

TEST_F(FileFetchTest, AManifestIsStoredOnlyFromAWholeAnswerThatListsLessons) {
  const std::string stored = userFile("course/1001/imsmanifest.xml");
  auto ok = fetch("1001", true);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(*ok);
  EXPECT_EQ(finishedAtCompletion, 1) << "\"downloadFinished\" before the completion";
  EXPECT_EQ(base::files::readFile(stored), base::files::readFile(serverFile("1001/imsmanifest.xml")));
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr);

  struct Case {
    const char* what;
    sample::Control control;
    int finished;
  };
  const std::vector<Case> cases = {{"404", {.status = 404}, 0},
                                   {"500", {.status = 500}, 0},
                                   {"a page that is no manifest", {.notJson = true}, 1},
                                   {"a cut connection", {.dropAfterBytes = 30}, 0}};
  for (const Case& c : cases) {
    posted.clear();
    server().setControl("/course/1001/", c.control);
    ok = fetch("1001", true);
    ASSERT_TRUE(ok) << c.what;
    EXPECT_FALSE(*ok) << c.what;
    EXPECT_EQ(posted["downloadFinished"], c.finished) << c.what;
    EXPECT_EQ(base::files::readFile(stored), base::files::readFile(serverFile("1001/imsmanifest.xml"))) << c.what;
    EXPECT_EQ(base::files::listDirectory(userFile("course/1001")), std::vector<std::string>{"imsmanifest.xml"})
        << c.what << ": nothing left beside the manifest";
  }
}

TEST_F(FileFetchTest, APackageIsUnpackedIntoTheLessonsDataFolder) {
  auto ok = fetch("1002/sco01", false);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(*ok);
  EXPECT_EQ(finishedAtCompletion, 1);
  EXPECT_TRUE(base::files::isFile(userFile("course/1002/sco01/data/data.xml")));
  EXPECT_EQ(base::files::listDirectory(userFile("course/1002/sco01")), std::vector<std::string>{"data"})
      << "no archive, nothing left beside it";

  // A package that is no archive: NO, nothing left behind, data kept.
  server().setControl("/course/1002/sco02/", {.notJson = true});
  ok = fetch("1002/sco02", false);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  EXPECT_EQ(base::files::listDirectory(userFile("course/1002/sco02")), std::vector<std::string>{});
  EXPECT_TRUE(base::files::isFile(userFile("course/1002/sco01/data/data.xml")));
}

TEST_F(FileFetchTest, TwoFetchesOfOneLessonEachUnpackTheirOwnPackage) {
  // Both answers are in before either completion runs: each completion
  // finds its own package whatever the other's did with its file.
  std::optional<bool> first, second;
  hub().downloadFile("1002/sco01", false, [&](bool ok) { first = ok; });
  hub().downloadFile("1002/sco01", false, [&](bool ok) { second = ok; });
  ASSERT_TRUE(net::HttpClient::shared().waitForTransfers(testsupport::kRestLimit));
  waitFor([&] { return first && second; });
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(*first);
  EXPECT_TRUE(*second);
  EXPECT_TRUE(base::files::isFile(userFile("course/1002/sco01/data/data.xml")));
  EXPECT_EQ(base::files::listDirectory(userFile("course/1002/sco01")), std::vector<std::string>{"data"});
}

TEST_F(FileFetchTest, APathOutsideTheCourseFolderIsRefused) {
  for (const char* path : {"../1001", "1001/../../x", "", "/etc"}) {
    auto ok = fetch(path, true);
    ASSERT_TRUE(ok) << path;
    EXPECT_FALSE(*ok) << path;
  }
  EXPECT_EQ(fileRequests("1001/imsmanifest.xml"), 0u);
}

TEST_F(FileFetchTest, TheCourseNumberAndLessonFolderReachTheServerWhole) {
  // Safe names as they may come from the server, with characters that mean
  // something in an address: each goes as one encoded path component.
  struct Case {
    std::string path;
    bool isIms;
    std::string arrived;  // the path the server received, decoded
  };
  const std::vector<Case> cases = {{"2024 秋", true, "2024 秋/imsmanifest.xml"},
                                   {"1001?x=1", true, "1001?x=1/imsmanifest.xml"},
                                   {"10#01/sco 01", false, "10#01/sco 01/data.zip"},
                                   {"1%2F2/sco%01", false, "1%2F2/sco%01/data.zip"}};
  for (const Case& c : cases) {
    server().clearRequests();
    auto ok = fetch(c.path, c.isIms);
    ASSERT_TRUE(ok) << c.path;
    EXPECT_FALSE(*ok) << c.path << ": the server has no such course";
    auto requests = server().requests();
    ASSERT_EQ(requests.size(), 1u) << c.path;
    EXPECT_EQ(requests[0].path, "/tm/course/" + c.arrived) << c.path;
    EXPECT_EQ(requests[0].query, "") << c.path;
  }
}

TEST_F(FileFetchTest, ALinkPlantedAtTheCourseFolderIsNeverWrittenThrough) {
  // "course/<no>" leads outside the home: neither the manifest nor the
  // package (nor its unpacked files) lands there, and nothing is fetched.
  struct Case {
    const char* path;
    const char* course;
    bool isIms;
  };
  for (const Case& c : {Case{"1001", "1001", true}, Case{"1002/sco01", "1002", false}}) {
    const char* path = c.path;
    testsupport::TempDir outside;
    const std::string course = userFile(std::string("course/") + c.course);
    std::filesystem::create_directory_symlink(outside.path(), course);
    server().clearRequests();
    auto ok = fetch(path, c.isIms);
    ASSERT_TRUE(ok) << path;
    EXPECT_FALSE(*ok) << path;
    EXPECT_TRUE(server().requests().empty()) << path;
    EXPECT_EQ(base::files::listDirectory(outside.path()), std::vector<std::string>{}) << path;
    ASSERT_TRUE(base::files::removeAll(course));
  }
}

TEST_F(FileFetchTest, ADocumentReplacesTheOneHeldOnlyWithTwoHundred) {
  serveDocuments();
  auto& defaults = base::UserDefaults::standard();
  auto ok = document(docs() + "rules.pdf", 2);
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ(base::files::readFile(userFile("file/rules.pdf")), "document rules.pdf");
  EXPECT_EQ(defaults.getString("filename_2"), "rules.pdf");

  // Another document of the type takes the place of the first.
  ok = document(docs() + "rules2.pdf?v=3", 2);
  ASSERT_TRUE(ok && *ok);
  EXPECT_FALSE(base::files::exists(userFile("file/rules.pdf")));
  EXPECT_EQ(defaults.getString("filename_2"), "rules2.pdf");

  // The same name again: the file stays, the key keeps the name.
  ok = document(docs() + "rules2.pdf", 2);
  ASSERT_TRUE(ok && *ok);
  EXPECT_TRUE(base::files::isFile(userFile("file/rules2.pdf")));

  // A server fault keeps the document and its key.
  serveDocuments(500);
  ok = document(docs() + "rules3.pdf", 2);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  ok = document(docs() + "rules2.pdf", 2);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  EXPECT_EQ(base::files::readFile(userFile("file/rules2.pdf")), "document rules2.pdf");
  EXPECT_EQ(defaults.getString("filename_2"), "rules2.pdf");
  EXPECT_FALSE(base::files::exists(userFile("file/rules3.pdf")));
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << "the progress overlay closed";

  // Offline: NO at once, no overlay, no request.
  offline();
  server().clearRequests();
  ok = document(docs() + "rules4.pdf", 2);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr);
  EXPECT_TRUE(server().requests().empty());
}

}  // namespace
}  // namespace downloadtest
