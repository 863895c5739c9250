// The HTTP client against the sample server: what goes out (form and
// multipart bodies, gzip acceptance), what comes back (status, headers,
// body, the gzip flag), failures, and synchronous calls.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "tests/platform/net/RawHttpServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/KeptConnections.h"
#include "tests/support/TestApp.h"

namespace {

using net::HttpClient;
using net::HttpError;
using net::HttpRequest;

// Fixture over the test app: device builds an address on the app's sample server, and run drives
// one asynchronous request to its end on the app's main loop.
class HttpClientTest : public testsupport::TestAppTest {
 protected:
  // Handlers registered with server().handle(name) are reached at "/device/<name>.do"; for example
  // "hello" gives baseUrl + "/device/hello.do".
  std::string device(const std::string& action) { return app().baseUrl() + "/device/" + action + ".do"; }

  // Starts the request and runs the loop until it called back.
  void run(const std::shared_ptr<HttpRequest>& r) {
    // The wrapped callbacks capture ended by reference, so the request must call back before run
    // returns; runUntil waits for that.
    bool ended = false;
    // Callbacks a test set before calling run are kept and called after ended is set, so the test
    // still sees its own finished or failed callback.
    auto finished = r->onFinished;
    auto failed = r->onFailed;
    r->onFinished = [&, finished](HttpRequest& x) {
      ended = true;
      if (finished) finished(x);
    };
    r->onFailed = [&, failed](HttpRequest& x) {
      ended = true;
      if (failed) failed(x);
    };
    HttpClient::shared().start(r);
    // An ASSERT in a void helper only leaves run; after a wait that ran out, the calling test
    // carries on with the request still unfinished.
    ASSERT_TRUE(app().loop().runUntil([&] { return ended; }, 10));
  }
};

TEST_F(HttpClientTest, ReportsWhetherTheAnswerCameGzipEncoded) {
  app().server().handle("hello", [](const sample::RecordedRequest&) {
    return sample::jsonResponse(R"({"status":1,"text":"你好"})");
  });
  struct Case {
    bool acceptGzip;
    bool plainServer;
    bool expectGzipped;
    bool expectInflatedJson;
  };
  // Three cases. Accepting gzip from a gzipping server yields a gzipped, inflated body. A plain
  // server yields an unflagged body. Not accepting while the server still gzips yields the gzipped
  // flag with the raw stream as the body.
  for (Case c : {Case{true, false, true, true}, Case{true, true, false, true}, Case{false, false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "accept " << c.acceptGzip << " plain " << c.plainServer);
    app().server().clearRequests();
    // The plain control makes the sample server answer this handler without gzip.
    app().server().setControl("hello", sample::Control{.plain = c.plainServer});
    auto r = std::make_shared<HttpRequest>(device("hello"));
    r->acceptGzip = c.acceptGzip;
    run(r);
    EXPECT_FALSE(r->response.failed());
    EXPECT_EQ(r->response.status, 200);
    EXPECT_EQ(r->response.gzipped, c.expectGzipped);
    if (c.expectInflatedJson) {
      auto j = nlohmann::json::parse(r->response.body);
      EXPECT_EQ(j["text"], "你好");
    } else {
      // Not accepted, so not inflated: the raw gzip stream is the body.
      ASSERT_GE(r->response.body.size(), 2u);
      // 0x1f 0x8b are the two magic bytes that open every gzip stream.
      EXPECT_EQ(static_cast<unsigned char>(r->response.body[0]), 0x1f);
      EXPECT_EQ(static_cast<unsigned char>(r->response.body[1]), 0x8b);
    }
    auto sent = app().server().requestsFor("hello");
    ASSERT_EQ(sent.size(), 1u);
    // Accept-Encoding goes out only when acceptGzip asks for it; header names arrive lowercased in
    // the recorded request.
    EXPECT_EQ(sent[0].headers.count("accept-encoding") > 0, c.acceptGzip);
  }
}

TEST_F(HttpClientTest, FormFieldsArriveAsSent) {
  app().server().handle("form", [](const sample::RecordedRequest&) { return sample::textResponse("ok"); });
  auto r = std::make_shared<HttpRequest>(device("form"));
  // Values hold the form's own delimiters, a space, non-ASCII text and an escape sequence, so any
  // encoding slip shows in the decoded params.
  r->addField("name", "张三 &=+#");
  r->addField("note", "a=b&c=d%20e");
  // An empty value must still travel as a field of its own.
  r->addField("empty", "");
  run(r);
  ASSERT_FALSE(r->response.failed());
  EXPECT_EQ(r->response.body, "ok");
  auto sent = app().server().requestsFor("form");
  ASSERT_EQ(sent.size(), 1u);
  // Adding fields makes the request a form POST.
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[0].param("name"), "张三 &=+#");
  EXPECT_EQ(sent[0].param("note"), "a=b&c=d%20e");
  EXPECT_EQ(sent[0].params.count("empty"), 1u);
  // Fields travel in the order added. A space becomes %20 rather than '+', and '%' itself becomes
  // %25, so "d%20e" arrives as "d%2520e" and decodes back unchanged. The empty field is sent as
  // "empty=".
  EXPECT_EQ(sent[0].body,
            "name=%E5%BC%A0%E4%B8%89%20%26%3D%2B%23&note=a%3Db%26c%3Dd%2520e&empty=");
}

// Headers added to a request go with both the asynchronous start and the synchronous send.
TEST_F(HttpClientTest, ExtraHeadersGoWithEveryKindOfRequest) {
  app().server().handle("headers", [](const sample::RecordedRequest&) { return sample::textResponse("ok"); });
  auto plain = std::make_shared<HttpRequest>(device("headers"));
  plain->headers.emplace_back("X-Lesson", "7");
  run(plain);
  HttpRequest sync(device("headers"));
  sync.headers.emplace_back("X-Lesson", "8");
  HttpClient::shared().send(sync);
  auto sent = app().server().requestsFor("headers");
  ASSERT_EQ(sent.size(), 2u);
  // The server keys headers in lowercase, so "X-Lesson" is looked up as "x-lesson".
  EXPECT_EQ(sent[0].headers["x-lesson"], "7");
  EXPECT_EQ(sent[1].headers["x-lesson"], "8");
}

TEST_F(HttpClientTest, MultipartCarriesFieldsAndFilesNamedByTheirLastComponent) {
  app().server().handle("upload", [](const sample::RecordedRequest&) { return sample::jsonResponse(R"({"status":1})"); });
  // 3 MiB whose bytes vary with their offset, large enough for several progress reports; a dropped
  // or shifted block would change the content.
  std::string content(3 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 3);
  std::string dir = base::files::join(app().home(), "Documents/upload");
  ASSERT_TRUE(base::files::createDirectories(dir));
  // A space in the file name checks that the multipart filename keeps it as it is.
  std::string path = dir + "/image 0.jpg";
  ASSERT_TRUE(base::files::writeFileAtomically(path, content));

  std::vector<double> progress;
  auto r = std::make_shared<HttpRequest>(device("upload"));
  r->addField("user_id", "42");
  r->addField("title", "班级相册 &=+#");
  r->addFile("image0", path);
  r->onUploadProgress = [&](const net::TransferProgress& p) { progress.push_back(p.fraction); };
  bool progressDoneBeforeFinish = false;
  // run wraps this callback, so progress is read at the moment of finishing: the 1.0 report must
  // already have arrived.
  r->onFinished = [&](HttpRequest&) { progressDoneBeforeFinish = !progress.empty() && progress.back() == 1.0; };
  run(r);
  ASSERT_FALSE(r->response.failed()) << r->response.error.describe();

  auto sent = app().server().requestsFor("upload");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param("user_id"), "42");
  EXPECT_EQ(sent[0].param("title"), "班级相册 &=+#");
  const auto* file = sent[0].file("image0");
  ASSERT_NE(file, nullptr);
  // Only the last path component is sent as the filename, without the directory.
  EXPECT_EQ(file->filename, "image 0.jpg");
  // The content type is expected to follow from the .jpg ending.
  EXPECT_EQ(file->contentType, "image/jpeg");
  EXPECT_TRUE(file->content == content);

