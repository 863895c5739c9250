#pragma once
// What one HTTP request ended with: the answer (status, headers, body, whether
// it came gzip-encoded) or the transport error that kept it from completing.
//
// A request either *finished* (an answer came; any status, 404 and 500
// included) or *failed* (no complete answer: no connection, time-out, the
// connection dropped part-way, a file could not be written...). `error.code`
// is None exactly when it finished.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace net {

struct HttpError {
  enum class Code {
    None = 0,
    InvalidUrl,        // not an absolute http or https address, or bytes not allowed in one
    CannotConnect,     // name not resolved, connection refused or unreachable
    TimedOut,          // nothing moved for the request's time-out, or the
                       // whole request took longer than its total limit
    ConnectionLost,    // connection dropped or answer cut short
    TooManyRedirects,  // more than HttpClient::kMaxRedirects
    Tls,               // certificate not verified, handshake failed
    RangeMismatch,     // a 206 answer whose range does not continue the partial file
    File,              // the temporary or destination file could not be written
    NoSpace,           // the file system had no room for the body: its announced
                       // length exceeds the free space (refused before the
                       // first byte), or a write ran out of space
    UnknownLength,     // a file download whose answer declared no length: a cut
                       // could not be told from the end, so it is not kept
    Other,
  };
  Code code = Code::None;
  std::string message;  // for logs: what libcurl or the file system said

  bool isError() const { return code != Code::None; }
  // Whether a request that failed so may have reached the server and been
  // acted on, its answer lost on the way back (a connection lost or gone
  // silent). One that never left (no connection made, an address or a
  // certificate refused) did nothing there.
  bool mayHaveArrived() const {
    return code != Code::None && code != Code::InvalidUrl && code != Code::CannotConnect && code != Code::Tls;
  }
  // "TimedOut: Operation timed out after ..." style text for log lines.
  std::string describe() const;
};

struct HttpResponse {
  int status = 0;  // 0 when no answer came
  // Headers of the final answer (after redirects), names lower-cased,
  // repeated headers joined with ", ".
  std::map<std::string, std::string> headers;
  // The body, inflated when it came gzip-encoded. For a file download with
  // a 2xx answer the body went to the file and this stays empty; other
  // answers of a download (404, 500...) keep their first 1 MB here.
  std::string body;
  // The answer carried "Content-Encoding: gzip" (the body above is already
  // inflated).
  bool gzipped = false;
  // The address finally answered (after redirects).
  std::string url;
  HttpError error;

  bool failed() const { return error.isError(); }
  // Case-insensitive header lookup.
  std::optional<std::string> header(const std::string& name) const;
};

// Progress of one direction of a transfer. `fraction` is done / total of the
// whole file (a resumed download counts the bytes it already had).
struct TransferProgress {
  double fraction = 0;
  int64_t done = 0;
  int64_t total = 0;
};

}  // namespace net
