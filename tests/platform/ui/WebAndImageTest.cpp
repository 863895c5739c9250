// Web views and image views load through the HTTP client and the image
// cache, from the sample server.
#include <fstream>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Records each delegate callback as a line, so a test can compare the exact order of events, and
// keeps the two flags that waitFor polls.
class PageLog : public ui::WebViewDelegate {
 public:
  std::vector<std::string> events;
  bool finished = false;
  bool failed = false;
  bool shouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& r, ui::WebViewNavigationType t) override {
    // Only the last path segment is logged and compared, so "first.do" stands for the whole base_
    // address. With no '/' at all, rfind gives npos, npos + 1 wraps to 0, and the whole string is
    // kept.
    std::string path = r.url.substr(r.url.rfind('/') + 1);
    events.push_back("should " + path + (t == ui::WebViewNavigationType::BackForward ? " (back)" : ""));
    // Refusing "blocked.do" is how the tests check that a vetoed link or redirect loads nothing
    // and is never requested from the server.
    return path != "blocked.do";
  }
  void webViewDidStartLoad(ui::WebView&) override {
    events.push_back("start");
    // Both flags are reset at each start, so a result left by an earlier load in the same view
    // cannot end the next waitFor early.
    finished = failed = false;
  }
  void webViewDidFinishLoad(ui::WebView& w) override {
    events.push_back("finish " + w.title());
    finished = true;
  }
  void didFailLoadWithError(ui::WebView&, const std::string& e) override {
    events.push_back("fail");
    failed = true;
  }
};

// Asks the base fixture for a sample server, then registers two HTML pages on it before each test.
class WebAndImageTest : public UiTest {
 protected:
  bool withServer() const override { return true; }
  void SetUp() override {
    UiTest::SetUp();
    // Builds a complete HTML document with a title, which the finish event reports through
    // WebView::title().
    auto page = [](const std::string& title, const std::string& body) {
      return sample::Response{200, "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
                              "text/html; charset=utf-8"};
    };
    app().server().handle("first", [page](const sample::RecordedRequest&) {
      // One link and one iframe: the iframe shows up as its own "should frame.do" event, but
      // links() lists only the anchor.
      return page("First", "<a href=\"second.do\">next</a> <iframe src=\"frame.do\"></iframe>");
    });
    app().server().handle("second", [page](const sample::RecordedRequest&) {
      // The title holds an HTML entity and the tests expect "Second & last", so titles arrive
      // decoded. The link is an absolute path onto blocked.do, which PageLog refuses.
      return page("Second &amp; last", "<a href='/tm/device/blocked.do'>x</a>");
    });
    // Handlers are registered by bare name ("first"), while requests go to base_ plus "first.do".
    base_ = app().baseUrl() + "/device/";
  }
  // Runs the loop for up to ten seconds until the delegate reports a finish or a failure. False
  // means a timeout, which is why callers wrap it in ASSERT_TRUE.
  bool waitFor(PageLog& log) {
    return loop().runUntil([&] { return log.finished || log.failed; }, 10.0);
  }
  std::string base_;
};

TEST_F(WebAndImageTest, WebViewLoadsFollowsLinksAndGoesBack) {
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 64, 320, 504});
  PageLog log;
  web->delegate = &log;
  web->loadRequest(ui::URLRequest(base_ + "first.do"));
  ASSERT_TRUE(waitFor(log));
  // The iframe is asked about after "start", and there is only one finish for the page as a whole.
  EXPECT_EQ(log.events, (std::vector<std::string>{"should first.do", "start", "should frame.do", "finish First"}));
  ASSERT_EQ(web->links().size(), 1u);
  EXPECT_EQ(web->links()[0], base_ + "second.do");
  EXPECT_FALSE(web->canGoBack());

  log.events.clear();
  web->clickLink(web->links()[0]);
  ASSERT_TRUE(waitFor(log));
  EXPECT_EQ(log.events, (std::vector<std::string>{"should second.do", "start", "finish Second & last"}));
  EXPECT_TRUE(web->canGoBack());
  log.events.clear();
  web->clickLink(web->links()[0]);
  // A refused start produces no "start" event, and the whole exchange happens inside clickLink, so
  // no waitFor is needed.
  EXPECT_EQ(log.events, (std::vector<std::string>{"should blocked.do"})) << "a refused start loads nothing";

  log.events.clear();
  web->goBack();
  ASSERT_TRUE(waitFor(log));
  // Going back is offered to the delegate as a BackForward navigation; only the first event is
  // checked.
  EXPECT_EQ(log.events.front(), "should first.do (back)");
  EXPECT_EQ(web->request()->url, base_ + "first.do");
  EXPECT_FALSE(web->canGoBack());
  EXPECT_TRUE(web->canGoForward());
  // Evaluating script yields an empty string even for a plain property such as the title.
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "") << "no script runs";
}

