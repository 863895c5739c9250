// The sample server seen from outside: every check goes through the curl
// command-line tool over loopback, so it sees what any HTTP client would.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RequestJournal.h"
#include "SampleServer.h"
#include "platform/base/Files.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

// Passed to posix_spawnp so that curl runs with the test process's environment, including the PATH
// it is looked up on.
extern char** environ;

namespace {

// Reads a whole file as raw bytes; a file that cannot be opened gives an empty string, so a curl
// run that wrote no status leaves atoi with nothing to parse and the status at 0.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Binary mode keeps the NUL, 0xff and CR LF bytes of the test picture exactly as given.
void writeAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// exitCode stays -1 when curl could not be spawned or did not exit normally; status stays 0 when
// curl reported no HTTP code, as with "000" on a failed connection.
struct CurlResult {
  int exitCode = -1;
  int status = 0;
  std::map<std::string, std::string> headers;  // last header block, keys lower-cased
  std::string body;

  // An absent header gives an empty string, so tests check for absence by comparing with "".
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Runs curl with `args` (no shell involved, so any text passes as is).
CurlResult curl(const testsupport::TempDir& dir, std::vector<std::string> args) {
  // The three files live in the test's temporary folder and are rewritten on each call.
  const std::string headerFile = dir.path() + "/headers", bodyFile = dir.path() + "/body",
                    outFile = dir.path() + "/stdout";
  // Old header and body files are removed first, so a run that never gets an answer leaves them
  // empty instead of showing the previous call's answer; the stdout file needs no removal because
  // it is opened with O_TRUNC.
  std::remove(headerFile.c_str());
  std::remove(bodyFile.c_str());
  // -D writes the response headers to a file, -o the body, and -w prints only the status code on
  // stdout. --max-time 20 bounds a hanging call; a later --max-time in args, as in the keep-alive
  // test's "2", takes its place because curl uses the last one given.
  std::vector<std::string> all = {"curl", "-s", "--max-time", "20", "-D", headerFile, "-o", bodyFile, "-w", "%{http_code}"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The strings in `all` must outlive the spawn because argv points into their buffers.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // curl's stdout, which carries only the -w status code, goes to a file; stderr is discarded.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  CurlResult r;
  // No shell is involved: each argument reaches curl as one argv entry, so "&", quotes and
  // non-ASCII text in the tests need no quoting.
  int rc = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot run curl";
    return r;
  }
  int status = 0;
  // Waits for curl to finish; curl's own exit code (18 for a short transfer, 28 for a time-out) is
  // checked by the tests.
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The -w output is the bare code, e.g. "206" gives 206 and "000" gives 0.
  r.status = std::atoi(readAll(outFile).c_str());
  r.body = readAll(bodyFile);
  std::istringstream headers(readAll(headerFile));
  for (std::string line; std::getline(headers, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Each status line starts a new header block, so only the final answer's headers remain, e.g.
    // after an interim 100 Continue on a multipart upload.
    if (line.rfind("HTTP/", 0) == 0) {
      r.headers.clear();
      continue;
    }
    auto colon = line.find(':');
    // The blank line that ends a block and any line without a colon are skipped.
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    // Header names are case-insensitive in HTTP, so keys are lower-cased to be looked up the same
    // way whatever the server sent; a repeated header keeps its last value.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[key] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return r;
}

// Each test gets its own temporary folder and its own started server; server is declared after
// tmp, so it is destroyed first.
class SampleServerTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp ends the test before its body runs when the server cannot start.
  void SetUp() override { ASSERT_TRUE(server.start()); }

  // The URL goes last, after any extra curl options.
  CurlResult get(const std::string& pathBelowBase, std::vector<std::string> extra = {}) {
    extra.push_back(server.baseUrl() + pathBelowBase);
    return curl(tmp, extra);
  }

  // Reads the demo file straight from the server's data folder, to compare with what the server
  // sends.
  std::string demoFile(const std::string& relative) { return readAll(server.dataDir() + "/course/" + relative); }

  testsupport::TempDir tmp;
  sample::Server server;
};

TEST_F(SampleServerTest, JsonAnswersAreGzippedWhateverTheClientAccepts) {
  server.handle("hello", [](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"realname", "张伟"}});
  });
  // Without --compressed curl keeps the raw bytes, so the checks below see exactly what was sent
  // on the wire.
  CurlResult raw = get("/device/hello.do");  // curl sends no Accept-Encoding here
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.header("content-encoding"), "gzip");
  // The length announced is that of the compressed bytes, not of the JSON text.
  EXPECT_EQ(raw.header("content-length"), std::to_string(raw.body.size()));
  ASSERT_GE(raw.body.size(), 2u);
  // 0x1f 0x8b are the two bytes every gzip stream starts with.
  EXPECT_EQ(static_cast<unsigned char>(raw.body[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(raw.body[1]), 0x8b);

  // --compressed makes curl inflate the body, as any HTTP client would.
  CurlResult unpacked = get("/device/hello.do", {"--compressed"});
  EXPECT_EQ(unpacked.exitCode, 0);
  auto json = nlohmann::json::parse(unpacked.body);
  EXPECT_EQ(json["status"], 1);
  EXPECT_EQ(json["realname"], "张伟");

  // An action with no handler answers 404 with the JSON {"status":0}.
  CurlResult unknown = get("/device/no_such_action.do", {"--compressed"});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(nlohmann::json::parse(unknown.body), nlohmann::json({{"status", 0}}));
  // A path outside the device and course routes is also 404.
  EXPECT_EQ(get("/elsewhere", {"--compressed"}).status, 404);
}

TEST_F(SampleServerTest, JsonIsPlainOnRequest) {
  server.handle("hello", [](const sample::RecordedRequest&) { return sample::jsonResponse(R"({"status":1})"); });
  // A per-route "plain" control switches compression off for that action only.
  server.setControl("hello", {.plain = true});
  CurlResult perRoute = get("/device/hello.do");
  EXPECT_EQ(perRoute.header("content-encoding"), "");
  EXPECT_EQ(perRoute.body, R"({"status":1})");

  // gzipJson false switches compression off for a whole server; its 404 fallback body is used
  // below because nothing is registered on it.
  sample::Server::Options options;
  options.gzipJson = false;
  sample::Server plainServer(options);
  ASSERT_TRUE(plainServer.start());
  CurlResult whole = curl(tmp, {plainServer.baseUrl() + "/device/no_such_action.do"});
  EXPECT_EQ(whole.status, 404);
  EXPECT_EQ(whole.header("content-encoding"), "");
  EXPECT_EQ(whole.body, R"({"status":0})");
}

TEST_F(SampleServerTest, DatetimeAnswersTheServerTimeAsText) {
  CurlResult r = get("/device/datetime.do");
  EXPECT_EQ(r.status, 200);
  // The body is local date and time as "YYYY-MM-DD hh:mm:ss" and nothing more.
  EXPECT_TRUE(std::regex_match(r.body, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << r.body;
}

TEST_F(SampleServerTest, ContentFilesHonourSingleByteRanges) {
  const std::string file = demoFile("1001/range.bin");
  // The size is checked first because every expected number in the cases below rests on 102400.
  ASSERT_EQ(file.size(), 102400u);
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    size_t from, length;
  };
  const Case cases[] = {
      {"", 200, "", 0, 102400},
      {"bytes=0-", 206, "bytes 0-102399/102400", 0, 102400},
      {"bytes=100-199", 206, "bytes 100-199/102400", 100, 100},
      {"bytes=102300-", 206, "bytes 102300-102399/102400", 102300, 100},
      {"bytes=102399-102399", 206, "bytes 102399-102399/102400", 102399, 1},
      {"bytes=50000-999999", 206, "bytes 50000-102399/102400", 50000, 52400},  // end past the size is clamped
      {"bytes=102400-", 416, "bytes */102400", 0, 0},
      {"bytes=200000-200010", 416, "bytes */102400", 0, 0},
      {"bytes=0-1,5-6", 200, "", 0, 102400},  // several ranges: the whole file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    std::vector<std::string> extra;
    // The empty case sends no Range header at all and expects the plain 200 answer.
    if (!c.range.empty()) extra = {"-H", "Range: " + c.range};
    CurlResult r = get("/course/1001/range.bin", extra);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("content-range"), c.contentRange);
    EXPECT_EQ(r.header("content-length"), std::to_string(c.length));
    // EXPECT_TRUE on == prints only the size on failure, where EXPECT_EQ would print both 100 KiB
    // bodies.
    EXPECT_TRUE(r.body == file.substr(c.from, c.length)) << "body differs, " << r.body.size() << " bytes";
  }

  // A text file is sent uncompressed even when the client accepts gzip.
  CurlResult text = get("/course/1001/about.txt", {"--compressed"});
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.body, demoFile("1001/about.txt"));
  EXPECT_EQ(text.header("content-encoding"), "");
  EXPECT_EQ(get("/course/1001/missing.mp4").status, 404);
  // A folder path is treated as not found.
  EXPECT_EQ(get("/course/1001").status, 404);  // a folder is not a file
}

