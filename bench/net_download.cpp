// Downloading large lesson files from the sample server, side by side with
// curl on the same address (bench/SideBySide.h). curl is a new process in
// every pair: its start-up (measured apart, as a fetch of a one-byte file)
// is named in each figure's label, and the 1 GB figure is the one where it
// counts least.
//
//   a whole download (streamed to a temporary file, flushed to disk, moved
//     into place, progress reported) against `curl -s -o FILE URL` with the
//     file then flushed to disk (fsync), of 256 MB and of
//     1 GB: goal at least 0.8 of curl's speed, and the client's peak memory
//     under 64 MB;
//   a resumed download of 256 MB, half of the file already present (the
//     server answers 206 with the rest), against `curl -s -C - -o FILE URL`
//     over the same half, flushed alike: goal at least 0.8 of curl's speed.
//
// Every download, the client's and curl's, whole or resumed, is checked
// against the served file's SHA-256 (not timed). The files (ORVANE_BENCH_MB
// and ORVANE_BENCH_LARGE_MB megabytes of random bytes, 256 and 1024 by
// default) are generated into a temporary folder at start; the sample
// server serves them from a child process, so this process holds only the
// client. Everything is removed at the end.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "bench/FileHash.h"
#include "bench/SideBySide.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/ResumeRecord.h"

