// Reading the length of 100 lesson files: media::probeFile of every file
// (in process), side by side with one `ffprobe -v error -show_entries
// format=duration` process per file on the same files (bench/SideBySide.h);
// goal within 1.5x of ffprobe's time.
//
// The files (videos of 10 to 20 minutes with their index first or last, and
// MP3 lessons, 25 copies of each kind) are made with ffmpeg in a temporary
// folder at start and removed at the end.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
#include "platform/base/Files.h"
#include "platform/media/MediaProbe.h"

namespace {

std::string gWork;
std::vector<std::string> gFiles;

bool makeFiles() {
  auto dir = base::files::makeTempDirectory(benchsupport::tempRoot(), "orvane-bench-media");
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

}  // namespace

int main() {
  using namespace benchsupport;
  if (!makeFiles()) {
    std::fprintf(stderr, "cannot make the lesson files (is ffmpeg installed?)\n");
    if (!gWork.empty()) base::files::removeAll(gWork);
    return 1;
  }
  const bool ok = compare("length of 100 lesson files, vs ffprobe", Ratio::Time, atMost(1.5),
                          {"client", [] {
                             return seconds([] {
                               for (const auto& f : gFiles) {
                                 auto r = media::probeFile(f);
                                 if (!r.ok || r.duration <= 0) return false;
                               }
                               return true;
                             });
                           }},
                          {"ffprobe", [] {
                             return seconds([] {
                               for (const auto& f : gFiles) {
                                 if (runProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                                 "csv=p=0", f},
                                                "", true) != 0)
                                   return false;
                               }
                               return true;
                             });
                           }});
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
