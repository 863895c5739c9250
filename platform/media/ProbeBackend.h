#pragma once
// Between media::probeFile/probeSource and the module that reads media
// files with libavformat (libav* and the codec libraries it pulls in are
// loaded only when a length is first probed).

#include <atomic>
#include <string>

#include "platform/media/MediaProbe.h"

namespace media::internal {

struct ProbeBackend {
  ProbeResult (*probeFile)(const std::string& path, const std::atomic<bool>* cancelled);
  ProbeResult (*probeSource)(ByteSource& source, const std::atomic<bool>* cancelled);
};

// The module and its entry point, which answers the backend.
constexpr const char* kProbeModule = "orvane_media_probe";
constexpr const char* kProbeEntry = "orvane_media_probe_backend";

}  // namespace media::internal