  // Upload progress: rising, never above 1, ending with exactly 1.0 before
  // the finished callback.
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(progressDoneBeforeFinish);
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
}

// Even a body small enough to go out at once must end with a 1.0 upload report.
TEST_F(HttpClientTest, UploadProgressEndsAtOneForASmallFormPost) {
  app().server().handle("small", [](const sample::RecordedRequest&) { return sample::textResponse("1"); });
  std::vector<double> progress;
  auto r = std::make_shared<HttpRequest>(device("small"));
  r->addField("a", "b");
  r->onUploadProgress = [&](const net::TransferProgress& p) { progress.push_back(p.fraction); };
  run(r);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0);
}

// An HTTP error status is an answer, not a failure: it comes through onFinished with its status,
// headers and body.
TEST_F(HttpClientTest, ErrorStatusesFinishWithStatusHeadersAndBody) {
  app().server().handle("broken", [](const sample::RecordedRequest&) {
    return sample::jsonResponse(R"({"status":0,"msg":"no"})", 500);
  });
  auto r = std::make_shared<HttpRequest>(device("broken"));
  bool failedCalled = false;
  r->onFailed = [&](HttpRequest&) { failedCalled = true; };
  run(r);
  EXPECT_FALSE(failedCalled);
  EXPECT_EQ(r->response.status, 500);
  EXPECT_EQ(nlohmann::json::parse(r->response.body)["msg"], "no");
  // Header lookup by "Content-Type" must match whatever case the server used.
  EXPECT_EQ(r->response.header("Content-Type").value_or(""), "application/json; charset=utf-8");
  EXPECT_EQ(r->response.url, device("broken"));

  // The control's status overrides the handler's 500, and a 404 still does not count as failed.
  app().server().setControl("broken", sample::Control{.status = 404});
  auto again = std::make_shared<HttpRequest>(device("broken"));
  run(again);
  EXPECT_EQ(again->response.status, 404);
  EXPECT_FALSE(again->response.failed());
}