TEST_F(SampleServerTest, PathsOutsideTheContentFolderAreRefused) {
  // A data folder with a file just beside course/ that must stay out of reach.
  testsupport::TempDir data;
  // course/7 holds the reachable file, while secret.txt sits beside course/, one level above the
  // content folder.
  ASSERT_TRUE(base::files::createDirectories(data.path() + "/course/7"));
  writeAll(data.path() + "/secret.txt", "top secret");
  writeAll(data.path() + "/course/7/ok.txt", "fine");
  sample::Server::Options options;
  options.dataDir = data.path();
  sample::Server local(options);
  ASSERT_TRUE(local.start());
  // Checks that a legitimate file is served, so the refusals below come from the path checks and
  // not from a server that serves nothing.
  EXPECT_EQ(curl(tmp, {local.baseUrl() + "/course/7/ok.txt"}).body, "fine");

  // Plain "..", percent-encoded dots and slashes in either case, a double slash, and an encoded
  // leading slash.
  const std::string attempts[] = {
      "/course/../secret.txt",
      "/course/7/../../secret.txt",
      "/course/..%2Fsecret.txt",
      "/course/%2e%2e/secret.txt",
      "/course/7/%2E%2E%2F%2E%2E%2Fsecret.txt",
      "/course/../../../../../../etc/passwd",
      "/course/..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd",
      "/course//etc/passwd",
      "/course/%2Fetc%2Fpasswd",
  };
  for (const std::string& attempt : attempts) {
    SCOPED_TRACE(attempt);
    // --path-as-is stops curl from resolving "/../" itself, so the server receives the path
    // exactly as written.
    CurlResult r = curl(tmp, {"--path-as-is", local.baseUrl() + attempt});
    // Either refusal code is accepted; what matters is that no file outside course/ is sent.
    EXPECT_TRUE(r.status == 403 || r.status == 404) << r.status;
    EXPECT_EQ(r.body.find("top secret"), std::string::npos);
    EXPECT_EQ(r.body.find("root:"), std::string::npos);
  }
}