namespace {

std::string gWork;
std::unique_ptr<base::AppContext> gContext;

// A served file.
struct Served {
  std::string source;  // where the server reads it
  std::string url;
  int64_t size = 0;
  std::string sha256;
  std::string megabytes() const { return size >= (1 << 30) && size % (1 << 30) == 0
                                             ? std::to_string(size >> 30) + " GB"
                                             : std::to_string(size >> 20) + " MB"; }
};

bool writeRandomFile(const std::string& path, int64_t size, uint64_t seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  benchsupport::Random random(seed);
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
bool writeFirstHalf(const Served& file, const std::string& path) {
  base::files::removeAll(path);
  FILE* in = std::fopen(file.source.c_str(), "rb");
  FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = in && out;
  std::vector<char> block(1 << 20);
  for (int64_t left = file.size / 2; ok && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
    ok = std::fread(block.data(), 1, n, in) == n && std::fwrite(block.data(), 1, n, out) == n;
    left -= static_cast<int64_t>(n);
  }
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

// Whether `path` is the served file, byte for byte (its SHA-256); says so
// when it is not.
bool same(const Served& file, const std::string& path) {
  if (base::files::fileSize(path) == file.size && benchsupport::sha256OfFile(path) == file.sha256) return true;
  std::fprintf(stderr, "%s is not the served file (size or SHA-256 differ)\n", path.c_str());
  return false;
}

// The client's download of `file` into `dest` through `temp`, ending with
// the HTTP status expected: the seconds it took, or -1.
double clientDownload(const Served& file, const std::string& dest, const std::string& temp, int expectedStatus) {
  int status = 0;
  const double s = benchsupport::seconds([&] {
    auto r = std::make_shared<net::HttpRequest>(file.url);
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
  return s >= 0 && same(file, dest) ? s : -1;
}

double curlDownload(const Served& file, const std::vector<std::string>& options, const std::string& dest) {
  std::vector<std::string> args = {"curl", "-s", "-f"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", dest, file.url});
  // The file then flushed to disk, as the client flushes its own before
  // moving it into place.
  const double s =
      benchsupport::seconds([&] { return benchsupport::runProcess(args) == 0 && base::files::syncFile(dest); });
  return s >= 0 && same(file, dest) ? s : -1;
}

// curl's start-up: the median of five fetches of a one-byte file, in ms.
double curlStartMs(const std::string& url) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i)
    times.push_back(benchsupport::seconds(
        [&] { return benchsupport::runProcess({"curl", "-s", "-f", "-o", "/dev/null", url}) == 0; }));
  const double ms = benchsupport::median(times) * 1000;
  return ms >= 0 ? ms : -1;
}

}  // namespace

int main() {
  using namespace benchsupport;
  auto megabytes = [](const char* name, int64_t otherwise) {
    const char* mb = std::getenv(name);
    return static_cast<int64_t>(mb ? std::atoll(mb) : otherwise) << 20;
  };
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-net-");
  if (!work) return 1;
  gWork = *work;
  const std::string data = gWork + "/data";
  base::files::createDirectories(data + "/course/bench");
  Served files[2];
  files[0].size = megabytes("ORVANE_BENCH_MB", 256);
  files[1].size = megabytes("ORVANE_BENCH_LARGE_MB", 1024);
  for (int i = 0; i < 2; ++i) {
    files[i].source = data + "/course/bench/" + std::to_string(i + 1) + ".mp4";
    if (!writeRandomFile(files[i].source, files[i].size, 0x9e3779b97f4a7c15ull + i) ||
        (files[i].sha256 = sha256OfFile(files[i].source)).empty()) {
      std::fprintf(stderr, "cannot write the test files\n");
      base::files::removeAll(gWork);
      return 1;
    }
  }
  base::files::writeFileAtomically(data + "/course/bench/one-byte.txt", "1");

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
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/tm/course/bench/";
  for (int i = 0; i < 2; ++i) files[i].url = base + std::to_string(i + 1) + ".mp4";

  base::AppContext::Options o;
  o.home = gWork + "/home";
  base::files::createDirectories(o.home);
  gContext = std::make_unique<base::AppContext>(std::move(o));

  const double startMs = curlStartMs(base + "one-byte.txt");
  char startText[96];
  std::snprintf(startText, sizeof startText, "then fsync; curl's start-up and a 1-byte fetch: %.0f ms a pair",
                startMs);
  const std::string ours = gWork + "/client/1.mp4", oursTemp = gWork + "/client/temporary/1.mp4";
  const std::string theirs = gWork + "/curl/1.mp4";
  base::files::createDirectories(gWork + "/client/temporary");
  base::files::createDirectories(gWork + "/curl");

  bool ok = true;
  for (const Served& file : files) {
    const bool done = compare("download of " + file.megabytes() + ", vs curl -o (" + startText + ")", Ratio::Speed,
                              atLeast(0.8),
                              {"client", [&] {
                                 base::files::removeAll(ours);
                                 return clientDownload(file, ours, oursTemp, 200);
                               }},
                              {"curl", [&] {
                                 base::files::removeAll(theirs);
                                 return curlDownload(file, {}, theirs);
                               }});
    if (done) report("peak memory, download of " + file.megabytes(), peakRssMb(), " MB", below(64));
    ok = done && ok;
    base::files::removeAll(ours);
    base::files::removeAll(theirs);
  }
  // The client continues only a partial file kept with the validators of the
  // file it started from, as an interrupted download leaves them; they are
  // read from the server's answer to a one-byte range.
  const Served& file = files[0];
  net::HttpRequest probe(file.url);
  probe.headers.emplace_back("Range", "bytes=0-0");
  const auto validators = net::internal::ResumeRecord::fromAnswer(net::HttpClient::shared().send(probe), file.size);
  auto clientHalf = [&] { return writeFirstHalf(file, oursTemp) && validators.save(oursTemp); };
  ok = compare("resumed download of " + file.megabytes() + " (half present, 206), vs curl -C - (" + startText + ")",
               Ratio::Speed, atLeast(0.8),
               {"client", [&] {
                  base::files::removeAll(ours);
                  return clientHalf() ? clientDownload(file, ours, oursTemp, 206) : -1;
                }},
               {"curl", [&] { return writeFirstHalf(file, theirs) ? curlDownload(file, {"-C", "-"}, theirs) : -1; }}) &&
       ok;

  gContext.reset();
  stopServerProcess(server);
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
