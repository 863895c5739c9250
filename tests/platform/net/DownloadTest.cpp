// File downloads: streamed to a temporary file, moved into place only when
// whole, resumed with Range after a dropped connection, and the 206 / 200 /
// 416 answers to a resumed request.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/ResumeRecord.h"
#include "tests/platform/net/RawHttpServer.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

using net::HttpClient;
using net::HttpError;
using net::HttpRequest;

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

class DownloadTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    source_ = randomBytes(3 * 1024 * 1024 + 123, 7);
    ASSERT_TRUE(base::files::createDirectories(data_.path() + "/course/c1"));
    ASSERT_TRUE(base::files::writeFileAtomically(data_.path() + "/course/c1/1.mp4", source_));
    sample::Server::Options o;
    o.dataDir = data_.path();
    files_ = std::make_unique<sample::Server>(o);
    ASSERT_TRUE(files_->start());
    files_->handle("whole", [this](const sample::RecordedRequest&) {
      // Ignores Range: always the whole file with 200.
      return sample::Response{200, source_, "application/octet-stream"};
    });
    dir_ = app().home() + "/Documents/1/course/c1/l1";
    temp_ = app().home() + "/Documents/1/temporary/c1/l1/1.mp4";
  }
  void TearDown() override {
    files_.reset();
    TestAppTest::TearDown();
  }

  std::string fileUrl() const { return files_->baseUrl() + "/course/c1/1.mp4"; }
  std::string dest() const { return dir_ + "/1.mp4"; }

  std::shared_ptr<HttpRequest> download(const std::string& url, bool resume = true) {
    auto r = std::make_shared<HttpRequest>(url);
    r->destinationPath = dest();
    if (resume) {
      r->temporaryPath = temp_;
      r->allowResume = true;
    }
    return r;
  }

  // Starts it and runs the main loop until it called back; true when finished.
  bool run(const std::shared_ptr<HttpRequest>& r) {
    bool finished = false, failed = false;
    auto onFinished = r->onFinished;
    r->onFinished = [&, onFinished](HttpRequest& x) {
      finished = true;
      if (onFinished) onFinished(x);
    };
    r->onFailed = [&](HttpRequest&) { failed = true; };
    HttpClient::shared().start(r);
    EXPECT_TRUE(app().loop().runUntil([&] { return finished || failed; }, 20));
    return finished;
  }

  std::string read(const std::string& path) { return base::files::readFile(path).value_or("<missing>"); }

  // A partial file as an earlier attempt would have left it, with the
  // validators of the file it started from.
  void keepPartial(const std::string& content, const net::internal::ResumeRecord& record) {
    ASSERT_TRUE(base::files::createDirectories(base::files::parentPath(temp_)));
    ASSERT_TRUE(base::files::writeFileAtomically(temp_, content));
    ASSERT_TRUE(record.save(temp_));
  }
  // The validators the sample server gives its file now.
  net::internal::ResumeRecord serverValidators() {
    HttpRequest head(fileUrl());
    const auto& answer = HttpClient::shared().send(head);
    return net::internal::ResumeRecord::fromAnswer(answer, static_cast<int64_t>(answer.body.size()));
  }

  std::string rangeSent(size_t index) {
    auto all = files_->requests();
    if (index >= all.size()) return "<no request>";
    auto it = all[index].headers.find("range");
    return it == all[index].headers.end() ? "" : it->second;
  }

  testsupport::TempDir data_;
  std::unique_ptr<sample::Server> files_;
  std::string source_;
  std::string dir_, temp_;
};

TEST_F(DownloadTest, ResumesAfterDroppedConnectionsIntoAByteIdenticalFile) {
  const long cut = 700 * 1000;
  files_->setControl("/course/c1/", sample::Control{.dropAfterBytes = cut});
  int attempts = 0;
  int64_t expectedPartial = 0;
  for (;;) {
    ASSERT_LT(attempts, 10);
    auto r = download(fileUrl());
    bool finished = run(r);
    ++attempts;
    EXPECT_EQ(rangeSent(attempts - 1), expectedPartial == 0 ? "" : "bytes=" + std::to_string(expectedPartial) + "-");
    if (finished) break;
    EXPECT_EQ(r->response.error.code, HttpError::Code::ConnectionLost);
    // The partial file keeps exactly what arrived; the destination is untouched.
    expectedPartial += cut;
    EXPECT_EQ(base::files::fileSize(temp_), std::min<int64_t>(expectedPartial, source_.size()));
    EXPECT_FALSE(base::files::exists(dest()));
  }
  EXPECT_EQ(attempts, static_cast<int>((source_.size() + cut - 1) / cut));
  EXPECT_TRUE(read(dest()) == source_);
  EXPECT_FALSE(base::files::exists(temp_));
}

