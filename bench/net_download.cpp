// Downloading one large file from the sample server: the client's file
// download (streamed to a temporary file, moved into place, progress
// reported) against `curl -s -o` of the same address. bench/net_bench.sh
// runs it and prints the throughput ratio and the client's peak memory.
//
//   BM_ClientDownload   HttpClient download of the file (in process)
//   BM_CurlDownload     a `curl -s -o FILE URL` process
//
// The file (ORVANE_BENCH_MB megabytes of random bytes, 256 by default) is
// generated into a temporary folder at start; the sample server serves it
// from a child process, so this process holds only the client. Everything is
// removed at the end.

#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {

std::string gWork;
std::string gUrl;
int64_t gSize = 0;
std::unique_ptr<base::AppContext> gContext;

bool writeRandomFile(const std::string& path, int64_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (int64_t done = 0; done < size;) {
    for (auto& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    size_t n = static_cast<size_t>(std::min<int64_t>(size - done, block.size() * sizeof(uint64_t)));
    if (std::fwrite(block.data(), 1, n, f) != n) {
      std::fclose(f);
      return false;
    }
    done += static_cast<int64_t>(n);
  }
  return std::fclose(f) == 0;
}

void BM_ClientDownload(benchmark::State& state) {
  std::string dest = gWork + "/client/1.mp4";
  std::string temp = gWork + "/client/temporary/1.mp4";
  int reports = 0;
  for (auto _ : state) {
    base::files::removeAll(dest);
    auto r = std::make_shared<net::HttpRequest>(gUrl);
    r->destinationPath = dest;
    r->temporaryPath = temp;
    r->allowResume = true;
    r->onDownloadProgress = [&](const net::TransferProgress&) { ++reports; };
    bool done = false;
    r->onFinished = [&](net::HttpRequest&) { done = true; };
    r->onFailed = [&](net::HttpRequest&) { done = true; };
    net::HttpClient::shared().start(r);
    gContext->mainLoop().runUntil([&] { return done; }, 600);
    if (r->response.failed() || r->response.status != 200 || base::files::fileSize(dest) != gSize) {
      state.SkipWithError("the client download failed");
      return;
    }
  }
  state.counters["peak_rss_mb"] = benchsupport::peakRssMb();
  state.counters["progress_reports"] = reports / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * gSize);
}

void BM_CurlDownload(benchmark::State& state) {
  std::string dest = gWork + "/curl/1.mp4";
  base::files::createDirectories(gWork + "/curl");
  for (auto _ : state) {
    base::files::removeAll(dest);
    if (benchsupport::runProcess({"curl", "-s", "-f", "-o", dest, gUrl}) != 0 || base::files::fileSize(dest) != gSize) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * gSize);
}

BENCHMARK(BM_ClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const char* mb = std::getenv("ORVANE_BENCH_MB");
  gSize = static_cast<int64_t>(mb ? std::atoll(mb) : 256) << 20;
  const char* tmp = std::getenv("TMPDIR");
  auto work = base::files::makeTempDirectory(tmp && *tmp ? tmp : "/tmp", "orvane-bench-net-");
  if (!work) return 1;
  gWork = *work;
  std::string data = gWork + "/data";
  base::files::createDirectories(data + "/course/bench");
  if (!writeRandomFile(data + "/course/bench/1.mp4", gSize)) {
    std::fprintf(stderr, "cannot write the test file\n");
    return 1;
  }

  // The server lives in a child process, started before this one makes any thread.
  auto server = benchsupport::startServerProcess([&data](const benchsupport::ServerReady& ready) {
    // The server's own log lines (demo data it does not find here) are not figures.
    if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
    sample::Server::Options o;
    o.dataDir = data;
    sample::Server s(o);
    ready(s.start() ? s.port() : -1);
  });
  if (server.pid < 0) return 1;
  gUrl = "http://127.0.0.1:" + std::to_string(server.port) + "/tm/course/bench/1.mp4";

  base::AppContext::Options o;
  o.home = gWork + "/home";
  base::files::createDirectories(o.home);
  gContext = std::make_unique<base::AppContext>(std::move(o));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  gContext.reset();
  benchsupport::stopServerProcess(server);
  base::files::removeAll(gWork);
  return 0;
}