TEST_F(WebAndImageTest, ARedirectIsFollowedOnlyWhereTheDelegateAllows) {
  // Returns a handler that answers 302 with a Location header. "second.do" is relative to the
  // requested address, while the other target is an absolute path.
  auto redirectTo = [](const std::string& where) {
    return [where](const sample::RecordedRequest&) {
      sample::Response r{302, "", "text/html"};
      r.headers.emplace_back("Location", where);
      return r;
    };
  };
  app().server().handle("moved", redirectTo("second.do"));
  app().server().handle("away", redirectTo("/tm/device/blocked.do"));
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 480});
  PageLog log;
  web->delegate = &log;
  web->loadRequest(ui::URLRequest(base_ + "moved.do"));
  ASSERT_TRUE(waitFor(log));
  // The redirect target goes through shouldStartLoad as well, with no second "start", and
  // request() then holds the target's address.
  EXPECT_EQ(log.events, (std::vector<std::string>{"should moved.do", "start", "should second.do",
                                                  "finish Second & last"}));
  EXPECT_EQ(web->request()->url, base_ + "second.do");

  log.events.clear();
  web->loadRequest(ui::URLRequest(base_ + "away.do"));
  ASSERT_TRUE(waitFor(log));
  // A refused redirect ends the load with a failure instead of a finish.
  EXPECT_EQ(log.events, (std::vector<std::string>{"should away.do", "start", "should blocked.do", "fail"}));
  EXPECT_TRUE(app().server().requestsFor("blocked").empty()) << "the refused address was never asked for";
}

TEST_F(WebAndImageTest, WebViewFailuresAndCachePolicies) {
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 480});
  PageLog log;
  web->delegate = &log;
  // Cache-only policy with an empty cache: the load must fail without any request reaching the
  // server.
  web->loadRequest(ui::URLRequest(base_ + "first.do", ui::URLRequestCachePolicy::ReturnCacheDataDontLoad));
  ASSERT_TRUE(waitFor(log));
  EXPECT_TRUE(log.failed) << "nothing cached, and loading is not allowed";
  EXPECT_TRUE(app().server().requestsFor("first").empty());

  web->loadRequest(ui::URLRequest(base_ + "first.do"));
  ASSERT_TRUE(waitFor(log));
  ASSERT_TRUE(log.finished);
  web->loadRequest(ui::URLRequest(base_ + "first.do", ui::URLRequestCachePolicy::ReturnCacheDataDontLoad));
  ASSERT_TRUE(waitFor(log));
  EXPECT_TRUE(log.finished) << "now it is in the cache";
  // The second cache-only load was answered from the cache, so the server saw one request in
  // total.
  EXPECT_EQ(app().server().requestsFor("first").size(), 1u);
  // Empties the shared cache, so later loads cannot be answered from it.
  ui::URLCache::shared().removeAllCachedResponses();

  // Nothing answers at this address, so the load ends in a failure event.
  web->loadRequest(ui::URLRequest("http://127.0.0.1:1/nothing"));
  ASSERT_TRUE(waitFor(log));
  EXPECT_TRUE(log.failed);
  web->loadRequest(ui::URLRequest("file:///no/such/page.html"));
  ASSERT_TRUE(waitFor(log));
  EXPECT_TRUE(log.failed);
  std::string path = app().home() + "/page.html";
  ASSERT_TRUE(base::files::writeFileAtomically(path, "<title>Local</title>"));
  web->loadRequest(ui::URLRequest("file://" + path));
  ASSERT_TRUE(waitFor(log));
  EXPECT_EQ(web->title(), "Local");
}