TEST_F(HttpClientTest, TransportFailuresCallTheFailedCallbackOnTheMainLoop) {
  // A port nobody listens on: a server started and stopped.
  sample::Server gone;
  ASSERT_TRUE(gone.start());
  std::string closed = gone.baseUrl() + "/device/x.do";
  gone.stop();
  // A 3 s delay against the 0.3 s request timeout in the cases below.
  app().server().setControl("slow", sample::Control{.delaySeconds = 3});
  // The handler's 5000 bytes are cut after 10, so the connection ends mid-answer.
  app().server().setControl("cut", sample::Control{.dropAfterBytes = 10});
  app().server().handle("cut", [](const sample::RecordedRequest&) {
    return sample::textResponse(std::string(5000, 'x'));
  });

  struct Case {
    std::string url;
    std::optional<double> timeout;
    HttpError::Code expected;
  };
  // The last five addresses are refused before any connection: schemes other than http, a relative
  // path, an unescaped space and unescaped non-ASCII.
  std::vector<Case> cases = {
      {closed, std::nullopt, HttpError::Code::CannotConnect},
      {device("slow"), 0.3, HttpError::Code::TimedOut},
      {device("cut"), std::nullopt, HttpError::Code::ConnectionLost},
      {"ftp://127.0.0.1/file", std::nullopt, HttpError::Code::InvalidUrl},
      {"file:///etc/passwd", std::nullopt, HttpError::Code::InvalidUrl},
      {"/relative/path", std::nullopt, HttpError::Code::InvalidUrl},
      {app().baseUrl() + "/device/a b.do", std::nullopt, HttpError::Code::InvalidUrl},
      {app().baseUrl() + "/device/课程.do", std::nullopt, HttpError::Code::InvalidUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = std::make_shared<HttpRequest>(c.url);
    r->timeout = c.timeout;
    bool finished = false, failed = false;
    r->onFinished = [&](HttpRequest&) { finished = true; };
    r->onFailed = [&](HttpRequest&) { failed = true; };
    auto started = std::chrono::steady_clock::now();
    HttpClient::shared().start(r);
    // Failure is reported through the loop only, never from inside start(), so failed is still
    // false here.
    EXPECT_FALSE(failed);  // never from inside start()
    ASSERT_TRUE(app().loop().runUntil([&] { return failed || finished; }, 10));
    EXPECT_TRUE(failed);
    EXPECT_EQ(r->response.error.code, c.expected) << r->response.error.describe();
    // The time-out must end the wait well before the server's 3 s delay.
    if (c.timeout) {
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
    }
  }
  // Refused addresses never reached the server.
  EXPECT_TRUE(app().server().requestsFor("a b").empty());
}

TEST_F(HttpClientTest, FailedRequestsLogTheirAddressAndWhy) {
  sample::Server gone;
  ASSERT_TRUE(gone.start());
  const std::string closed = gone.baseUrl() + "/device/x.do";
  gone.stop();
  app().server().setControl("broken", sample::Control{.status = 500});
  // Capture collects the log lines written while it lives.
  base::log::Capture log;
  run(std::make_shared<HttpRequest>(closed));
  HttpRequest sync(device("broken"));
  sync.method = net::HttpMethod::Post;
  HttpClient::shared().send(sync);
  // A good answer, included to show it adds no warning line.
  run(std::make_shared<HttpRequest>(device("datetime")));

  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    if (line.rfind("request ", 0) == 0) warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 2u) << "a good answer logs no failure";
  // The transport failure is matched as a prefix, since its line may carry more after the error
  // code; the 500 line below is matched whole.
  EXPECT_EQ(warnings[0].rfind("request failed: GET " + closed + ": CannotConnect", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1], "request answered 500: POST " + device("broken"));
}