// A late answer keeps the state the server held when the request came,
// whatever came in between, and is listed once it is made.
TEST_F(SampleServerTest, AHeldAnswerIsMadeAsItsRequestComes) {
  // made counts handler runs; the first run (n == 0) fulfils firstMade, which tells the test the
  // held request has been handled.
  std::atomic<int> made{0};
  std::promise<void> firstMade;
  server.handle("count", [&](const sample::RecordedRequest&) {
    const int n = made++;
    if (n == 0) firstMade.set_value();
    return sample::jsonValueResponse({{"made", n}});
  });
  std::promise<void> letGo;
  // answerHeldUntil: the handler runs when the request arrives, but its answer is not sent until
  // letGo is fulfilled.
  server.setControl("count", {.answerHeldUntil = letGo.get_future().share()});
  // Run on another thread, because the call blocks until the answer is released.
  auto late = std::async(std::launch::async, [&] { return get("/device/count.do", {"--compressed"}); });
  // Waits up to 20 seconds for the held request's handler to run.
  ASSERT_EQ(firstMade.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // An empty control removes the hold, so the next request is answered at once.
  server.setControl("count", {});
  // The second request sees made == 1: the held request's handler already ran, even though its
  // answer has not been sent.
  EXPECT_EQ(get("/device/count.do", {"--compressed"}).body, R"({"made":1})");
  EXPECT_EQ(server.requestsFor("count").size(), 2u);
  // The held request is still unanswered after a later request has completed.
  EXPECT_EQ(late.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "answered while held";
  letGo.set_value();
  // The released answer carries made 0, the state at the time its request came in.
  EXPECT_EQ(late.get().body, R"({"made":0})");
}

TEST_F(SampleServerTest, ControlsMakeRoutesFail) {
  server.handle("hello", [](const sample::RecordedRequest&) { return sample::jsonResponse(R"({"status":1})"); });

  // A status control replaces the handler's answer, so the body holds none of its JSON.
  server.setControl("hello", {.status = 500});
  CurlResult failed = get("/device/hello.do");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body.find("status"), std::string::npos);

  server.setControl("hello", {.notJson = true});
  CurlResult notJson = get("/device/hello.do", {"--compressed"});
  EXPECT_EQ(notJson.status, 200);
  EXPECT_TRUE(nlohmann::json::parse(notJson.body, nullptr, false).is_discarded()) << notJson.body;

  server.setControl("hello", {.bareOne = true});
  CurlResult one = get("/device/hello.do", {"--compressed"});
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.body, "1");

  // The delay is measured around the whole curl run, so it is at least the 0.3 seconds asked for.
  server.setControl("hello", {.delaySeconds = 0.3});
  auto start = std::chrono::steady_clock::now();
  CurlResult late = get("/device/hello.do", {"--compressed"});
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 0.3);
  EXPECT_EQ(late.body, R"({"status":1})");

  // A held answer waits until the test lets it go.
  std::promise<void> letGo;
  // heldUntil keeps the answer back; the test checks only that the request is recorded and
  // unanswered.
  server.setControl("hello", {.heldUntil = letGo.get_future().share()});
  // Requests already recorded for hello, so the held one is seen as one more.
  const size_t asked = server.requestsFor("hello").size();
  auto held = std::async(std::launch::async, [&] { return get("/device/hello.do", {"--compressed"}); });
  // Polls every 5 ms, for at most 2000 × 5 ms = 10 seconds, until the held request is recorded.
  for (int i = 0; i < 2000 && server.requestsFor("hello").size() == asked; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server.requestsFor("hello").size(), asked + 1);
  // 200 ms after the request was recorded, the call still has no answer.
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "answered while held";
  letGo.set_value();
  EXPECT_EQ(held.get().body, R"({"status":1})");

  // A drop cuts the connection part-way while the headers announced the
  // whole body: curl reports a short transfer (18).
  server.setControl("hello", {.dropAfterBytes = 5});
  // Without --compressed the count is of raw gzip bytes: 5 arrive, while content-length announces
  // the whole compressed body.
  CurlResult cutJson = get("/device/hello.do");
  EXPECT_EQ(cutJson.exitCode, 18);
  EXPECT_EQ(cutJson.body.size(), 5u);
  EXPECT_GT(std::stoul(cutJson.header("content-length")), 5u);

  // A control keyed by a path prefix applies to every content file below it.
  server.setControl("/course/1001/", {.dropAfterBytes = 1000});
  CurlResult cutFile = get("/course/1001/range.bin");
  EXPECT_EQ(cutFile.exitCode, 18);
  EXPECT_EQ(cutFile.header("content-length"), "102400");
  EXPECT_TRUE(cutFile.body == demoFile("1001/range.bin").substr(0, 1000));

  // A drop after 0 bytes still sends the 206 status and headers, then closes before any body byte.
  server.setControl("/course/1001/", {.dropAfterBytes = 0});
  CurlResult cutAtOnce = get("/course/1001/range.bin", {"-H", "Range: bytes=100-"});
  EXPECT_EQ(cutAtOnce.exitCode, 18);
  EXPECT_EQ(cutAtOnce.status, 206);
  EXPECT_EQ(cutAtOnce.body.size(), 0u);

  // clearControls removes route and prefix controls together, so both routes answer normally
  // again.
  server.clearControls();
  EXPECT_EQ(get("/device/hello.do", {"--compressed"}).body, R"({"status":1})");
  EXPECT_EQ(get("/course/1001/range.bin").exitCode, 0);
}

