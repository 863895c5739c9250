#pragma once
// A remote file read by byte ranges through the HTTP client ("Range:
// bytes=A-B"), for probing a stream without fetching all of it.
//
//   media::RemoteSource source(net::HttpClient::shared(), url);
//   media::ProbeResult r = media::probeSource(source);
//
// Reads go out in chunks (kChunkSize unless told) and the last chunk is kept. A server
// that ignores ranges (200 with the whole body) is read once, up to
// kMaxWholeBody bytes. 416 is the end of the file; any other status, a
// Content-Range that does not start where asked, or a failed request is a
// read error.
//
// Synchronous: each read blocks the calling thread (never the main one in
// the client). One thread at a time.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/media/MediaProbe.h"

namespace net {
class HttpClient;
}

namespace media {

class RemoteSource : public ByteSource {
 public:
  static constexpr int64_t kChunkSize = 64 * 1024;
  static constexpr int64_t kMaxWholeBody = 64ll << 20;

  RemoteSource(net::HttpClient& client, std::string url, const std::atomic<bool>* cancelled = nullptr,
               int64_t chunkSize = kChunkSize);

  int64_t readAt(int64_t offset, uint8_t* buffer, int64_t size) override;
  int64_t size() override;
  std::string name() const override { return url_; }

  // Bytes received so far, and requests made (for tests and figures).
  int64_t bytesReceived() const { return received_; }
  int requestCount() const { return requests_; }

 private:
  // Makes the chunk at `offset` the held one; false on an error.
  bool fetch(int64_t offset);

  net::HttpClient& client_;
  std::string url_;
  const std::atomic<bool>* cancelled_;
  int64_t chunkSize_;
  std::string chunk_;
  int64_t chunkStart_ = -1;
  int64_t total_ = -1;
  bool whole_ = false;  // chunk_ is the whole file
  int64_t received_ = 0;
  int requests_ = 0;
};

}  // namespace media