TEST_F(HttpClientTest, DefaultTimeoutComesFromTheSettings) {
  // The setting is a string; defaultTimeout reads it as seconds, and a request with no timeout of
  // its own uses it.
  app().ctx().settings().set("http_timeout", "0.3");
  EXPECT_DOUBLE_EQ(HttpClient::shared().defaultTimeout(), 0.3);
  app().server().setControl("slow", sample::Control{.delaySeconds = 3});
  auto r = std::make_shared<HttpRequest>(device("slow"));
  run(r);
  EXPECT_EQ(r->response.error.code, HttpError::Code::TimedOut);
}

TEST_F(HttpClientTest, SynchronousCallsWorkOnAnyThreadWhileTheMainLoopRuns) {
  app().server().setControl("datetime", sample::Control{.delaySeconds = 0.2});
  std::atomic<bool> backgroundDone{false};
  net::HttpResponse backgroundAnswer;
  // A synchronous send on another thread while the main loop serves an asynchronous request; both
  // are delayed 0.2 s.
  std::thread background([&] {
    HttpRequest r(device("datetime"));
    backgroundAnswer = HttpClient::shared().send(r);
    backgroundDone = true;
  });
  // Meanwhile the main loop keeps serving an asynchronous request.
  auto async = std::make_shared<HttpRequest>(device("datetime"));
  bool asyncDone = false;
  async->onFinished = [&](HttpRequest&) { asyncDone = true; };
  HttpClient::shared().start(async);
  // backgroundDone is atomic because it is written on the background thread and read here on the
  // main thread.
  EXPECT_TRUE(app().loop().runUntil([&] { return asyncDone && backgroundDone.load(); }, 10));
  background.join();
  EXPECT_EQ(backgroundAnswer.status, 200);
  EXPECT_EQ(backgroundAnswer.body.size(), 19u);  // "yyyy-MM-dd HH:mm:ss"

  // On the main thread itself: it blocks only this thread.
  HttpRequest onMain(device("datetime"));
  const auto& answer = HttpClient::shared().send(onMain);
  EXPECT_EQ(answer.status, 200);
  // A synchronous send leaves the request done when it returns.
  EXPECT_TRUE(onMain.isDone());

  // A synchronous failure answers at once with the error.
  HttpRequest bad("http://127.0.0.1:1/");
  // The error comes straight back from send, with no loop run.
  EXPECT_EQ(HttpClient::shared().send(bad).error.code, HttpError::Code::CannotConnect);
}

