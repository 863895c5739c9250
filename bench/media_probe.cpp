// Reading the length of 100 lesson files: media::probeFile against one
// `ffprobe` process per file on the same files. bench/media_bench.sh runs it
// and prints the time ratio.
//
//   BM_ClientProbe   media::probeFile of every file (in process)
//   BM_Ffprobe       `ffprobe -v error -show_entries format=duration` of
//                    every file
//
// The files (videos of 10 to 20 minutes with their index first or last, and
// MP3 lessons, 25 copies of each kind) are made with ffmpeg in a temporary
// folder at start and removed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/base/Files.h"
#include "platform/media/MediaProbe.h"

namespace {

std::string gWork;
std::vector<std::string> gFiles;

bool makeFiles() {
  auto dir = base::files::makeTempDirectory("/tmp", "orvane-bench-media");
  if (!dir) return false;
  gWork = *dir;
  struct Kind {
    const char* name;
    std::vector<std::string> args;
  };
  auto video = [](const char* seconds, const char* flags) {
    return std::vector<std::string>{"-f", "lavfi", "-i", "testsrc=size=160x90:rate=15", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=22050", "-t", seconds, "-c:v", "libx264",
                                    "-preset", "ultrafast", "-c:a", "aac", "-b:a", "32k", "-movflags", flags};
  };
  std::vector<Kind> kinds = {
      {"a.mp4", video("600", "+faststart")},
      {"b.mp4", video("900", "-faststart")},
      {"c.mp4", video("1200", "+faststart")},
      {"d.mp3", {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=22050", "-t", "600", "-c:a", "libmp3lame",
                 "-b:a", "32k"}},
  };
  for (const auto& k : kinds) {
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    std::string first = gWork + "/0-" + k.name;
    args.push_back(first);
    if (benchsupport::runProcess(args) != 0) return false;
    gFiles.push_back(first);
    for (int i = 1; i < 25; ++i) {
      std::string copy = gWork + "/" + std::to_string(i) + "-" + k.name;
      if (!base::files::copyFile(first, copy)) return false;
      gFiles.push_back(copy);
    }
  }
  return true;
}

void BM_ClientProbe(benchmark::State& state) {
  for (auto _ : state) {
    double total = 0;
    for (const auto& f : gFiles) {
      auto r = media::probeFile(f);
      if (!r.ok) state.SkipWithError(r.error.c_str());
      total += r.duration;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ClientProbe)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Ffprobe(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& f : gFiles) {
      if (benchsupport::runProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", f},
                                  "", true) != 0)
        state.SkipWithError("ffprobe failed");
    }
  }
}
BENCHMARK(BM_Ffprobe)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!makeFiles()) {
    std::fprintf(stderr, "cannot make the lesson files (is ffmpeg installed?)\n");
    if (!gWork.empty()) base::files::removeAll(gWork);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  base::files::removeAll(gWork);
  return 0;
}
