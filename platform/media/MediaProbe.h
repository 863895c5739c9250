#pragma once
// Reading how long a media file lasts, without decoding or playing it
// (libavformat). The file is local (probeFile) or reached by byte ranges
// (probeSource, e.g. a RemoteSource over the HTTP client).
//
//   media::ProbeResult r = media::probeFile(path);
//   if (r.ok) use(r.duration); else log(r.error);
//
// A file fails when it is missing, is not one of the media formats the
// player takes (MP4/QuickTime, MP3, AAC, WAV), holds no audio or video
// stream, has no known length, or is cut: its last second is not there to
// read. Containers never open further files or addresses named inside them.
//
// Synchronous; any thread.

#include <atomic>
#include <cstdint>
#include <string>

namespace media {

// A readable, seekable run of bytes (a remote file read by ranges).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes at `offset`; answers the count read, 0 at the
  // end, or -1 on an error.
  virtual int64_t readAt(int64_t offset, uint8_t* buffer, int64_t size) = 0;
  // The total length, or -1 while it is not known.
  virtual int64_t size() = 0;
  // A name for messages (the address).
  virtual std::string name() const = 0;
};

struct ProbeResult {
  bool ok = false;
  double duration = 0;  // seconds, when ok
  bool hasVideo = false;
  bool hasAudio = false;
  std::string format;   // the container's short name ("mp3", "mov,mp4,...")
  std::string error;    // why not, when !ok
};

ProbeResult probeFile(const std::string& path, const std::atomic<bool>* cancelled = nullptr);
ProbeResult probeSource(ByteSource& source, const std::atomic<bool>* cancelled = nullptr);

}  // namespace media