// A connection the server cuts before answering fails the request, GET or
// POST; nothing sends it again by itself, also when kept-alive connections
// to the same server are at hand (each of which would take the request once
// more): the server may have acted on it.
TEST_F(HttpClientTest, ARequestWhoseConnectionIsCutBeforeTheAnswerGoesOutOnce) {
  app().server().setControl("cut", sample::Control{.cut = true});
  struct Case {
    const char* name;
    bool post;
    bool synchronous;
  };
  for (const Case& c : {Case{"GET", false, false}, Case{"form POST", true, false}, Case{"synchronous GET", false, true},
                        Case{"synchronous POST", true, true}}) {
    SCOPED_TRACE(c.name);
    // Kept-alive connections are set up again for each case, so a resend would have one to use.
    testsupport::keepConnectionsAlive(app());
    app().server().clearRequests();
    auto r = std::make_shared<HttpRequest>(device("cut"));
    if (c.post) r->addField("name", "value");
    if (c.synchronous) {
      // The synchronous cases send the same request object, so its response is checked the same
      // way as after run.
      HttpClient::shared().send(*r);
    } else {
      run(r);
    }
    EXPECT_EQ(r->response.error.code, HttpError::Code::ConnectionLost) << r->response.error.describe();
    // Exactly one arrival at the server, whether the request was a GET, a POST, synchronous or
    // not.
    EXPECT_EQ(app().server().requestsFor("cut").size(), 1u);
  }
  // The connections kept alive still serve the next request.
  auto next = std::make_shared<HttpRequest>(device("datetime"));
  run(next);
  EXPECT_EQ(next->response.status, 200);
}

// A server closes a kept-alive connection just as the next request comes on
// it (its idle time-out crossed the request). A plain read marked
// resendable goes again on a new connection and gets its answer; any other
// request, GET or POST, fails as a lost connection without a second send,
// since the server may have acted on it.
TEST_F(HttpClientTest, AKeptAliveConnectionClosedAsItIsReusedSendsOnlyAResendableReadAgain) {
  using nettest::RawHttpServer;
  // earlier counts the requests that came before on the same connection. The first is answered and
  // the connection kept open; the next is met with a close and no answer.
  RawHttpServer raw(RawHttpServer::KeepAlive{}, [](const std::string&, int earlier) -> std::vector<RawHttpServer::Piece> {
    if (earlier > 0) return {};  // closed, no answer
    return {{RawHttpServer::keptAliveAnswer(200, "OK", {}, "fine")}};
  });
  // Counts recorded request heads that begin with the given request line.
  auto sent = [&](const std::string& requestLine) {
    size_t n = 0;
    for (const std::string& head : raw.heads()) n += head.rfind(requestLine, 0) == 0 ? 1 : 0;
    return n;
  };
  struct Case {
    const char* path;
    bool post;
    bool resendable;
  };
  for (const Case& c : {Case{"/read", false, true}, Case{"/get", false, false}, Case{"/post", true, false}}) {
    SCOPED_TRACE(c.path);
    // A connection that answered once and stays open (a read that is let
    // go again, since the one before may have left its connection closed).
    auto warm = std::make_shared<HttpRequest>(raw.url("/warm"));
    // warm takes a new connection if the one before was left closed, so each case starts with one
    // connection that answered once.
    warm->resendable = true;
    run(warm);
    ASSERT_EQ(warm->response.status, 200) << warm->response.error.describe();

    auto r = std::make_shared<HttpRequest>(raw.url(c.path));
    r->resendable = c.resendable;
    if (c.post) r->addField("name", "value");
    run(r);
    // The trailing space keeps "GET /get " from matching any other path that merely starts with
    // "/get".
    const std::string requestLine = std::string(c.post ? "POST " : "GET ") + c.path + " ";
    if (c.resendable) {
      EXPECT_EQ(r->response.status, 200) << r->response.error.describe();
      EXPECT_EQ(r->response.body, "fine");
      EXPECT_EQ(sent(requestLine), 2u) << "once on the closed connection, once on a new one";
    } else {
      EXPECT_EQ(r->response.error.code, HttpError::Code::ConnectionLost) << r->response.error.describe();
      EXPECT_EQ(sent(requestLine), 1u);
    }
  }
}

