// The request layer: what each operation sends, when its callbacks come, and
// what it does with the status overlay.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/net/HttpManager.h"
#include "core/util/ShowManager.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/net/HttpResponse.h"
#include "platform/ui/Image.h"
#include "tests/core/HubTestSupport.h"

namespace {

using hubtest::HubTest;

// Runs the request layer against the hub fixture's sample server, where SetUp adds an echo handler
// answering status 1 with the keyword and content parameters it read, so each test can see how its
// request was encoded.
class HttpManagerTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    server().handle("echo", [](const sample::RecordedRequest& r) {
      return sample::jsonValueResponse({{"status", 1}, {"keyword", r.param("keyword")}, {"content", r.param("content")}});
    });
  }
  HttpManager& http() { return HttpManager::sharedManager(); }
  ShowManager& show() { return ShowManager::sharedManager(); }
  // The overlay counts as up while ShowManager holds a hud; overlayMode reads that hud, so it is
  // called only after overlayUp held.
  bool overlayUp() { return show().hud != nullptr; }
  ui::OverlayMode overlayMode() { return show().hud->mode; }
};

// A GET with flag set puts up an indeterminate spinner with the loading label and logs its address
// at once; its success gets the raw body and leaves the spinner up.
TEST_F(HttpManagerTest, GetAnswersTheBodyAndLeavesItsSpinnerToTheCaller) {
  // The query carries Chinese text and a space, which come back whole only if the address was
  // escaped.
  GetModel get(device("echo.do?keyword=公文 写作"));
  get.flag = true;
  std::optional<std::string> body;
  base::log::Capture log;
  http().doGetJson(get, [&](const std::string& b) { body = b; }, [](const net::HttpError*) { FAIL(); });
  ASSERT_TRUE(overlayUp());
  EXPECT_EQ(overlayMode(), ui::OverlayMode::Indeterminate);
  EXPECT_EQ(show().hud->labelText, "加载中,请稍后...");
  EXPECT_TRUE(log.contains("get urlstr = " + get.urlStr));

  ASSERT_TRUE(waitFor([&] { return body.has_value(); }));
  // The address was escaped: the server read the query back intact.
  EXPECT_EQ(nlohmann::json::parse(*body)["keyword"], "公文 写作");
  EXPECT_TRUE(overlayUp()) << "the spinner stays until the caller dismisses it";
  show().dismiss();
  EXPECT_FALSE(overlayUp());
}

