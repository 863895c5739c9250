// The media module: lengths read with libavformat (see ProbeBackend.h).

#include "platform/media/ProbeBackend.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace media {

namespace {

// Demuxers the player takes (a name matches when any of its aliases is
// listed). Playlists and concatenations, which open further files or
// addresses, are not among them.
constexpr const char* kFormats = "mov,mp4,m4a,mp3,aac,wav";
// The cut check reads from this long before the end...
constexpr double kTailSeconds = 1.0;
// ...and wants media up to this close to the end.
constexpr double kTailTolerance = 0.5;
constexpr int kIoBufferSize = 32 * 1024;

void quietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

int interrupted(void* opaque) {
  auto* flag = static_cast<const std::atomic<bool>*>(opaque);
  return flag && flag->load() ? 1 : 0;
}

struct SourceIo {
  ByteSource* source;
  int64_t position = 0;
};

int readSource(void* opaque, uint8_t* buffer, int size) {
  auto* io = static_cast<SourceIo*>(opaque);
  int64_t n = io->source->readAt(io->position, buffer, size);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  io->position += n;
  return static_cast<int>(n);
}

int64_t seekSource(void* opaque, int64_t offset, int whence) {
  auto* io = static_cast<SourceIo*>(opaque);
  if (whence & AVSEEK_SIZE) return io->source->size();
  whence &= ~AVSEEK_FORCE;
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = io->position;
  } else if (whence == SEEK_END) {
    base = io->source->size();
    if (base < 0) return AVERROR(ENOSYS);
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  if (base + offset < 0) return AVERROR(EINVAL);
  io->position = base + offset;
  return io->position;
}

bool isAudioOrVideo(const AVStream* st) {
  auto type = st->codecpar->codec_type;
  return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
}

// Whether an MP4/QuickTime file's sample table shows every audio and video
// stream reaching to within the tolerance of `duration`, its last sample
// wholly inside the file: the file is then whole without reading its end.
// The table lists every sample's place and size, so a cut file fails here;
// false also whenever the table does not settle it (the end is then read).
bool sampleTableShowsWhole(AVFormatContext* ic, double duration) {
  if (std::string(ic->iformat->name).find("mov") == std::string::npos) return false;
  const int64_t fileSize = ic->pb ? avio_size(ic->pb) : -1;
  if (fileSize <= 0) return false;
  const double start = ic->start_time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(ic->start_time) / AV_TIME_BASE;
  bool any = false;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    if (!isAudioOrVideo(st)) continue;
    const int n = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = n >= 2 ? avformat_index_get_entry(st, n - 1) : nullptr;
    const AVIndexEntry* before = n >= 2 ? avformat_index_get_entry(st, n - 2) : nullptr;
    if (!last || !before || last->pos < 0 || last->pos + last->size > fileSize) return false;
    // The last sample lasts about as long as the one before it.
    const int64_t end = last->timestamp + std::max<int64_t>(last->timestamp - before->timestamp, 0);
    if (static_cast<double>(end) * av_q2d(st->time_base) - start < duration - kTailTolerance) return false;
    any = true;
  }
  return any;
}

// One MPEG audio frame as its four-byte header describes it; bytes 0 when
// the four bytes are no frame header.
struct MpegFrame {
  int bytes = 0;
  int samples = 0;
  int rate = 0;
  int layer = 0;  // 1, 2 or 3
};