// A server that trickles its answer keeps the bytes moving, so the time-out
// without bytes never ends the wait: an answer or a page has a total limit
// as well, the setting "answer_timeout", or twice its own time-out when the
// setting is empty. A download to a file or an upload, whose progress shows,
// takes as long as it needs, as does a request whose own limit is none.
TEST_F(HttpClientTest, AnAnswerThatTricklesEndsAtItsTotalLimitButADownloadOrAnUploadGoesOn) {
  // About two seconds for the whole answer, a tenth of it every 0.1 s.
  app().server().handle("trickle", [](const sample::RecordedRequest&) {
    return sample::textResponse(std::string(2000, 'x'));
  });
  // 2000 bytes at 1000 bytes per second take about two seconds, past every 0.3 s or 0.8 s limit
  // below.
  app().server().setControl("trickle", sample::Control{.bytesPerSecond = 1000});
  const std::string upload = base::files::join(app().home(), "Documents/upload.txt");
  ASSERT_TRUE(base::files::writeFileAtomically(upload, "photo"));
  auto& settings = app().ctx().settings();

  struct Case {
    const char* name;
    const char* setting;  // answer_timeout
    std::function<void(HttpRequest&)> shape;
    const char* failure;  // empty: the whole answer comes
  };
  // With the setting empty, the total limit is twice the request's own time-out: 0.4 gives 0.8 s.
  const std::vector<Case> cases = {
      {"an answer", "0.3", [](HttpRequest&) {}, "no whole answer within 0.3 s"},
      {"an answer, the setting empty", "", [](HttpRequest& r) { r.timeout = 0.4; }, "no whole answer within 0.8 s"},
      {"an answer whose own limit is none", "0.3", [](HttpRequest& r) { r.totalTimeout = 0; }, ""},
      {"a download to a file", "0.3",
       [this](HttpRequest& r) { r.destinationPath = base::files::join(app().home(), "Documents/trickled.txt"); }, ""},
      {"an upload", "0.3", [&upload](HttpRequest& r) { r.addFile("photo", upload); }, ""},
  };
  // All at once: each takes its own time.
  std::vector<std::shared_ptr<HttpRequest>> requests;
  size_t ended = 0;
  for (const Case& c : cases) {
    // Each case's setting is set just before its own start, so the test relies on the limit being
    // taken when the request starts.
    settings.set(base::Settings::kAnswerTimeout, c.setting);
    auto r = std::make_shared<HttpRequest>(device("trickle"));
    c.shape(*r);
    // ended counts both callbacks, so the loop below waits until all five requests have ended
    // either way.
    r->onFinished = [&](HttpRequest&) { ++ended; };
    r->onFailed = [&](HttpRequest&) { ++ended; };
    HttpClient::shared().start(r);
    requests.push_back(r);
  }
  // Asked for synchronously, meanwhile, on this thread.
  settings.set(base::Settings::kAnswerTimeout, "0.3");
  HttpRequest sync(device("trickle"));
  const net::HttpResponse& syncAnswer = HttpClient::shared().send(sync);
  EXPECT_EQ(syncAnswer.error.describe(), "TimedOut: no whole answer within 0.3 s");

  ASSERT_TRUE(app().loop().runUntil([&] { return ended == cases.size(); }, 20));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const net::HttpResponse& answer = requests[i]->response;
    // An empty failure string marks a case that must get its whole answer.
    if (*cases[i].failure) {
      EXPECT_EQ(answer.error.describe(), std::string("TimedOut: ") + cases[i].failure);
    } else {
      EXPECT_FALSE(answer.failed()) << answer.error.describe();
      EXPECT_EQ(answer.status, 200);
    }
  }
  // The download to a file received all 2000 bytes despite the 0.3 s setting.
  EXPECT_EQ(base::files::fileSize(base::files::join(app().home(), "Documents/trickled.txt")), 2000);
}

