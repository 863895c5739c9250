// Reading the length of 100 lesson files: media::probeFile of every file,
// side by side with a peer that reads them in this process too, straight
// through libavformat (avformat_open_input and avformat_find_stream_info,
// then the length: what a prober such as ffprobe does, without starting a
// process per file) on the same files (bench/SideBySide.h); goal within
// 1.2x of the peer's time. The client also checks that each file is whole
// (it reads the last second's packets), which the peer does not.
//
// The files (videos of 10 to 20 minutes with their index first or last, and
// MP3 lessons, 25 copies of each kind) are made with ffmpeg in a temporary
// folder at start and removed at the end.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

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

// The peer: the length as libavformat reads it, nothing more.
bool peerProbe(const std::string& path) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return false;
  const bool ok = avformat_find_stream_info(ic, nullptr) >= 0 && ic->duration != AV_NOPTS_VALUE && ic->duration > 0;
  avformat_close_input(&ic);
  return ok;
}

}  // namespace

int main() {
  av_log_set_level(AV_LOG_QUIET);
  using namespace benchsupport;
  if (!makeFiles()) {
    std::fprintf(stderr, "cannot make the lesson files (is ffmpeg installed?)\n");
    if (!gWork.empty()) base::files::removeAll(gWork);
    return 1;
  }
  const bool ok = compare("length of 100 lesson files, vs libavformat in process (open + find_stream_info)",
                          Ratio::Time, atMost(1.2),
                          {"client", [] {
                             return seconds([] {
                               for (const auto& f : gFiles) {
                                 auto r = media::probeFile(f);
                                 if (!r.ok || r.duration <= 0) return false;
                               }
                               return true;
                             });
                           }},
                          {"libavformat", [] {
                             return seconds([] {
                               for (const auto& f : gFiles)
                                 if (!peerProbe(f)) return false;
                               return true;
                             });
                           }});
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
