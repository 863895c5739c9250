// Reading the length of 100 lesson files: media::probeFile of every file,
// side by side with a peer that reads them in this process too, straight
// through libavformat on the same files (bench/SideBySide.h). The client
// answers a length only for a file it finds whole: it reads the media of the
// last second and wants it to reach the length. Two figures:
//
//   like with like: the peer opens each file (avformat_open_input and
//     avformat_find_stream_info), takes the length, then checks the end as
//     any libavformat user would: it seeks to a second before the end and
//     reads every packet through to the end of the file, which must reach
//     to within half a second of the length; goal within 1.2x;
//   the probe alone: the peer only opens the file and takes the length
//     (what a prober such as ffprobe does, without starting a process per
//     file); no goal, it shows what the client's end check costs.
//
// The files (videos of 10 to 20 minutes with their index first or last, and
// MP3 lessons, 25 copies of each kind) are made with ffmpeg in a temporary
// folder at start and removed at the end.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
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

// The end of the last audio or video packet from a second before the end
// of the file, in seconds from its start; negative when it cannot be read.
double peerTailEnd(AVFormatContext* ic) {
  const int64_t start = ic->start_time == AV_NOPTS_VALUE ? 0 : ic->start_time;
  const int64_t from = start + std::max<int64_t>(0, ic->duration - AV_TIME_BASE);
  if (av_seek_frame(ic, -1, from, AVSEEK_FLAG_BACKWARD) < 0) return -1;
  AVPacket* packet = av_packet_alloc();
  double end = -1;
  int rc;
  while ((rc = av_read_frame(ic, packet)) >= 0) {
    const AVStream* st = ic->streams[packet->stream_index];
    const auto type = st->codecpar->codec_type;
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && ts != AV_NOPTS_VALUE) {
      const double t = static_cast<double>(ts + std::max<int64_t>(packet->duration, 0)) * av_q2d(st->time_base) -
                       static_cast<double>(start) / AV_TIME_BASE;
      end = std::max(end, t);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return rc == AVERROR_EOF ? end : -1;
}

// The peer: the length as libavformat reads it and, when `checkEnd`, the
// file's end read as above.
bool peerProbe(const std::string& path, bool checkEnd) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(ic, nullptr) >= 0 && ic->duration != AV_NOPTS_VALUE && ic->duration > 0;
  if (ok && checkEnd) ok = peerTailEnd(ic) >= static_cast<double>(ic->duration) / AV_TIME_BASE - 0.5;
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
  const Side client{"client", [] {
                      return seconds([] {
                        for (const auto& f : gFiles) {
                          auto r = media::probeFile(f);
                          if (!r.ok || r.duration <= 0) return false;
                        }
                        return true;
                      });
                    }};
  auto peer = [](bool checkEnd) {
    return Side{"libavformat", [checkEnd] {
                  return seconds([checkEnd] {
                    for (const auto& f : gFiles)
                      if (!peerProbe(f, checkEnd)) return false;
                    return true;
                  });
                }};
  };
  bool ok = compare("length of 100 lesson files, each checked whole, vs libavformat in process doing the same "
                    "(open + find_stream_info, then seek to the last second and read to the end)",
                    Ratio::Time, atMost(1.2), client, peer(true));
  ok = compare("length of 100 lesson files, each checked whole, vs libavformat in process only probing "
               "(open + find_stream_info, no end check: what the check costs)",
               Ratio::Time, noGoal(), client, peer(false)) &&
       ok;
  base::files::removeAll(gWork);
  return ok ? 0 : 1;
}
