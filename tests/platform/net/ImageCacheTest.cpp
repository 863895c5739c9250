// The image download-and-cache service: fetched once into the cache folder,
// answered from it afterwards, shared between overlapping loads,
// cancellable per caller, clearable.

#include <gtest/gtest.h>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/ImageCache.h"
#include "tests/support/TestApp.h"

namespace {

using net::ImageCache;

// The body every avatar request except "missing" gets: an 8-byte header plus 2000 filler bytes,
// 2008 bytes in all, compared byte for byte with loaded data.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, '\x42');

class ImageCacheTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    app().server().handle("avatar", [](const sample::RecordedRequest& r) {
      // Only the id "missing" gets a 404 HTML page; every other id gets the same image, so loads
      // differ only by URL.
      if (r.param("id") == "missing") return sample::Response{404, "<html>no</html>", "text/html"};
      return sample::Response{200, kPng, "image/png"};
    });
  }
  std::string url(const std::string& id) { return app().baseUrl() + "/device/avatar.do?id=" + id; }

  // Starts a load and runs the app loop for up to 10 seconds until the callback fires; if it never
  // does, a default Result is returned so later checks fail rather than crash.
  ImageCache::Result load(const std::string& address) {
    std::optional<ImageCache::Result> got;
    ImageCache::shared().load(address, [&](const ImageCache::Result& r) { got = r; });
    // The callback must be deferred even for a cached answer; a call made inside load() would set
    // got before this check.
    EXPECT_FALSE(got.has_value());  // never inside load()
    EXPECT_TRUE(app().loop().runUntil([&] { return got.has_value(); }, 10));
    return got.value_or(ImageCache::Result{});
  }
};

TEST_F(ImageCacheTest, FetchesOnceThenAnswersFromTheCacheUntilCleared) {
  auto& cache = ImageCache::shared();
  EXPECT_EQ(cache.directory(), app().ctx().libraryDirectory() + "/Caches/images");
  EXPECT_FALSE(cache.cachedPath(url("7")));

  auto first = load(url("7"));
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first.fromCache);
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(first.data == kPng);
  EXPECT_EQ(cache.cachedPath(url("7")).value_or(""), first.path);

  auto second = load(url("7"));
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second.fromCache);
  EXPECT_TRUE(second.data == kPng);
  // Two loads reached the server only once, so the second was answered from disk.
  EXPECT_EQ(app().server().requestsFor("avatar").size(), 1u);
  EXPECT_GT(cache.diskSize(), 0);

  cache.clearDisk();
  EXPECT_EQ(cache.diskSize(), 0);
  EXPECT_FALSE(cache.cachedPath(url("7")));
  auto third = load(url("7"));
  EXPECT_FALSE(third.fromCache);
  // After clearDisk the same URL goes to the network again, raising the count to 2.
  EXPECT_EQ(app().server().requestsFor("avatar").size(), 2u);
}

TEST_F(ImageCacheTest, FailuresStoreNothing) {
  auto missing = load(url("missing"));
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(ImageCache::shared().cachedPath(url("missing")));

  // Port 1 on loopback is expected to refuse connections, giving a transport error rather than an
  // HTTP status.
  auto unreachable = load("http://127.0.0.1:1/a.png");
  EXPECT_FALSE(unreachable.ok());
  EXPECT_TRUE(unreachable.error.isError());
  EXPECT_EQ(ImageCache::shared().diskSize(), 0);
}

TEST_F(ImageCacheTest, OverlappingLoadsShareOneRequestAndCancelIsPerCaller) {
  auto& cache = ImageCache::shared();
  int a = 0, b = 0, c = 0;
  cache.load(url("9"), [&](const ImageCache::Result& r) { a += r.ok(); });
  auto tb = cache.load(url("9"), [&](const ImageCache::Result&) { ++b; });
  cache.load(url("9"), [&](const ImageCache::Result& r) { c += r.ok(); });
  // Cancels only the second caller's callback; the shared request still runs for the other two.
  cache.cancel(tb);
  ASSERT_TRUE(app().loop().runUntil([&] { return a + c == 2; }, 10));
  EXPECT_EQ(b, 0);
  // Three overlapping loads of one URL produced a single request.
  EXPECT_EQ(app().server().requestsFor("avatar").size(), 1u);

  // A cached answer waits for the loop's next turn and can be cancelled too.
  bool called = false;
  auto t = cache.load(url("9"), [&](const ImageCache::Result&) { called = true; });
  cache.cancel(t);
  // Runs the loop's queued work, which is where the cached answer would have been delivered had it
  // not been cancelled.
  app().loop().drain();
  EXPECT_FALSE(called);
}

}  // namespace