// Cutting the connection after 3 bytes fails both GET and POST: the overlay comes down first and
// the failure callback runs 0.2 s after that, which runFor(0.19) then runFor(0.011) bracket.
TEST_F(HttpManagerTest, FailuresComeAfterTheOverlayClosedAndTwoTenthsLater) {
  server().setControl("echo", {.dropAfterBytes = 3});
  struct Case {
    const char* name;
    std::function<void(HttpManager::FailBlock)> start;
  };
  const std::vector<Case> cases = {
      {"GET",
       [&](HttpManager::FailBlock fail) {
         GetModel get(device("echo.do"));
         get.flag = true;
         http().doGetJson(get, [](const std::string&) { ADD_FAILURE() << "no success"; }, fail);
       }},
      {"POST",
       [&](HttpManager::FailBlock fail) {
         PostModel post;
         post.urlStr = device("echo.do");
         post.flag = true;
         post.params["content"] = "x";
         http().doPostJson(post, [](const std::string&) { ADD_FAILURE() << "no success"; }, fail);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = false;
    bool hadError = false;
    // The callback records that it ran with an error set and checks that the overlay was already
    // gone.
    c.start([&](const net::HttpError* error) {
      failed = true;
      hadError = error && error->isError();
      EXPECT_FALSE(overlayUp()) << "the overlay closes before the failure is reported";
    });
    ASSERT_TRUE(overlayUp());
    // Once the overlay closes, the failure must still be pending.
    ASSERT_TRUE(waitFor([&] { return !overlayUp(); }));
    EXPECT_FALSE(failed);
    app().loop().runFor(0.19);
    EXPECT_FALSE(failed) << "never earlier than 0.2 s";
    app().loop().runFor(0.011);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(hadError);
  }
}

// POST success is held back like a failure: the overlay closes and the body comes 0.2 s later;
// content with & and = comes back whole, so the fields were form-encoded, in a single POST
// request.
TEST_F(HttpManagerTest, PostSendsItsFieldsAndAnswersAfterTheOverlayClosed) {
  PostModel post;
  post.urlStr = device("echo.do?keyword=中文 查询");
  post.flag = true;
  post.params["content"] = "评价 & 内容=1";
  std::optional<std::string> body;
  bool overlayAtSuccess = true;
  base::log::Capture log;
  http().doPostJson(post,
                    [&](const std::string& b) {
                      body = b;
                      overlayAtSuccess = overlayUp();
                    },
                    [](const net::HttpError*) { FAIL(); });
  EXPECT_TRUE(log.contains("post urlstr = " + post.urlStr));
  ASSERT_TRUE(overlayUp());
  ASSERT_TRUE(waitFor([&] { return !overlayUp(); }));
  EXPECT_FALSE(body);
  app().loop().runFor(0.2);
  ASSERT_TRUE(body);
  EXPECT_FALSE(overlayAtSuccess);
  auto answer = nlohmann::json::parse(*body);
  EXPECT_EQ(answer["keyword"], "中文 查询");
  EXPECT_EQ(answer["content"], "评价 & 内容=1");
  ASSERT_EQ(server().requestsFor("echo").size(), 1u);
  EXPECT_EQ(server().requestsFor("echo")[0].method, "POST");
}

// Offline, a GET and an upload each call their failure with a null error before returning, so the
// count is 2 right after the calls, with no overlay put up and no request reaching the server.
TEST_F(HttpManagerTest, OfflineGetAndUploadFailAtOnceWithoutSending) {
  offline();
  int failures = 0;
  auto fail = [&](const net::HttpError* error) {
    EXPECT_EQ(error, nullptr);
    ++failures;
  };
  GetModel get(device("echo.do"));
  get.flag = true;
  http().doGetJson(get, [](const std::string&) { FAIL(); }, fail);
  auto upload = PostModel::initWithType(0);
  upload->urlStr = device("echo.do");
  http().doUploadImage(*upload, [](const std::string&) { FAIL(); }, fail);
  EXPECT_EQ(failures, 2);
  EXPECT_FALSE(overlayUp());
  EXPECT_TRUE(server().requestsFor("echo").empty());
}

// Two rounds of a layout-2 upload of three images: each round gets its own folder under the user's
// upload folder, fields image0 to image2 naming imageN.jpg inside it.
TEST_F(HttpManagerTest, UploadOfThreeImagesSendsNumberedFilesAndClosesItsProgress) {
  std::vector<std::shared_ptr<ui::Image>> images = {ui::Image::filled({8, 8}, ui::Color::redColor()),
                                                    ui::Image::filled({8, 8}, ui::Color::greenColor()),
                                                    ui::Image::filled({8, 8}, ui::Color::blueColor())};
  std::vector<std::string> folders;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    server().clearRequests();
    auto upload = PostModel::initWithType(2);
    upload->urlStr = device("echo.do");
    upload->params["relation_id"] = "801";
    upload->setImageArray(images);
    ASSERT_TRUE(upload->imageDict);
    ASSERT_EQ(upload->imageDict->size(), 3u);
    EXPECT_EQ(base::files::parentPath(upload->uploadFolder), base::files::join(userFolder(), "upload"));
    for (const std::string& earlier : folders) EXPECT_NE(upload->uploadFolder, earlier) << "a folder of its own";
    folders.push_back(upload->uploadFolder);
    for (int i = 0; i < 3; ++i) {
      const std::string field = "image" + std::to_string(i);
      EXPECT_EQ(upload->imageDict->at(field), base::files::join(upload->uploadFolder, field + ".jpg"));
    }
    bool succeeded = false;
    bool overlayAtSuccess = true;
    http().doUploadImage(*upload,
                         [&](const std::string&) {
                           succeeded = true;
                           overlayAtSuccess = overlayUp();
                         },
                         [](const net::HttpError*) { FAIL(); });
    // Uploads show a determinate progress overlay with the upload label, already closed by the
    // time success runs.
    ASSERT_TRUE(overlayUp());
    EXPECT_EQ(overlayMode(), ui::OverlayMode::Determinate);
    EXPECT_EQ(show().hud->labelText, "上传中...");
    ASSERT_TRUE(waitFor([&] { return succeeded; }));
    EXPECT_FALSE(overlayAtSuccess) << "the last progress report of 1.0 closed the overlay";

    // The server got one request carrying the relation_id field and three file parts, each named
    // after its field.
    auto sent = server().requestsFor("echo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("relation_id"), "801");
    ASSERT_EQ(sent[0].files.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const auto* part = sent[0].file("image" + std::to_string(i));
      ASSERT_TRUE(part);
      EXPECT_EQ(part->filename, "image" + std::to_string(i) + ".jpg");
      EXPECT_EQ(part->content.substr(0, 2), "\xFF\xD8");  // a JPEG
    }
  }
  // Each upload's files went with it.
  EXPECT_TRUE(base::files::listDirectory(base::files::join(userFolder(), "upload")).empty());
}

// Layout 0 makes one field named image even from two images, layout 1 numbers from image0, layout
// 5 makes an empty dictionary, and a plain PostModel has no dictionary at all.
TEST_F(HttpManagerTest, LayoutsZeroAndOneNameTheirSingleField) {
  auto image = ui::Image::filled({4, 4});
  auto zero = PostModel::initWithType(0);
  zero->setImageArray({image, image});
  ASSERT_EQ(zero->imageDict->size(), 1u);
  EXPECT_EQ(zero->imageDict->at("image"), base::files::join(zero->uploadFolder, "image.jpg"));
  auto one = PostModel::initWithType(1);
  one->setImageArray({image});
  EXPECT_EQ(one->imageDict->at("image0"), base::files::join(one->uploadFolder, "image0.jpg"));
  auto other = PostModel::initWithType(5);
  other->setImageArray({image});
  EXPECT_TRUE(other->imageDict->empty());
  PostModel plain;
  EXPECT_FALSE(plain.imageDict);
}

// An upload cut after 2 bytes fails with an error after its progress overlay is gone, so the
// caller's failure text can take the hud.
TEST_F(HttpManagerTest, AnUploadThatFailsHalfwayClosesItsProgressFirst) {
  server().setControl("echo", {.dropAfterBytes = 2});
  auto upload = PostModel::initWithType(0);
  upload->urlStr = device("echo.do");
  upload->setImageArray({ui::Image::filled({8, 8})});
  bool failed = false;
  bool overlayAtFailure = true;
  http().doUploadImage(*upload, [](const std::string&) { FAIL(); },
                       [&](const net::HttpError* error) {
                         failed = true;
                         overlayAtFailure = overlayUp();
                         EXPECT_TRUE(error && error->isError());
                       });
  ASSERT_TRUE(waitFor([&] { return failed; }));
  EXPECT_FALSE(overlayAtFailure);
  // The caller's failure text can now be shown.
  show().showInfo("上传失败");
  EXPECT_EQ(show().hud->labelText, "上传失败");
}

// Synchronous GETs answer the body on return: an unreachable port gives no body and status 0,
// while a 503 answer still gives its body and status.
TEST_F(HttpManagerTest, SynchronousCallsBlockAndReport) {
  server().handle("text", [](const sample::RecordedRequest& r) { return sample::textResponse("got " + r.param("q")); });
  EXPECT_EQ(http().doGetJsonSync(GetModel(device("text.do?q=abc"))).value_or(""), "got abc");
  int status = -1;
  EXPECT_FALSE(http().doGetJsonSync(GetModel("http://127.0.0.1:1/tm/device/echo.do"), &status));
  EXPECT_EQ(status, 0);
  // An error answer is an answer: its body and status come back.
  server().setControl("text", {.status = 503});
  auto page = http().doGetJsonSync(GetModel(device("text.do?q=abc")), &status);
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("503"), std::string::npos) << *page;
  EXPECT_EQ(status, 503);

  PostModel post;
  post.urlStr = device("echo.do");
  post.params["content"] = "report";
  post.flag = true;
  // After the synchronous POST the loop is drained, and by then its spinner is closed and the
  // server holds one request with its content.
  http().doPostJsonSync(post);
  app().loop().drain();
  EXPECT_FALSE(overlayUp()) << "the synchronous POST closes its own spinner";
  ASSERT_EQ(server().requestsFor("echo").size(), 1u);
  EXPECT_EQ(server().requestsFor("echo")[0].param("content"), "report");
}

// Every kind of request, started while another overlay is up (so its own
// spinner or progress is dropped), leaves that overlay alone, whatever the
// outcome.
TEST_F(HttpManagerTest, ARequestTakesDownOnlyTheOverlayItPutUp) {
  // Each case starts one kind of request, with or without a spinner, answered or cut at 0 bytes;
  // done comes from either callback, or right after the synchronous POST returns.
  struct Case {
    const char* name;
    bool fail;
    std::function<void(std::function<void()> done)> start;
  };
  // Each builder captures flag by value, as the lambda it returns outlives the call that made it.
  auto getWith = [&](bool flag) {
    return [&, flag](std::function<void()> done) {
      GetModel get(device("echo.do"));
      get.flag = flag;
      http().doGetJson(get, [done](const std::string&) { done(); }, [done](const net::HttpError*) { done(); });
    };
  };
  auto postWith = [&](bool flag) {
    return [&, flag](std::function<void()> done) {
      PostModel post;
      post.urlStr = device("echo.do");
      post.flag = flag;
      post.params["content"] = "x";
      http().doPostJson(post, [done](const std::string&) { done(); }, [done](const net::HttpError*) { done(); });
    };
  };
  auto syncPostWith = [&](bool flag) {
    return [&, flag](std::function<void()> done) {
      PostModel post;
      post.urlStr = device("echo.do");
      post.flag = flag;
      http().doPostJsonSync(post);
      done();
    };
  };
  // Uploads take no flag: layout 0 with a single image.
  auto upload = [&](std::function<void()> done) {
    auto model = PostModel::initWithType(0);
    model->urlStr = device("echo.do");
    model->setImageArray({ui::Image::filled({8, 8})});
    http().doUploadImage(*model, [done](const std::string&) { done(); }, [done](const net::HttpError*) { done(); });
  };
  const std::vector<Case> cases = {
      {"GET with spinner, answered", false, getWith(true)},
      {"GET with spinner, failed", true, getWith(true)},
      {"POST with spinner, answered", false, postWith(true)},
      {"POST with spinner, failed", true, postWith(true)},
      {"POST without spinner, answered", false, postWith(false)},
      {"POST without spinner, failed", true, postWith(false)},
      {"synchronous POST with spinner", false, syncPostWith(true)},
      {"synchronous POST without spinner", false, syncPostWith(false)},
      {"upload, answered", false, upload},
      {"upload, failed", true, upload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Failing cases have the server drop the connection before any byte; the others get a default
    // control.
    server().setControl("echo", c.fail ? sample::Control{.dropAfterBytes = 0} : sample::Control{});
    // The ticket names this other overlay, so the test can check and dismiss exactly it.
    const ShowManager::Ticket other = show().showWithInfo("别人的加载");
    bool done = false;
    c.start([&] { done = true; });
    // The outcome comes with the answer or 0.2 s later on the clock.
    for (int i = 0; i < 2000 && !done; ++i) {
      waitForNetwork();
      if (!done) app().loop().runFor(0.01);
    }
    ASSERT_TRUE(done);
    // A further 0.3 s lets any teardown held back by 0.2 s run before the other overlay is
    // checked.
    app().loop().runFor(0.3);
    // The other overlay is still showing with its own label, and dismissing its ticket leaves no
    // hud for the next case.
    EXPECT_TRUE(show().isShowing(other));
    ASSERT_TRUE(overlayUp());
    EXPECT_EQ(show().hud->labelText, "别人的加载");
    show().dismiss(other);
    EXPECT_FALSE(overlayUp());
  }
}

}  // namespace