TEST_F(SampleServerTest, ARateLimitHoldsABodyBackButSendsItWhole) {
  // 100 KiB at 40 KiB a second: at least two seconds (a tenth of a second
  // of data may go at once), the bytes unchanged, ranges included.
  server.setControl("/course/1001/", {.bytesPerSecond = 40 << 10});
  // 102400 bytes at 40960 per second take 2.5 seconds; allowing a tenth of a second's burst still
  // leaves more than 2.
  auto start = std::chrono::steady_clock::now();
  CurlResult slow = get("/course/1001/range.bin");
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(slow.exitCode, 0);
  EXPECT_TRUE(slow.body == demoFile("1001/range.bin"));
  EXPECT_GE(waited, 2.0);

  // 92160 is 90 KiB, so the range is the last 10240 bytes, also sent at the limited rate.
  CurlResult tail = get("/course/1001/range.bin", {"-H", "Range: bytes=92160-"});
  EXPECT_EQ(tail.status, 206);
  EXPECT_TRUE(tail.body == demoFile("1001/range.bin").substr(92160));

  // Other routes are not held back.
  start = std::chrono::steady_clock::now();
  // /course/1002/ is outside the /course/1001/ prefix, so its file comes at full speed.
  EXPECT_EQ(get("/course/1002/sco01/1.mp3").status, 200);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

TEST_F(SampleServerTest, AnActionsControlWinsOverPrefixesAndTheLongestPrefixWins) {
  server.handle("hello", [](const sample::RecordedRequest&) { return sample::jsonResponse(R"({"status":1})"); });
  server.setControl("/device/", {.status = 503});
  server.setControl("/course/", {.status = 500});
  server.setControl("/course/1001/", {.status = 502});
  // With no action control, the /device/ prefix applies to the action.
  EXPECT_EQ(get("/device/hello.do").status, 503);
  // Both /course/ and /course/1001/ match; the longer one wins.
  EXPECT_EQ(get("/course/1001/about.txt").status, 502);
  EXPECT_EQ(get("/course/1002/x.txt").status, 500);
  server.setControl("hello", {.bareOne = true});
  // An action control is chosen over any prefix control.
  EXPECT_EQ(get("/device/hello.do").body, "1");
  server.setControl("hello", {});  // a default control removes it
  EXPECT_EQ(get("/device/hello.do").status, 503);
}

TEST_F(SampleServerTest, RecordsEveryRequestWithItsFields) {
  server.handle("echo", [](const sample::RecordedRequest& r) { return sample::jsonResponse(R"({"status":1})"); });
  // The value holds "&", "=", "+", "#", a space, "%" and non-ASCII characters, each of which must
  // survive query, form and multipart encoding.
  const std::string tricky = "a&b=c+d#e %张伟 100%";
  // The explicit length 10 keeps the NUL byte, which a plain C-string constructor would stop at.
  std::string binary("\x89PNG\r\n\x1a\n\0\xff", 10);
  binary += "照片";
  writeAll(tmp.path() + "/photo.png", binary);

  get("/device/echo.do", {"-G", "--data-urlencode", "keyword=" + tricky, "--data-urlencode", "user_id=10001"});
  get("/device/echo.do", {"--data-urlencode", "content=" + tricky, "-d", "topic=%E8%AE%A8%E8%AE%BA+%E4%B8%80"});
  get("/device/echo.do?user_id=7", {"--form-string", "title=" + tricky, "-F",
                                     "file=@" + tmp.path() + "/photo.png;filename=班级照片.png;type=image/png"});
  get("/course/1001/about.txt");

  // Four requests in all, the file request included, in the order they were made.
  auto all = server.requests();
  ASSERT_EQ(all.size(), 4u);
  auto echo = server.requestsFor("echo");
  ASSERT_EQ(echo.size(), 3u);

  const sample::RecordedRequest& query = echo[0];
  EXPECT_EQ(query.method, "GET");
  // The recorded path includes the server's base path "/tm".
  EXPECT_EQ(query.path, "/tm/device/echo.do");
  EXPECT_EQ(query.param("keyword"), tricky);
  EXPECT_EQ(query.param("user_id"), "10001");
  // As sent: the value's "&" stays encoded, so only the separator is raw.
  EXPECT_EQ(query.query.rfind("keyword=", 0), 0u) << query.query;
  // The first raw "&" is the one before user_id, so the "&" inside the keyword was recorded still
  // encoded.
  EXPECT_EQ(query.query.find('&'), query.query.find("&user_id=10001")) << query.query;
  // Header names are recorded lower-cased, and no made-up REMOTE_ADDR entry appears among them.
  EXPECT_EQ(query.headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(query.headers.count("REMOTE_ADDR"), 0u);

  const sample::RecordedRequest& form = echo[1];
  EXPECT_EQ(form.method, "POST");
  EXPECT_EQ(form.param("content"), tricky);
  EXPECT_EQ(form.param("topic"), "讨论 一");  // "+" in a form is a space
  EXPECT_EQ(form.headers.at("content-type"), "application/x-www-form-urlencoded");
  // The body is kept as sent, still percent-encoded.
  EXPECT_EQ(form.body.rfind("content=a%26b%3Dc%2Bd%23e", 0), 0u) << form.body;

  const sample::RecordedRequest& multipart = echo[2];
  EXPECT_EQ(multipart.param("user_id"), "7");
  EXPECT_EQ(multipart.param("title"), tricky);
  ASSERT_EQ(multipart.files.size(), 1u);
  const sample::RecordedRequest::File* file = multipart.file("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename, "班级照片.png");
  EXPECT_EQ(file->contentType, "image/png");
  // The uploaded file is compared byte for byte, NUL and 0xff included.
  EXPECT_TRUE(file->content == binary);
  EXPECT_EQ(multipart.headers.at("content-type").rfind("multipart/form-data; boundary=", 0), 0u);

  EXPECT_EQ(all[3].path, "/tm/course/1001/about.txt");
  server.clearRequests();
  EXPECT_TRUE(server.requests().empty());
}

// Handlers run on server threads, so shared test state is guarded by the server's state mutex.
TEST_F(SampleServerTest, HandlersSeeTheRequestAndKeepStateUnderTheStateMutex) {
  int elections = 0;
  server.handle("course!elective", [&](const sample::RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(server.stateMutex());
    ++elections;
    return sample::jsonValueResponse({{"status", 1}, {"course_id", r.param("course_id")}, {"count", elections}});
  });
  get("/device/course!elective.do?course_id=1001");
  CurlResult second = get("/device/course!elective.do?course_id=1002", {"--compressed"});
  // count is 2 after two calls, and course_id comes from the query string.
  EXPECT_EQ(nlohmann::json::parse(second.body), nlohmann::json({{"status", 1}, {"course_id", "1002"}, {"count", 2}}));

  // A handler that throws answers 500 and the server goes on.
  server.handle("course!elective", [](const sample::RecordedRequest&) -> sample::Response {
    // The exception is caught by the server and turned into a 500 answer.
    throw std::runtime_error("broken");
  });
  EXPECT_EQ(get("/device/course!elective.do").status, 500);
  // A different route still answers after the failure.
  EXPECT_EQ(get("/device/datetime.do").status, 200);
}

// Idle keep-alive connections (each holding a server thread) neither keep a
// new client waiting nor hold stop() for the keep-alive time-out.
TEST(SampleServer, IdleKeepAliveConnectionsBlockNeitherClientsNorStop) {
  testsupport::TempDir tmp;
  sample::Server server;
  ASSERT_TRUE(server.start());
  // Three raw sockets each send one HTTP/1.1 request, which keeps the connection open by default,
  // read part of the answer, and then stay idle.
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string request = "GET /tm/device/datetime.do HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    char buf[1024];
    ASSERT_GT(read(fd, buf, sizeof buf), 0);
  }
  // With --max-time 2, a new client must be answered within 2 seconds while the idle connections
  // remain open.
  CurlResult fresh = curl(tmp, {"--max-time", "2", server.baseUrl() + "/device/datetime.do"});
  EXPECT_EQ(fresh.exitCode, 0);
  EXPECT_EQ(fresh.status, 200);

  auto start = std::chrono::steady_clock::now();
  // stop() must end in under a second and not wait for the idle connections to time out.
  server.stop();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 1.0);
  for (int fd : idle) {
    // The rest of the answer, then the end of the stream: the server closed
    // its side.
    timeval timeout{2, 0};
    // The receive time-out keeps read from blocking for ever; after draining, 0 means end of
    // stream, while -1 would mean it timed out.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buf[1024];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
    }
    EXPECT_EQ(n, 0);
    close(fd);
  }
  // A second stop() on a stopped server is accepted and does nothing.
  server.stop();  // again: nothing happens
}