TEST_F(DownloadTest, AnswersToAResumedRequest) {
  nettest::RawHttpServer wrongRange([&](const std::string&) -> std::vector<nettest::RawHttpServer::Piece> {
    return {{nettest::RawHttpServer::answer(206, "Partial Content", {"Content-Range: bytes 0-9/" + std::to_string(source_.size())},
                                            source_.substr(0, 10))}};
  });
  // A server that ignores If-Range and sends the rest of a newer file.
  nettest::RawHttpServer newerRest([&](const std::string&) -> std::vector<nettest::RawHttpServer::Piece> {
    return {{nettest::RawHttpServer::answer(
        206, "Partial Content",
        {"Content-Range: bytes 1000-1999/2000", "ETag: \"newer\""}, std::string(1000, 'n'))}};
  });
  // One that stops its range short of the file's end.
  nettest::RawHttpServer shortRange([&](const std::string&) -> std::vector<nettest::RawHttpServer::Piece> {
    return {{nettest::RawHttpServer::answer(206, "Partial Content",
                                            {"Content-Range: bytes 1000-1999/" + std::to_string(source_.size())},
                                            source_.substr(1000, 1000))}};
  });
  const net::internal::ResumeRecord current = serverValidators();
  ASSERT_FALSE(current.etag.empty());
  ASSERT_FALSE(current.lastModified.empty());
  net::internal::ResumeRecord byDate = current;
  byDate.etag.clear();
  net::internal::ResumeRecord older = current;
  older.etag = "\"older\"";
  net::internal::ResumeRecord none;
  struct Case {
    const char* what;
    std::string partial;
    net::internal::ResumeRecord kept;
    std::string url;
    bool finished;
    int status;
    HttpError::Code error;
    bool destIsSource;
    int64_t partialRemains;  // its size, -1 when removed
    std::string rangeSent;
  };
  std::string prefix = source_.substr(0, 1000);
  std::vector<Case> cases = {
      {"206 continues the partial file", prefix, current, fileUrl(), true, 206, HttpError::Code::None, true, -1,
       "bytes=1000-"},
      {"206 continues by date", prefix, byDate, fileUrl(), true, 206, HttpError::Code::None, true, -1, "bytes=1000-"},
      {"the file changed: 200 starts again from 0", std::string(1000, 'g'), older, fileUrl(), true, 200,
       HttpError::Code::None, true, -1, "bytes=1000-"},
      {"Range ignored: 200 starts again from 0", std::string(1000, 'g'), current,
       files_->baseUrl() + "/device/whole.do", true, 200, HttpError::Code::None, true, -1, "bytes=1000-"},
      {"no validators kept: starts from 0", std::string(1000, 'g'), none, fileUrl(), true, 200,
       HttpError::Code::None, true, -1, ""},
      {"416 on a whole partial file is complete", source_, current, fileUrl(), true, 200, HttpError::Code::None, true,
       -1, "bytes=" + std::to_string(source_.size()) + "-"},
      {"416 on a partial file longer than the file", source_ + "xyz", current, fileUrl(), true, 416,
       HttpError::Code::None, false, -1, "bytes=" + std::to_string(source_.size() + 3) + "-"},
      {"206 from elsewhere is refused", prefix, current, wrongRange.url("/x"), false, 206,
       HttpError::Code::RangeMismatch, false, -1, "bytes=1000-"},
      {"206 of a newer file is refused", prefix, current, newerRest.url("/x"), false, 206,
       HttpError::Code::RangeMismatch, false, -1, "bytes=1000-"},
      {"206 short of the end is not whole", prefix, current, shortRange.url("/x"), false, 206,
       HttpError::Code::ConnectionLost, false, 2000, "bytes=1000-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::files::removeAll(dest());
    keepPartial(c.partial, c.kept);
    files_->clearRequests();
    size_t rawSeen = wrongRange.heads().size() + newerRest.heads().size() + shortRange.heads().size();
    auto r = download(c.url);
    EXPECT_EQ(run(r), c.finished);
    EXPECT_EQ(r->response.status, c.status);
    EXPECT_EQ(r->response.error.code, c.error) << r->response.error.describe();
    if (c.destIsSource) {
      EXPECT_TRUE(read(dest()) == source_);
    } else {
      EXPECT_FALSE(base::files::exists(dest()));
    }
    EXPECT_EQ(base::files::fileSize(temp_), c.partialRemains);
    if (c.partialRemains < 0) {
      EXPECT_FALSE(base::files::exists(net::internal::ResumeRecord::pathFor(temp_)));
    }
    if (c.partialRemains == 2000) {
      EXPECT_TRUE(read(temp_) == source_.substr(0, 2000));
    }
    // What the request asked for, and on what condition.
    if (!files_->requests().empty()) {
      EXPECT_EQ(rangeSent(0), c.rangeSent);
      auto headers = files_->requests()[0].headers;
      EXPECT_EQ(headers.count("if-range") ? headers["if-range"] : "", c.rangeSent.empty() ? "" : c.kept.ifRange());
    } else {
      EXPECT_EQ(wrongRange.heads().size() + newerRest.heads().size() + shortRange.heads().size(), rawSeen + 1);
    }
  }
  ASSERT_EQ(wrongRange.heads().size(), 1u);
  EXPECT_NE(wrongRange.heads()[0].find("Range: bytes=1000-"), std::string::npos);
  EXPECT_NE(wrongRange.heads()[0].find("If-Range: " + current.etag), std::string::npos);
}

TEST_F(DownloadTest, AFileChangedOnTheServerBetweenTwoAttemptsIsNeverMixed) {
  files_->setControl("/course/c1/", sample::Control{.dropAfterBytes = 700 * 1000});
  auto first = download(fileUrl());
  EXPECT_FALSE(run(first));
  EXPECT_EQ(base::files::fileSize(temp_), 700 * 1000);

  // A new version of the same length, and one of another length.
  for (const std::string& newer : {randomBytes(source_.size(), 8), randomBytes(source_.size() / 2, 9)}) {
    ASSERT_TRUE(base::files::writeFileAtomically(data_.path() + "/course/c1/1.mp4", newer));
    files_->clearControls();
    files_->clearRequests();
    auto second = download(fileUrl());
    EXPECT_TRUE(run(second)) << second->response.error.describe();
    EXPECT_EQ(second->response.status, 200);
    EXPECT_TRUE(read(dest()) == newer);
    EXPECT_FALSE(base::files::exists(temp_));
    // It asked for the rest of the older version, and got the newer one whole.
    EXPECT_EQ(rangeSent(0), "bytes=700000-");
    // The next attempt begins a partial file of the newest version.
    files_->setControl("/course/c1/", sample::Control{.dropAfterBytes = 700 * 1000});
    base::files::removeAll(dest());
    EXPECT_FALSE(run(download(fileUrl())));
    source_ = newer;
  }
}

TEST_F(DownloadTest, AFileWithoutADeclaredLengthIsNeverKeptAsWhole) {
  const std::string body = randomBytes(50000, 4);
  nettest::RawHttpServer raw([&](const std::string& head) -> std::vector<nettest::RawHttpServer::Piece> {
    if (head.find("GET /closed") == 0) {
      // The end of the connection ends the body: cut or whole, nobody knows.
      return {{"HTTP/1.1 200 OK\r\nETag: \"x\"\r\nConnection: close\r\n\r\n" + body.substr(0, 20000)}};
    }
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (size_t off = 0; off < body.size(); off += 16384) {
      std::string piece = body.substr(off, 16384);
      chunked += base::strings::format("%zx\r\n", piece.size()) + piece + "\r\n";
    }
    if (head.find("GET /chunked-cut") == 0) return {{chunked}};  // no closing chunk
    return {{chunked + "0\r\n\r\n"}};
  });
  ASSERT_TRUE(base::files::createDirectories(dir_));
  ASSERT_TRUE(base::files::writeFileAtomically(dest(), "the earlier good file"));
  struct Case {
    const char* path;
    bool resume;
    HttpError::Code error;
  };
  for (const Case& c : std::vector<Case>{{"/closed", true, HttpError::Code::UnknownLength},
                                         {"/closed", false, HttpError::Code::UnknownLength},
                                         {"/chunked-cut", false, HttpError::Code::ConnectionLost}}) {
    SCOPED_TRACE(std::string(c.path) + (c.resume ? " resumable" : ""));
    auto r = download(raw.url(c.path), c.resume);
    EXPECT_FALSE(run(r));
    EXPECT_EQ(r->response.error.code, c.error) << r->response.error.describe();
    EXPECT_EQ(read(dest()), "the earlier good file");
    EXPECT_FALSE(base::files::exists(temp_));
    EXPECT_EQ(base::files::listDirectory(dir_), std::vector<std::string>{"1.mp4"});
  }
  // Chunked framing declares where the body ends.
  auto whole = download(raw.url("/chunked"), false);
  EXPECT_TRUE(run(whole)) << whole->response.error.describe();
  EXPECT_TRUE(read(dest()) == body);
}

TEST_F(DownloadTest, TheDestinationIsReplacedOnlyByAWholeFile) {
  ASSERT_TRUE(base::files::createDirectories(dir_));
  ASSERT_TRUE(base::files::writeFileAtomically(dest(), "the earlier good file"));

  // Cut short: the earlier file stays.
  files_->setControl("/course/c1/", sample::Control{.dropAfterBytes = 5000});
  auto cut = download(fileUrl(), /*resume=*/false);
  EXPECT_FALSE(run(cut));
  EXPECT_EQ(read(dest()), "the earlier good file");

  // An error answer finishes with its status and body, and is not stored.
  files_->setControl("/course/c1/", sample::Control{.status = 404});
  auto missing = download(fileUrl(), /*resume=*/false);
  EXPECT_TRUE(run(missing));
  EXPECT_EQ(missing->response.status, 404);
  EXPECT_FALSE(missing->response.body.empty());
  EXPECT_EQ(read(dest()), "the earlier good file");

  // Whole: replaced. No private partial file is left beside it.
  files_->clearControls();
  auto whole = download(fileUrl(), /*resume=*/false);
  EXPECT_TRUE(run(whole));
  EXPECT_TRUE(read(dest()) == source_);
  EXPECT_EQ(base::files::listDirectory(dir_), std::vector<std::string>{"1.mp4"});
}

TEST_F(DownloadTest, ALinkInThePartialFilesPlaceIsNeverWrittenThrough) {
  // Planted where the partial file goes, leading to a file outside.
  testsupport::TempDir outside;
  const std::string theirs = outside.path() + "/theirs.mp4";
  ASSERT_TRUE(base::files::writeFileAtomically(theirs, "someone else's"));
  ASSERT_TRUE(base::files::createDirectories(base::files::parentPath(temp_)));
  std::filesystem::create_symlink(theirs, temp_);

  auto r = download(fileUrl());
  EXPECT_FALSE(run(r));
  EXPECT_EQ(r->response.error.code, HttpError::Code::File) << r->response.error.describe();
  EXPECT_EQ(read(theirs), "someone else's");
  EXPECT_FALSE(base::files::exists(dest()));
}

TEST_F(DownloadTest, APartialFileSurvivesFailureCancelAndRestart) {
  files_->setControl("/course/c1/", sample::Control{.dropAfterBytes = 400 * 1000});
  auto first = download(fileUrl());
  EXPECT_FALSE(run(first));
  EXPECT_EQ(base::files::fileSize(temp_), 400 * 1000);

  // Cancelled mid-way: no callback, the partial file grows no more after the
  // transfer let go of it, and is kept.
  files_->setControl("/course/c1/", sample::Control{.delaySeconds = 0.3});
  auto second = download(fileUrl());
  bool called = false;
  second->onFinished = [&](HttpRequest&) { called = true; };
  second->onFailed = [&](HttpRequest&) { called = true; };
  HttpClient::shared().start(second);
  second->cancel();
  EXPECT_TRUE(app().loop().runUntil([&] { return HttpClient::shared().activeTransfers() == 0; }, 20));
  app().loop().drain();
  EXPECT_FALSE(called);
  EXPECT_EQ(base::files::fileSize(temp_), 400 * 1000);

  // A new client (the process started again) continues it.
  app().restart();
  files_->clearControls();
  files_->clearRequests();
  auto third = download(fileUrl());
  EXPECT_TRUE(run(third));
  EXPECT_EQ(rangeSent(0), "bytes=400000-");
  EXPECT_TRUE(read(dest()) == source_);
}

TEST_F(DownloadTest, AnAnswerLargerThanTheFreeSpaceIsRefusedBeforeItsFirstByte) {
  // Just smaller than the file (3 MiB and 123 bytes): the rest of it would
  // fit only if the part it continues were counted as room as well.
  testsupport::SmallFileSystem disk(3 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  dir_ = disk.path() + "/course/c1/l1";
  temp_ = disk.path() + "/temporary/c1/l1/1.mp4";
  ASSERT_TRUE(base::files::createDirectories(dir_));
  ASSERT_TRUE(base::files::writeFileAtomically(dest(), "the earlier good file"));
  keepPartial(source_.substr(0, 100000), serverValidators());
  files_->clearRequests();
  const int64_t free = base::files::freeSpace(disk.path());

  // The rest does not fit: refused, the partial file and the destination
  // stay as they were and not a byte more is taken.
  auto rest = download(fileUrl());
  EXPECT_FALSE(run(rest));
  EXPECT_EQ(rest->response.error.code, HttpError::Code::NoSpace) << rest->response.error.describe();
  EXPECT_EQ(rangeSent(0), "bytes=100000-");
  EXPECT_TRUE(read(temp_) == source_.substr(0, 100000));
  EXPECT_EQ(read(dest()), "the earlier good file");
  EXPECT_EQ(base::files::freeSpace(disk.path()), free);

  // Not resumable: the same, and nothing beside the destination.
  auto once = download(fileUrl(), /*resume=*/false);
  EXPECT_FALSE(run(once));
  EXPECT_EQ(once->response.error.code, HttpError::Code::NoSpace);
  EXPECT_EQ(base::files::listDirectory(dir_), std::vector<std::string>{"1.mp4"});

  // Room made: the kept part is continued into the whole file.
  ASSERT_TRUE(disk.resize(16 << 20));
  files_->clearRequests();
  auto again = download(fileUrl());
  EXPECT_TRUE(run(again)) << again->response.error.describe();
  EXPECT_EQ(rangeSent(0), "bytes=100000-");
  EXPECT_TRUE(read(dest()) == source_);
}

TEST_F(DownloadTest, APartialFileTheAnswerStartsAgainCountsAsRoom) {
  testsupport::SmallFileSystem disk(5 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  dir_ = disk.path() + "/course/c1/l1";
  temp_ = disk.path() + "/temporary/c1/l1/1.mp4";
  // A partial file kept without validators is not continued: the whole
  // file is written in its place, so its bytes are room for the answer.
  ASSERT_TRUE(base::files::createDirectories(base::files::parentPath(temp_)));
  ASSERT_TRUE(base::files::writeFileAtomically(temp_, std::string(3 << 20, 'x')));
  ASSERT_LT(base::files::freeSpace(disk.path()), static_cast<int64_t>(source_.size()));

  auto r = download(fileUrl());
  EXPECT_TRUE(run(r)) << r->response.error.describe();
  EXPECT_EQ(rangeSent(0), "");
  EXPECT_TRUE(read(dest()) == source_);
}

TEST_F(DownloadTest, AWriteThatRunsOutOfSpaceFailsAndTakesThePartialFileAway) {
  testsupport::SmallFileSystem disk(8 << 20);  // the 3 MB file fits, until the disk fills up
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  dir_ = disk.path() + "/course/c1/l1";
  temp_ = disk.path() + "/temporary/c1/l1/1.mp4";
  sample::Control slow;
  slow.bytesPerSecond = 1 << 20;
  files_->setControl("/course/c1/", slow);

  auto r = download(fileUrl());
  bool ended = false;
  r->onFinished = r->onFailed = [&](HttpRequest&) { ended = true; };
  HttpClient::shared().start(r);
  ASSERT_TRUE(app().loop().runUntil([&] { return base::files::fileSize(temp_) > 0; }, 20));
  ASSERT_TRUE(disk.fill());
  ASSERT_TRUE(app().loop().runUntil([&] { return ended; }, 20));
  EXPECT_EQ(r->response.error.code, HttpError::Code::NoSpace) << r->response.error.describe();
  EXPECT_NE(r->response.error.message.find("No space left"), std::string::npos);
  // Kept, the partial file would hold the disk full for everything else.
  EXPECT_FALSE(base::files::exists(temp_));
  EXPECT_FALSE(base::files::exists(net::internal::ResumeRecord::pathFor(temp_)));
  EXPECT_FALSE(base::files::exists(dest()));

  // Room again: the next attempt starts from the first byte.
  disk.unfill();
  files_->clearControls();
  files_->clearRequests();
  auto again = download(fileUrl());
  EXPECT_TRUE(run(again)) << again->response.error.describe();
  EXPECT_EQ(rangeSent(0), "");
  EXPECT_TRUE(read(dest()) == source_);
}

TEST_F(DownloadTest, ProgressIsTheWholeFileFractionThrottledAndEndsAtOne) {
  // 40 pieces 30 ms apart: about 1.2 s of transfer, a dozen tenths of a
  // second however busy the machine is.
  const std::string body = randomBytes(400 * 1000, 3);
  nettest::RawHttpServer slow([&](const std::string& head) -> std::vector<nettest::RawHttpServer::Piece> {
    bool resumed = head.find("Range: bytes=100000-") != std::string::npos;
    std::string part = resumed ? body.substr(100000) : body;
    std::string top = resumed ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100000-399999/400000\r\n"
                              : "HTTP/1.1 200 OK\r\n";
    top += "ETag: \"slow\"\r\n";
    top += "Content-Length: " + std::to_string(part.size()) + "\r\nConnection: close\r\n\r\n";
    std::vector<nettest::RawHttpServer::Piece> pieces{{top}};
    size_t step = part.size() / 40 + 1;
    for (size_t off = 0; off < part.size(); off += step) pieces.push_back({part.substr(off, step), 0.03});
    return pieces;
  });
  for (bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "resumed" : "from 0");
    base::files::removeAll(temp_);
    base::files::removeAll(dest());
    if (resumed) keepPartial(body.substr(0, 100000), {"\"slow\"", "", 400000});
    std::vector<double> reports;
    auto r = download(slow.url("/f"));
    r->onDownloadProgress = [&](const net::TransferProgress& p) {
      reports.push_back(p.fraction);
      EXPECT_EQ(p.total, 400000);
    };
    bool lastWasOne = false;
    std::chrono::steady_clock::time_point finished;
    r->onFinished = [&](HttpRequest&) {
      finished = std::chrono::steady_clock::now();
      lastWasOne = !reports.empty() && reports.back() == 1.0;
    };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(read(dest()) == body);
    EXPECT_TRUE(lastWasOne);
    ASSERT_GE(reports.size(), 3u);
    if (resumed) {
      EXPECT_GE(reports.front(), 0.25);
    }
    for (size_t i = 1; i < reports.size(); ++i) {
      EXPECT_GE(reports[i] - reports[i - 1], 0.01 - 1e-9);
    }
    // The reports are held back where the transfer runs, a tenth of a second
    // apart; the main loop may hand two of them over back to back when it was
    // busy, so the spacing is checked over the whole transfer: n reports
    // before the closing 1.0 (which is never held back) need (n - 1) tenths.
    const double span = std::chrono::duration<double>(finished - started).count();
    const size_t held = reports.size() - 1;
    EXPECT_LE(static_cast<double>(held - 1) * 0.1, span + 1e-3) << held << " reports in " << span << " s";
    EXPECT_LE(reports.size(), 16u) << "not held back: a report for each of the 40 pieces";
  }
}

}  // namespace
