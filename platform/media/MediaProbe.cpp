/*
 * Answers each probe through the backend found as the probe module's entry, looking it up again on
 * every call. When the lookup fails, the caller gets a result whose error names the file, or the
 * source's name, and the lookup's reason.
 */
#include "platform/media/MediaProbe.h"

#include "platform/base/Modules.h"
#include "platform/media/ProbeBackend.h"

namespace media {

namespace {

// The module's backend, or nullptr with the reason it is not there.
const internal::ProbeBackend* backend(std::string& error) {
  return base::modules::entry<internal::ProbeBackend>(internal::kProbeModule, internal::kProbeEntry, error);
}

// Only the message is filled, so ok stays false and duration stays 0.
ProbeResult unavailable(const std::string& name, const std::string& error) {
  ProbeResult result;
  result.error = name + ": media files cannot be read (" + error + ")";
  return result;
}

}  // namespace

ProbeResult probeFile(const std::string& path, const std::atomic<bool>* cancelled) {
  std::string error;
  const auto* b = backend(error);
  return b ? b->probeFile(path, cancelled) : unavailable(path, error);
}

ProbeResult probeSource(ByteSource& source, const std::atomic<bool>* cancelled) {
  std::string error;
  const auto* b = backend(error);
  return b ? b->probeSource(source, cancelled) : unavailable(source.name(), error);
}

}  // namespace media
