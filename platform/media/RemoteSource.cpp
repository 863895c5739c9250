/*
 * Serves byte reads of a remote file for the probe: readAt copies from the one held chunk and
 * calls fetch for any offset outside it, and each fetch sends one Range request and replaces the
 * chunk. fetch also records the total size from Content-Range, switches to holding the whole body
 * when the server answers 200, and treats 416 as an empty chunk at the end. size() makes a first
 * request at offset 0 only when nothing has been fetched yet.
 */
#include "platform/media/RemoteSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/Log.h"
#include "platform/net/HttpClient.h"

namespace media {

namespace {

// "bytes A-B/T" (T may be "*"): A and T, or false.
bool parseContentRange(const std::string& value, int64_t& first, int64_t& total) {
  long long a = 0, b = 0, t = 0;
  if (std::sscanf(value.c_str(), "bytes %lld-%lld/%lld", &a, &b, &t) == 3) {
    first = a;
    total = t;
    return true;
  }
  if (std::sscanf(value.c_str(), "bytes %lld-%lld/*", &a, &b) == 2) {
    first = a;
    total = -1;
    return true;
  }
  return false;
}

}  // namespace

RemoteSource::RemoteSource(net::HttpClient& client, std::string url, const std::atomic<bool>* cancelled,
                           int64_t chunkSize)
    : client_(client), url_(std::move(url)), cancelled_(cancelled), chunkSize_(std::max<int64_t>(1, chunkSize)) {}

bool RemoteSource::fetch(int64_t offset) {
  if (cancelled_ && cancelled_->load()) return false;
  net::HttpRequest request(url_);
  request.acceptGzip = false;  // byte offsets are offsets of the file itself
  request.resendable = true;   // a range of a media file is only read
  // Inclusive bounds: offset 131072 with a 65536-byte chunk asks for "bytes=131072-196607".
  request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-" +
                                            std::to_string(offset + chunkSize_ - 1));
  ++requests_;
  const net::HttpResponse& r = client_.send(request);
  if (r.failed()) {
    base::log::format("media: reading %s failed: %s", url_.c_str(), r.error.describe().c_str());
    return false;
  }
  received_ += static_cast<int64_t>(r.body.size());
  if (r.status == 206) {
    int64_t first = 0, total = -1;
    auto range = r.header("Content-Range");
    if (!range || !parseContentRange(*range, first, total) || first != offset) {
      base::log::format("media: %s answered a range that was not asked for", url_.c_str());
      return false;
    }
    // With "*" the total learned earlier, if any, is kept.
    if (total >= 0) total_ = total;
    chunk_ = r.body;
    chunkStart_ = offset;
    return true;
  }
  if (r.status == 200) {
    if (static_cast<int64_t>(r.body.size()) > kMaxWholeBody) {
      base::log::format("media: %s is too large to read without ranges", url_.c_str());
      return false;
    }
    chunk_ = r.body;
    chunkStart_ = 0;
    total_ = static_cast<int64_t>(chunk_.size());
    whole_ = true;
    return true;
  }
  if (r.status == 416) {
    // At or past the end: an empty chunk there.
    chunk_.clear();
    chunkStart_ = offset;
    long long t = 0;
    auto range = r.header("Content-Range");
    // A 416 only supplies the total when none is known yet.
    if (total_ < 0 && range && std::sscanf(range->c_str(), "bytes */%lld", &t) == 1) total_ = t;
    return true;
  }
  base::log::format("media: %s answered status %d", url_.c_str(), r.status);
  return false;
}

int64_t RemoteSource::readAt(int64_t offset, uint8_t* buffer, int64_t size) {
  if (size <= 0) return 0;
  if (total_ >= 0 && offset >= total_) return 0;
  bool held = chunkStart_ >= 0 && offset >= chunkStart_ &&
              offset < chunkStart_ + static_cast<int64_t>(chunk_.size());
  if (!held) {
    if (whole_) return 0;  // past the end of a file read whole
    if (!fetch(offset)) return -1;
    // After a 200 the chunk starts at 0, so the same read is served from it, or answers 0 past its
    // end.
    if (whole_) return readAt(offset, buffer, size);
    if (chunk_.empty()) return 0;
  }
  int64_t from = offset - chunkStart_;
  // Reads stop at the chunk's end: chunkStart 65536, 65536 bytes held, offset 120000 and size
  // 32768 give from 54464 and n 11072.
  int64_t n = std::min<int64_t>(size, static_cast<int64_t>(chunk_.size()) - from);
  std::memcpy(buffer, chunk_.data() + from, static_cast<size_t>(n));
  return n;
}

int64_t RemoteSource::size() {
  // A failed first fetch leaves the size at -1.
  if (total_ < 0 && chunkStart_ < 0) fetch(0);
  return total_;
}

}  // namespace media