TEST_F(SampleServerTest, APortInUseIsNeverShared) {
  // With address and port sharing a second server would bind as well and
  // take some of the first one's connections.
  sample::Server::Options options;
  // Asks for the port the fixture's server already listens on.
  options.port = server.port();
  sample::Server second(options);
  EXPECT_FALSE(second.start());
  EXPECT_EQ(second.startError(),
            "cannot listen on 127.0.0.1 port " + std::to_string(server.port()) + ": the port is in use");
  EXPECT_EQ(get("/device/datetime.do").status, 200) << "the first server still answers";
}

}  // namespace

// A server started on the journal of an earlier one answers as that one did
// when it stopped: its state is rebuilt from the requests it had answered.
TEST(SampleServerJournal, AServerOnTheSameJournalKeepsWhatTheLastOneWasTold) {
  testsupport::TempDir tmp;
  const std::string journal = tmp.path() + "/journal";
  sample::Server::Options options;
  options.journalPath = journal;
  // The note mixes non-ASCII text, "&", "%" and quotes, so the journal must store and replay it
  // unchanged.
  const std::string note = "第一章 要点 & 100% \"重点\"";
  {
    sample::Server first(options);
    ASSERT_TRUE(first.start());
    const std::string url = first.baseUrl() + "/device/";
    EXPECT_EQ(curl(tmp, {"--data-urlencode", "note=" + note, "-d", "user_id=10001&course_id=1001",
                         url + "course_note!save.do"}).status, 200);
    // A request the server never handled (made to fail) leaves no trace.
    first.setControl("course_note!save", {.status = 500});
    // The control makes the request fail with 500, so this note is never stored and must not come
    // back.
    EXPECT_EQ(curl(tmp, {"-d", "note=lost&user_id=10001&course_id=1001", url + "course_note!save.do"}).status, 500);
  }
  // A line that is not a request (a torn write) is skipped.
  { std::ofstream(journal, std::ios::app) << "{\"method\":\n"; }

  // The second server rebuilds its state from the journal before answering.
  sample::Server second(options);
  ASSERT_TRUE(second.start());
  CurlResult read = curl(tmp, {second.baseUrl() + "/device/course_note.do?user_id=10001&course_id=1001"});
  EXPECT_EQ(read.body, note);
  // Only the read is listed; requests replayed from the journal are not counted as received.
  EXPECT_EQ(second.requests().size(), 1u) << "replayed requests are not requests received";
}

