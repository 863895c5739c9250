// The document pages against the sample server: a named document looked up
// ("pdf.do"), fetched once per type into the user's "file" folder and shown
// from there (fetched again when the held file has gone, the held file shown
// when the server or the network fails), only from the academy's host; and
// the page of an address or of a resource-folder document, which opens only
// the academy's own pages.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "study/docs/DocViewController.h"
#include "study/docs/FileViewController.h"
#include "tests/core/HubTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace {

class DocumentPagesTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    app().loop().drain();
  }
  void TearDown() override {
    nav.reset();
    window.reset();
    HubTest::TearDown();
  }
  // Pushes the page of a named document and waits until it shows a file or
  // has nothing more to do.
  std::shared_ptr<FileViewController> openDocument(const std::string& name, int32_t type = 1) {
    auto page = std::make_shared<FileViewController>();
    page->setName(name);
    page->setType(type);
    nav->pushViewController(page, false);
    app().loop().drain();
    settle();
    return page;
  }
  // The page's look-up and the fetch it leads to answer, then the page
  // shows what came.
  void settle() {
    waitForNetwork();
    app().loop().runFor(0.5);
  }
  std::string shown(ui::WebView& web) { return web.request() ? web.request()->url : ""; }
  size_t fileRequests(const std::string& file) {
    size_t n = 0;
    for (const auto& r : server().requests())
      if (r.path.find(file) != std::string::npos) ++n;
    return n;
  }
  std::string held() { return base::UserDefaults::standard().getString("filename_1").value_or(""); }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(DocumentPagesTest, ANamedDocumentIsFetchedOnceAndShownFromTheFileFolder) {
  auto page = openDocument("handbook");
  const std::string file = userFolder() + "/file/handbook-2024.pdf";
  ASSERT_TRUE(base::files::isFile(file));
  EXPECT_EQ(held(), "handbook-2024.pdf");
  EXPECT_EQ(shown(*page->webView), base::files::fileAddressOf(file));
  EXPECT_EQ(fileRequests("handbook-2024.pdf"), 1u);
  EXPECT_EQ(server().requestsFor("pdf").back().param("name"), "handbook");

  // Again: the file held is shown without a fetch.
  nav->popViewController(false);
  page = openDocument("handbook");
  EXPECT_EQ(fileRequests("handbook-2024.pdf"), 1u);
  EXPECT_EQ(shown(*page->webView), base::files::fileAddressOf(file));

  // The held file has gone: fetched again rather than a white page.
  nav->popViewController(false);
  base::files::removeAll(file);
  page = openDocument("handbook");
  EXPECT_EQ(fileRequests("handbook-2024.pdf"), 2u);
  EXPECT_TRUE(base::files::isFile(file));
  EXPECT_EQ(shown(*page->webView), base::files::fileAddressOf(file));
}

// While the document comes, its own progress overlay shows (the list's
// spinner before it is down by then), and it goes when the file is in.
TEST_F(DocumentPagesTest, TheFetchShowsItsProgressUntilTheFileIsIn) {
  testsupport::HeldAnswer file(server(), "/course/doc/");
  auto page = std::make_shared<FileViewController>();
  page->setName("handbook");
  page->setType(1);
  nav->pushViewController(page, false);
  ASSERT_TRUE(app().loop().runUntil([&] { return fileRequests("handbook-2024.pdf") == 1; }, 20.0));
  app().loop().runFor(0.1);
  auto hud = ShowManager::sharedManager().hud;
  ASSERT_NE(hud, nullptr) << "no overlay while the document comes";
  EXPECT_EQ(hud->labelText, "下载中...");
  file.release();
  settle();
  EXPECT_EQ(shown(*page->webView), base::files::fileAddressOf(userFolder() + "/file/handbook-2024.pdf"));
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr);
}