MpegFrame mpegFrame(const uint8_t h[4]) {
  MpegFrame f;
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return f;
  const int version = (h[1] >> 3) & 3;     // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
  const int layer = 4 - ((h[1] >> 1) & 3);  // 4: reserved
  const int bitrateIndex = h[2] >> 4;       // 0: free format, 15: invalid
  const int rateIndex = (h[2] >> 2) & 3;    // 3: reserved
  const int padding = (h[2] >> 1) & 1;
  if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return f;
  static const int kRates[3] = {44100, 48000, 32000};
  static const short kKbps[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  const bool mpeg1 = version == 3;
  const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int bitrate = kKbps[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
  if (layer == 1) {
    f.bytes = (12 * bitrate / rate + padding) * 4;
    f.samples = 384;
  } else if (layer == 2 || mpeg1) {
    f.bytes = 144 * bitrate / rate + padding;
    f.samples = 1152;
  } else {
    f.bytes = 72 * bitrate / rate + padding;
    f.samples = 576;
  }
  f.rate = rate;
  f.layer = layer;
  return f;
}

// Whether an MPEG audio file (MP3, MP2) is whole, its frames counted from
// the first packet on. Such a file has no index, so libavformat reaches its
// last second only by reading every packet from the start; a frame's header
// gives its length and its number of samples, so going from header to
// header counts the same frames at a fraction of the cost. The count goes
// on while each frame, of the stream's layer and sample rate, lies wholly
// in the file right after the one before, and stops at the end of the file
// or at anything else (a tag, a cut frame, zeros, damage): it never counts
// more than reading the end finds. The file is whole when the frames
// counted reach to within the tolerance of `duration`; when they fall
// short, the end is read.
bool mpegFramesShowWhole(AVFormatContext* ic, double duration) {
  if (std::strcmp(ic->iformat->name, "mp3") != 0 || !ic->pb) return false;
  const AVStream* audio = nullptr;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;  // a cover, read once at the start
    if (audio || st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;
    audio = st;
  }
  if (!audio) return false;
  const AVCodecID codec = audio->codecpar->codec_id;
  const int layer = codec == AV_CODEC_ID_MP3 ? 3 : codec == AV_CODEC_ID_MP2 ? 2 : codec == AV_CODEC_ID_MP1 ? 1 : 0;
  const int rate = audio->codecpar->sample_rate;
  const int64_t size = avio_size(ic->pb);
  if (layer == 0 || rate <= 0 || size <= 0) return false;

  // The first frame: the first packet of the stream (a header frame of the
  // encoder's, which holds no sound, comes before it and is left out).
  AVPacket* packet = av_packet_alloc();
  if (!packet) return false;
  int64_t at = -1, ts = AV_NOPTS_VALUE;
  for (int tries = 0; tries < 4 && av_read_frame(ic, packet) >= 0; ++tries) {
    const bool found = packet->stream_index == audio->index;
    if (found) {
      at = packet->pos;
      ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    }
    av_packet_unref(packet);
    if (found) break;
  }
  av_packet_free(&packet);
  if (at < 0 || ts == AV_NOPTS_VALUE) return false;

  int64_t samples = 0;
  uint8_t header[4];
  while (at + 4 <= size && avio_seek(ic->pb, at, SEEK_SET) == at && avio_read(ic->pb, header, 4) == 4) {
    const MpegFrame frame = mpegFrame(header);
    if (frame.bytes == 0 || frame.layer != layer || frame.rate != rate || at + frame.bytes > size) break;
    at += frame.bytes;
    samples += frame.samples;
  }
  const double start = ic->start_time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(ic->start_time) / AV_TIME_BASE;
  const double end = static_cast<double>(ts) * av_q2d(audio->time_base) - start + static_cast<double>(samples) / rate;
  return end >= duration - kTailTolerance;
}

// The end of the last media packet from about a second before the end, in
// seconds from the start of the file; negative when none could be read.
double tailEnd(AVFormatContext* ic, double duration, std::string& error) {
  double start = ic->start_time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(ic->start_time) / AV_TIME_BASE;
  double from = std::max(0.0, duration - kTailSeconds) + start;
  int rc = av_seek_frame(ic, -1, static_cast<int64_t>(from * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
  if (rc < 0) {
    error = "cannot reach the end: " + avError(rc);
    return -1;
  }
  AVPacket* packet = av_packet_alloc();
  double end = -1;
  while ((rc = av_read_frame(ic, packet)) >= 0) {
    const AVStream* st = ic->streams[packet->stream_index];
    int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    bool whole = !(packet->flags & AV_PKT_FLAG_CORRUPT);
    if (isAudioOrVideo(st) && ts != AV_NOPTS_VALUE && whole) {
      double t = static_cast<double>(ts + std::max<int64_t>(packet->duration, 0)) * av_q2d(st->time_base) - start;
      end = std::max(end, t);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (rc != AVERROR_EOF) {
    error = "cannot read the end: " + avError(rc);
    return -1;
  }
  return end;
}

// Opens `url` (or the custom reader already in `ic->pb`) and fills `result`.
// Frees the context.
void analyse(AVFormatContext* ic, const char* url, const char* protocols, const std::atomic<bool>* cancelled,
             ProbeResult& result) {
  ic->format_whitelist = av_strdup(kFormats);
  ic->protocol_whitelist = av_strdup(protocols);
  ic->interrupt_callback.callback = &interrupted;
  ic->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancelled);
  int rc = avformat_open_input(&ic, url, nullptr, nullptr);  // frees ic on failure
  if (rc < 0) {
    result.error = "not a media file the player takes: " + avError(rc);
    return;
  }
  result.format = ic->iformat->name;
  rc = avformat_find_stream_info(ic, nullptr);
  if (rc < 0) {
    result.error = "unreadable media: " + avError(rc);
    avformat_close_input(&ic);
    return;
  }
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    auto type = ic->streams[i]->codecpar->codec_type;
    result.hasAudio = result.hasAudio || type == AVMEDIA_TYPE_AUDIO;
    result.hasVideo = result.hasVideo || type == AVMEDIA_TYPE_VIDEO;
  }
  double duration = ic->duration == AV_NOPTS_VALUE ? NAN : static_cast<double>(ic->duration) / AV_TIME_BASE;
  if (!result.hasAudio && !result.hasVideo) {
    result.error = "no audio or video in it";
  } else if (!std::isfinite(duration) || duration <= 0) {
    result.error = "its length is not known";
  } else if (cancelled && cancelled->load()) {
    result.error = "cancelled";
  } else {
    std::string tailError;
    const bool whole = sampleTableShowsWhole(ic, duration) || mpegFramesShowWhole(ic, duration);
    double end = whole ? duration : tailEnd(ic, duration, tailError);
    if (end < duration - kTailTolerance) {
      char text[96];
      std::snprintf(text, sizeof text, "cut short: media ends at %.2f s of %.2f s", std::max(end, 0.0), duration);
      result.error = tailError.empty() ? text : tailError;
    } else {
      result.ok = true;
      result.duration = duration;
    }
  }
  avformat_close_input(&ic);
}

ProbeResult avProbeFile(const std::string& path, const std::atomic<bool>* cancelled) {
  quietLibrary();
  ProbeResult result;
  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) return (result.error = "out of memory", result);
  // "file:" keeps a path holding ':' from being read as another protocol.
  std::string url = "file:" + path;
  analyse(ic, url.c_str(), "file", cancelled, result);
  if (!result.ok) result.error = path + ": " + result.error;
  return result;
}

ProbeResult avProbeSource(ByteSource& source, const std::atomic<bool>* cancelled) {
  quietLibrary();
  ProbeResult result;
  SourceIo io{&source};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  AVIOContext* avio = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, &io, &readSource, nullptr, &seekSource)
                             : nullptr;
  AVFormatContext* ic = avio ? avformat_alloc_context() : nullptr;
  if (!ic) {
    if (avio) av_freep(&avio->buffer);
    else av_free(buffer);
    avio_context_free(&avio);
    return (result.error = "out of memory", result);
  }
  ic->pb = avio;
  ic->flags |= AVFMT_FLAG_CUSTOM_IO;
  // No protocol at all: the bytes come only through the reader.
  analyse(ic, source.name().c_str(), "none", cancelled, result);
  av_freep(&avio->buffer);
  avio_context_free(&avio);
  if (!result.ok) result.error = source.name() + ": " + result.error;
  return result;
}

}  // namespace

}  // namespace media

extern "C" __attribute__((visibility("default"))) const media::internal::ProbeBackend* orvane_media_probe_backend() {
  static const media::internal::ProbeBackend backend{&media::avProbeFile, &media::avProbeSource};
  return &backend;
}
