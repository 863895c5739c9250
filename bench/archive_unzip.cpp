// Unpacking one large lesson package: archive::unzipFile against
// `unzip -o -q` of the same archive. bench/archive_bench.sh runs it and
// prints the time ratio.
//
//   BM_ClientUnzip    archive::unzipFile into a fresh folder (in process)
//   BM_InfoZipUnzip   an `unzip -o -q ZIP -d DIR` process
//
// The package (about ORVANE_BENCH_ZIP_MB megabytes, 100 by default: slides
// and media that do not compress, and text that does, in nested folders) is
// made with Info-ZIP zip in a temporary folder at start and removed at the end.

#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/archive/Unzip.h"
#include "platform/base/Files.h"

namespace {

std::string gWork;
std::string gZip;
int gRound = 0;

bool makePackage(const std::string& dir, int64_t megabytes) {
  uint64_t x = 0x2545f4914f6cdd1dull;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const char* words[] = {"lesson", "chapter", "public", "servant", "study", "record", "course", "<entry/>", "\n"};
  // About 85 % of the archive is media that does not compress (files of
  // 1 to 4 MB), the rest text that does (about 8 : 1), over 8 lessons.
  int64_t mediaBytes = (megabytes * 85 / 100) << 20;
  int64_t textBytes = (megabytes * 120 / 100) << 20;
  for (int lesson = 0; mediaBytes > 0 || textBytes > 0; lesson = (lesson + 1) % 8) {
    std::string folder = dir + "/lesson" + std::to_string(lesson) + "/data/slides";
    base::files::createDirectories(folder);
    std::string name = folder + "/" + std::to_string(next() % 1000000);
    std::string content;
    if (mediaBytes > 0) {
      size_t size = static_cast<size_t>(std::min<int64_t>(mediaBytes, (1 + next() % 4) << 20));
      content.resize(size);
      for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t v = next();
        std::memcpy(&content[i], &v, 8);
      }
      mediaBytes -= static_cast<int64_t>(size);
      name += ".jpg";
    } else {
      size_t size = static_cast<size_t>(std::min<int64_t>(textBytes, 256 << 10));
      while (content.size() < size) content += words[next() % 9], content += ' ';
      textBytes -= static_cast<int64_t>(content.size());
      name += ".xml";
    }
    if (!base::files::writeFileAtomically(name, content)) return false;
  }
  return true;
}

void BM_ClientUnzip(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string out = gWork + "/client" + std::to_string(++gRound) + "/data";
    base::files::createDirectories(base::files::parentPath(out));
    state.ResumeTiming();
    auto r = archive::unzipFile(gZip, out);
    state.PauseTiming();
    base::files::removeAll(base::files::parentPath(out));
    state.ResumeTiming();
    if (!r.ok()) {
      state.SkipWithError(("unzip failed: " + r.message).c_str());
      return;
    }
  }
}

void BM_InfoZipUnzip(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string out = gWork + "/infozip" + std::to_string(++gRound) + "/data";
    base::files::createDirectories(base::files::parentPath(out));
    state.ResumeTiming();
    int rc = benchsupport::runProcess({"unzip", "-o", "-q", gZip, "-d", out});
    state.PauseTiming();
    base::files::removeAll(base::files::parentPath(out));
    state.ResumeTiming();
    if (rc != 0) {
      state.SkipWithError("unzip failed");
      return;
    }
  }
}

BENCHMARK(BM_ClientUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_InfoZipUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const char* mb = std::getenv("ORVANE_BENCH_ZIP_MB");
  int64_t megabytes = mb ? std::atoll(mb) : 100;
  const char* tmp = std::getenv("TMPDIR");
  auto work = base::files::makeTempDirectory(tmp && *tmp ? tmp : "/tmp", "orvane-bench-zip-");
  if (!work) return 1;
  gWork = *work;
  std::string tree = gWork + "/tree";
  gZip = gWork + "/package.zip";
  if (!makePackage(tree, megabytes) || benchsupport::runProcess({"zip", "-q", "-r", "-X", gZip, "."}, tree) != 0) {
    std::fprintf(stderr, "cannot make the package\n");
    base::files::removeAll(gWork);
    return 1;
  }
  base::files::removeAll(tree);
  std::fprintf(stderr, "package: %.1f MB\n", static_cast<double>(base::files::fileSize(gZip)) / (1 << 20));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  base::files::removeAll(gWork);
  return 0;
}