TEST_F(DocumentPagesTest, FailuresShowTheFileHeldBefore) {
  openDocument("handbook");
  nav->popViewController(false);
  const std::string old = base::files::fileAddressOf(userFolder() + "/file/handbook-2024.pdf");

  // The server names a new file that cannot be fetched.
  server().handle("pdf", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"url", "/course/doc/handbook-2025.pdf"}});
  });
  auto page = openDocument("handbook");
  EXPECT_EQ(shown(*page->webView), old);
  EXPECT_EQ(held(), "handbook-2024.pdf");
  nav->popViewController(false);

  // An answer that names no file (its address null or missing) asks for none.
  for (const nlohmann::json& answer : {nlohmann::json{{"status", 1}, {"url", nullptr}}, nlohmann::json{{"status", 1}}}) {
    server().handle("pdf", [answer](const sample::RecordedRequest&) { return sample::jsonValueResponse(answer); });
    server().clearRequests();
    page = openDocument("handbook");
    EXPECT_EQ(server().requests().size(), 1u) << "only the look-up, for " << answer.dump();
    EXPECT_EQ(shown(*page->webView), old);
    nav->popViewController(false);
  }

  // An answer whose address, put after a base address without a path, names
  // another host ("http://127.0.0.1:port@localhost:port/..."): not fetched.
  const std::string base = app().baseUrl();
  const std::string root = base.substr(0, base.size() - 3);
  app().ctx().settings().set(base::Settings::kBaseUrl, root);
  const std::string other = "@localhost:" + std::to_string(server().port()) + "/tm/course/doc/handbook-2026.pdf";
  server().handlePath("/device/pdf.do", [other](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"url", other}});
  });
  page = openDocument("handbook");
  EXPECT_EQ(fileRequests("handbook-2026.pdf"), 0u) << "fetched from another host";
  EXPECT_EQ(shown(*page->webView), old);
  EXPECT_EQ(held(), "handbook-2024.pdf");
  app().ctx().settings().set(base::Settings::kBaseUrl, base);
  nav->popViewController(false);

  // No answer the document is known by, and no network.
  server().handle("pdf", [](const sample::RecordedRequest&) { return sample::jsonValueResponse({{"status", 0}}); });
  page = openDocument("handbook");
  EXPECT_EQ(shown(*page->webView), old);
  nav->popViewController(false);
  net::Reachability::shared().setOverride(net::NetworkStatus::None);
  page = openDocument("handbook");
  EXPECT_EQ(shown(*page->webView), old);

  // A type never fetched shows nothing.
  nav->popViewController(false);
  page = openDocument("calendar", 2);
  EXPECT_EQ(shown(*page->webView), "");
}

TEST_F(DocumentPagesTest, AnAddressPageOpensOnlyTheAcademysOwnPages) {
  struct Case {
    std::string address;
    bool opens;
  };
  const std::string base = app().baseUrl();
  const std::string portal = base.substr(0, base.size() - 3);
  const Case cases[] = {
      {portal + "/portal/info!mobileDetail.action?info.id=302", true},
      {"http://elsewhere.example/portal/1.html", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) {
    auto doc = std::make_shared<DocViewController>();
    doc->setFileName(c.address);
    doc->setTitleName(DocViewController::kRemoteTitle);
    nav->pushViewController(doc, false);
    settle();
    EXPECT_EQ(doc->title(), "推荐");
    EXPECT_EQ(shown(*doc->webView1), c.opens ? c.address : "") << c.address;
    if (c.opens) {
      // A link for a new window opens here; a link away does not.
      doc->webView1->clickLink(portal + "/portal/info!mobileDetail.action?info.id=301", true);
      EXPECT_NE(shown(*doc->webView1).find("info.id=301"), std::string::npos);
      doc->webView1->clickLink("http://elsewhere.example/", true);
      EXPECT_NE(shown(*doc->webView1).find("info.id=301"), std::string::npos);
    }
    nav->popViewController(false);
    settle();
  }
}

TEST_F(DocumentPagesTest, AResourceDocumentIsShownFromACopyOnOlderSystems) {
  const std::string resource = userFolder() + "/resource";
  base::files::createDirectories(resource);
  ASSERT_TRUE(base::files::writeFileAtomically(resource + "/guide.pdf", "%PDF-1.4 rules v1\n"));
  auto open = [&](const std::string& name, bool rules) {
    auto doc = std::make_shared<DocViewController>();
    doc->setFileName(name);
    doc->setIsRules(rules);
    nav->pushViewController(doc, false);
    settle();
    return doc;
  };
  auto doc = open("guide.pdf", true);
  EXPECT_EQ(doc->title(), "学员须知");
  const std::string copy = base::AppContext::current().tmpDirectory() + "/www/guide.pdf";
  EXPECT_EQ(shown(*doc->webView1), base::files::fileAddressOf(copy));
  EXPECT_EQ(base::files::readFile(copy), "%PDF-1.4 rules v1\n");
  nav->popViewController(false);

  // Opened again, the copy is replaced by the document as it is now.
  ASSERT_TRUE(base::files::writeFileAtomically(resource + "/guide.pdf", "%PDF-1.4 rules v2\n"));
  doc = open("guide.pdf", false);
  EXPECT_EQ(doc->title(), "资讯");
  EXPECT_EQ(base::files::readFile(copy), "%PDF-1.4 rules v2\n");
  nav->popViewController(false);

  // Names that are not plain names, and missing files, show nothing.
  for (const char* name : {"../db/Orvane.sqlite", "missing.pdf", ""}) {
    doc = open(name, false);
    EXPECT_EQ(shown(*doc->webView1), "") << name;
    nav->popViewController(false);
  }
}

}  // namespace