TEST(SampleServerJournal, ARequestIsStoredWithItsFieldsAndFiles) {
  sample::RecordedRequest r;
  r.method = "POST";
  r.path = "/tm/device/photo!upload.do";
  r.query = "user_id=7";
  r.headers = {{"content-type", "multipart/form-data; boundary=x"}};
  // A repeated key, title, is kept twice and in order.
  r.params = {{"user_id", "7"}, {"title", "a&b=c 张伟"}, {"title", "second"}};
  r.files.push_back({"file", "班级照片.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\xff", 10)});
  // The explicit length keeps the NUL inside the body.
  r.body = std::string("raw\0body", 8);

  sample::RecordedRequest back;
  ASSERT_TRUE(sample::RequestJournal::decode(sample::RequestJournal::encode(r), back));
  EXPECT_EQ(back.method, r.method);
  EXPECT_EQ(back.path, r.path);
  EXPECT_EQ(back.query, r.query);
  EXPECT_EQ(back.headers, r.headers);
  EXPECT_EQ(back.params, r.params);
  ASSERT_EQ(back.files.size(), 1u);
  EXPECT_EQ(back.files[0].filename, r.files[0].filename);
  EXPECT_TRUE(back.files[0].content == r.files[0].content);
  EXPECT_TRUE(back.body == r.body);
  // A JSON array is not a request, so decode refuses it.
  EXPECT_FALSE(sample::RequestJournal::decode("[1,2]", back));
}