TEST_F(WebAndImageTest, APdfReadsAsTheTextOfItsPages) {
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 480});
  PageLog log;
  web->delegate = &log;
  web->loadRequest(ui::URLRequest(base::files::fileAddressOf(testsupport::fixturePath("pdf/lesson.pdf"))));
  ASSERT_TRUE(waitFor(log));
  // A PDF is shown as text, one line per page, each "page n/total: " followed by that page's text.
  EXPECT_EQ(web->lines(), (std::vector<std::string>{"page 1/4: 1", "page 2/4: 2", "page 3/4: 3", "page 4/4: 4"}));
  const std::string path = app().home() + "/broken.pdf";
  ASSERT_TRUE(base::files::writeFileAtomically(path, "%PDF-1.4 and nothing more"));
  web->loadRequest(ui::URLRequest(base::files::fileAddressOf(path)));
  ASSERT_TRUE(waitFor(log));
  // A file with only a PDF header yields one fixed line instead of pages.
  EXPECT_EQ(web->lines(), (std::vector<std::string>{"(a PDF document that does not open)"}));
}

TEST_F(WebAndImageTest, ImageViewShowsThePlaceholderUntilTheLatestPictureArrives) {
  // Both handlers answer with these same 40 by 30 JPEG bytes. That size is what tells an arrived
  // picture apart from the 10 by 10 placeholder.
  std::string jpeg = ui::PhotoLibrary::samplePicture(40, 30, 2)->jpegData(0.5);
  app().server().handle("pic", [jpeg](const sample::RecordedRequest&) { return sample::Response{200, jpeg, "image/jpeg"}; });
  app().server().handle("slow", [jpeg](const sample::RecordedRequest&) { return sample::Response{200, jpeg, "image/jpeg"}; });
  sample::Control slow;
  slow.delaySeconds = 0.3;
  // The delay makes any answer to "slow" arrive after the answer to "pic".
  app().server().setControl("slow", slow);
  auto placeholder = ui::Image::filled({10, 10});
  placeholder->name = "nullpic";
  auto view = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 40, 30});

  // A reused view: the slow earlier address must not win over the later one.
  int completions = 0;
  // Counts calls of the first completion. The second setImageWithURL on the same view takes its
  // place, and the test expects this count to stay at zero.
  view->setImageWithURL(base_ + "slow.do", placeholder, [&](std::shared_ptr<ui::Image>, const std::string&) { ++completions; });
  std::string error = "pending";
  view->setImageWithURL(base_ + "pic.do", placeholder, [&](std::shared_ptr<ui::Image>, const std::string& e) { error = e; });
  // The placeholder is shown at once, before any network answer.
  EXPECT_EQ(view->image(), placeholder);
  ASSERT_TRUE(loop().runUntil([&] { return error != "pending"; }, 10.0));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->size, (ui::Size{40, 30}));
  // Whatever became of the slow load (it was cancelled, or answered), the
  // network thread is done with it.
  ASSERT_TRUE(loop().runUntil([] { return net::HttpClient::shared().activeTransfers() == 0; }, 20.0));
  // Runs any main-thread work still queued, so a late completion of the slow load would be counted
  // before the check below.
  loop().drain();
  EXPECT_EQ(completions, 0) << "the earlier load was dropped";
  EXPECT_EQ(view->image()->size, (ui::Size{40, 30}));
  EXPECT_EQ(view->imageURL(), base_ + "pic.do");

  // No handler is registered for "missing", so this load has to end with a non-empty error.
  view->setImageWithURL(base_ + "missing.do", placeholder, [&](std::shared_ptr<ui::Image>, const std::string& e) { error = e; });
  error = "pending";
  ASSERT_TRUE(loop().runUntil([&] { return error != "pending"; }, 10.0));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(view->image(), placeholder) << "the placeholder stays on failure";
}

}  // namespace
}  // namespace uitest
