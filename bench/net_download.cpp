// Downloading one large lesson file from the sample server, side by side
// with curl on the same address (bench/SideBySide.h):
//
//   a whole download (streamed to a temporary file, moved into place,
//     progress reported) against `curl -s -o FILE URL`: goal at least 0.8 of
//     curl's speed, and the client's peak memory under 64 MB;
//   a resumed download, half of the file already present (the server
//     answers 206 with the rest), against `curl -s -C - -o FILE URL` over
//     the same half: goal at least 0.8 of curl's speed.
//
// The file (ORVANE_BENCH_MB megabytes of random bytes, 256 by default) is
// generated into a temporary folder at start; the sample server serves it
// from a child process, so this process holds only the client. Everything is
// removed at the end.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/ResumeRecord.h"

namespace {

std::string gWork;
std::string gSource;  // the served file
std::string gUrl;
int64_t gSize = 0;
std::unique_ptr<base::AppContext> gContext;

bool writeRandomFile(const std::string& path, int64_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  benchsupport::Random random(0x9e3779b97f4a7c15ull);
  for (int64_t done = 0; done < size;) {
    for (auto& v : block) v = random.next();
    size_t n = static_cast<size_t>(std::min<int64_t>(size - done, block.size() * sizeof(uint64_t)));
    if (std::fwrite(block.data(), 1, n, f) != n) {
      std::fclose(f);
      return false;
    }
    done += static_cast<int64_t>(n);
  }
  return std::fclose(f) == 0;
}

// Makes `path` hold the first half of the served file.
bool writeFirstHalf(const std::string& path) {
  base::files::removeAll(path);
  FILE* in = std::fopen(gSource.c_str(), "rb");
  FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = in && out;
  std::vector<char> block(1 << 20);
  for (int64_t left = gSize / 2; ok && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
    ok = std::fread(block.data(), 1, n, in) == n && std::fwrite(block.data(), 1, n, out) == n;
    left -= static_cast<int64_t>(n);
  }
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

// The client's download into `dest` through `temp`; answers the HTTP status
// it ended with (0 when it failed) and the seconds it took.
double clientDownload(const std::string& dest, const std::string& temp, int expectedStatus) {
  int status = 0;
  const double s = benchsupport::seconds([&] {
    auto r = std::make_shared<net::HttpRequest>(gUrl);
    r->destinationPath = dest;
    r->temporaryPath = temp;
    r->allowResume = true;
    int reports = 0;
    r->onDownloadProgress = [&](const net::TransferProgress&) { ++reports; };
    bool done = false;
    r->onFinished = [&](net::HttpRequest&) { done = true; };
    r->onFailed = [&](net::HttpRequest&) { done = true; };
    net::HttpClient::shared().start(r);
    gContext->mainLoop().runUntil([&] { return done; }, 600);
    status = r->response.failed() ? 0 : r->response.status;
    return status == expectedStatus && reports > 0;
  });
  return s >= 0 && base::files::fileSize(dest) == gSize ? s : -1;
}

double curlDownload(const std::vector<std::string>& options, const std::string& dest) {
  std::vector<std::string> args = {"curl", "-s", "-f"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", dest, gUrl});
  const double s = benchsupport::seconds([&] { return benchsupport::runProcess(args) == 0; });
  return s >= 0 && base::files::fileSize(dest) == gSize ? s : -1;
}

}  // namespace

int main() {
  using namespace benchsupport;
  const char* mb = std::getenv("ORVANE_BENCH_MB");
  gSize = static_cast<int64_t>(mb ? std::atoll(mb) : 256) << 20;
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-net-");
  if (!work) return 1;
  gWork = *work;
  const std::string data = gWork + "/data";
  gSource = data + "/course/bench/1.mp4";
  base::files::createDirectories(data + "/course/bench");
  if (!writeRandomFile(gSource, gSize)) {
    std::fprintf(stderr, "cannot write the test file\n");
    base::files::removeAll(gWork);
    return 1;
  }

  // The server lives in a child process, started before this one makes any thread.
  auto server = startServerProcess([&data](const ServerReady& ready) {
    // The server's own log lines (demo data it does not find here) are not figures.
    if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
    sample::Server::Options o;
    o.dataDir = data;
    sample::Server s(o);
    ready(s.start() ? s.port() : -1);
  });
  if (server.pid < 0) {
    base::files::removeAll(gWork);
    return 1;
  }
  gUrl = "http://127.0.0.1:" + std::to_string(server.port) + "/tm/course/bench/1.mp4";

  base::AppContext::Options o;
  o.home = gWork + "/home";
  base::files::createDirectories(o.home);
  gContext = std::make_unique<base::AppContext>(std::move(o));

  const std::string megabytes = std::to_string(gSize >> 20) + " MB";
  const std::string ours = gWork + "/client/1.mp4", oursTemp = gWork + "/client/temporary/1.mp4";
  const std::string theirs = gWork + "/curl/1.mp4";
  base::files::createDirectories(gWork + "/client/temporary");
  base::files::createDirectories(gWork + "/curl");

  bool ok = compare("download of " + megabytes + ", vs curl -o", Ratio::Speed, atLeast(0.8),
                    {"client", [&] {
                       base::files::removeAll(ours);
                       return clientDownload(ours, oursTemp, 200);
                     }},
                    {"curl", [&] {
                       base::files::removeAll(theirs);
                       return curlDownload({}, theirs);
                     }});
  if (ok) report("peak memory, download of " + megabytes, peakRssMb(), " MB", below(64));
  // The client continues only a partial file kept with the validators of the
  // file it started from, as an interrupted download leaves them; they are
  // read from the server's answer to a one-byte range.
  net::HttpRequest probe(gUrl);
  probe.headers.emplace_back("Range", "bytes=0-0");
  const auto validators = net::internal::ResumeRecord::fromAnswer(net::HttpClient::shared().send(probe), gSize);
  auto clientHalf = [&] { return writeFirstHalf(oursTemp) && validators.save(oursTemp); };
  ok = compare("resumed download of " + megabytes + " (half present, 206), vs curl -C -",
               Ratio::Speed, atLeast(0.8),
               {"client", [&] {
                  base::files::removeAll(ours);
                  return clientHalf() ? clientDownload(ours, oursTemp, 206) : -1;
                }},
               {"curl", [&] { return writeFirstHalf(theirs) ? curlDownload({"-C", "-"}, theirs) : -1; }}) &&
       ok;

  gContext.reset();
  stopServerProcess(server);
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