namespace {

TEST_F(SampleServerTest, ARangeIsConditionalOnItsIfRange) {
  CurlResult first = get("/course/1001/range.bin");
  const std::string etag = first.header("etag"), date = first.header("last-modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(date.empty());
  // Two fetches of the unchanged file give the same ETag.
  EXPECT_EQ(get("/course/1001/range.bin").header("etag"), etag) << "the same file keeps its validators";
  // Both an ETag and a Last-Modified date that match the file let the range through as 206.
  for (const std::string& validator : {etag, date}) {
    EXPECT_EQ(get("/course/1001/range.bin", {"-H", "Range: bytes=100-", "-H", "If-Range: " + validator}).status, 206);
  }
  // A validator that does not match gives the whole file with 200 instead of the range.
  CurlResult changed = get("/course/1001/range.bin", {"-H", "Range: bytes=100-", "-H", "If-Range: \"older\""});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body.size(), 102400u);
}

TEST(HostileSampleServerTest, EachKindMisbehavesAsAsked) {
  testsupport::TempDir tmp;
  sample::Server::Options o;
  // Several misbehaviours are switched on in one server, and each is checked below.
  o.hostile = {"deep-json", "huge-numbers", "zip-bomb", "changing-file"};
  sample::Server server(o);
  ASSERT_TRUE(server.start());
  server.handle("hello", [](const sample::RecordedRequest&) { return sample::jsonResponse(R"({"status":1})"); });
  auto get = [&](const std::string& below, std::vector<std::string> extra = {}) {
    extra.push_back(server.baseUrl() + below);
    return curl(tmp, extra);
  };
  // deep-json adds a "nested" value of 100000 opening then 100000 closing brackets to the
  // registered JSON answer.
  EXPECT_EQ(get("/device/hello.do", {"--compressed"}).body,
            R"({"status":1,"nested":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
  // The login.do answer carries no "nested" value.
  EXPECT_EQ(get("/device/login.do", {"--compressed"}).body.find("nested"), std::string::npos);

  CurlResult captions = get("/course/1002/sco01/caption.srt");
  // huge-numbers writes caption times with an hour field of 1000000000000000.
  EXPECT_NE(captions.body.find("1000000000000000:00:00,000 --> 1000000000000000:00:05,000"), std::string::npos);

  CurlResult bomb = get("/course/1002/sco01/data.zip");
  // The archive stays under 2 MiB on the wire, yet unzip lists an entry of 1073741824 bytes, 1
  // GiB.
  EXPECT_LT(bomb.body.size(), 2u << 20);
  std::string path = tmp.path() + "/bomb.zip";
  writeAll(path, bomb.body);
  EXPECT_NE(testsupport::runCommand("unzip -l '" + path + "'").find("1073741824"), std::string::npos);

  CurlResult one = get("/course/1001/range.bin");
  // changing-file gives each fetch a new ETag, so an If-Range with the old one no longer matches
  // and the whole file comes with 200.
  CurlResult two = get("/course/1001/range.bin", {"-H", "Range: bytes=100-", "-H", "If-Range: " + one.header("etag")});
  EXPECT_NE(two.header("etag"), one.header("etag"));
  EXPECT_EQ(two.status, 200) << "a new version comes whole";
}

TEST(HostileSampleServerTest, ASilentServerAnswersNothing) {
  testsupport::TempDir tmp;
  sample::Server::Options o;
  o.hostile = {"silent"};
  sample::Server server(o);
  ASSERT_TRUE(server.start());
  // The silent server never answers, so curl gives up after 1 second with exit code 28 and reports
  // no status.
  CurlResult r = curl(tmp, {"--max-time", "1", server.baseUrl() + "/device/datetime.do"});
  EXPECT_EQ(r.exitCode, 28) << "curl gave up waiting";
  EXPECT_EQ(r.status, 0);
}

}  // namespace