TEST_F(HttpClientTest, RedirectsStayOnHttpAndAreBounded) {
  std::string target = device("datetime");
  nettest::RawHttpServer raw([&](const std::string& head) -> std::vector<nettest::RawHttpServer::Piece> {
    // Builds a 302 answer pointing at the given location.
    auto to = [](const std::string& location) {
      return nettest::RawHttpServer::answer(302, "Found", {"Location: " + location}, "");
    };
    if (head.rfind("GET /loop", 0) == 0) return {{to("/loop")}};
    if (head.rfind("GET /ftp", 0) == 0) return {{to("ftp://127.0.0.1/x")}};
    if (head.rfind("GET /file", 0) == 0) return {{to("file:///etc/passwd")}};
    // Any other path redirects to the sample server's datetime action.
    return {{to(target)}};
  });
  auto ok = std::make_shared<HttpRequest>(raw.url("/go"));
  run(ok);
  EXPECT_EQ(ok->response.status, 200);
  // response.url is the address after the redirect, not the one asked for.
  EXPECT_EQ(ok->response.url, target);

  auto loop = std::make_shared<HttpRequest>(raw.url("/loop"));
  run(loop);
  EXPECT_EQ(loop->response.error.code, HttpError::Code::TooManyRedirects);
  // One request from /go, one for the first /loop, then one for each redirect followed; the client
  // stops with TooManyRedirects after kMaxRedirects of them.
  EXPECT_EQ(raw.heads().size(), 1u + 1u + HttpClient::kMaxRedirects);

  // Redirects to ftp or file addresses must fail instead of being followed.
  for (const char* path : {"/ftp", "/file"}) {
    auto other = std::make_shared<HttpRequest>(raw.url(path));
    run(other);
    EXPECT_TRUE(other->response.failed()) << path;
  }
}

TEST_F(HttpClientTest, HttpsCertificatesAreVerified) {
  // A TLS server with a self-signed certificate: the handshake must be refused.
  testsupport::TempDir dir;
  std::string key = dir.path() + "/key.pem", cert = dir.path() + "/cert.pem";
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" + key +
                         "' -out '" + cert + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  int port = nettest::freePort();
  testsupport::ChildProcess server(
      {"openssl", "s_server", "-quiet", "-www", "-accept", std::to_string(port), "-cert", cert, "-key", key});
  // Wait until it accepts connections.
  bool up = false;
  // Polls for up to 200 tries, 10 ms apart, with plain HTTP. Any error other than CannotConnect
  // means the TLS server is listening.
  for (int i = 0; i < 200 && !up; ++i) {
    HttpRequest plain("http://127.0.0.1:" + std::to_string(port) + "/");
    plain.timeout = 1;
    up = HttpClient::shared().send(plain).error.code != HttpError::Code::CannotConnect;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // When the server never came up, the check is skipped here and reported by the ASSERT after the
  // child is killed, so the process does not outlive the test.
  if (up) {
    auto r = std::make_shared<HttpRequest>("https://127.0.0.1:" + std::to_string(port) + "/");
    run(r);
    EXPECT_EQ(r->response.error.code, HttpError::Code::Tls) << r->response.error.describe();
    // Status 0: the handshake was refused before any HTTP answer.
    EXPECT_EQ(r->response.status, 0);
  }
  server.kill();
  ASSERT_TRUE(up) << "openssl s_server did not start: " << server.output();
}

}  // namespace
