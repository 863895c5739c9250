#pragma once
// The sample server's memory across restarts: every device request that
// reached a handler is appended to a journal file, one JSON line per request,
// and a server started on the same journal first replays the lines through
// its handlers. Elections, comments, notes, chat and the rest thus
// come back as they were, without each handler set saving its own state.

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "SampleServer.h"

namespace sample {

class RequestJournal {
 public:
  RequestJournal() = default;
  ~RequestJournal();
  RequestJournal(const RequestJournal&) = delete;
  RequestJournal& operator=(const RequestJournal&) = delete;

  // Replays the requests stored in `path` (oldest first) through `replay`,
  // then keeps the file open for appending. A line that cannot be read is
  // skipped with a log line. False when the file can be neither read nor
  // created.
  bool open(const std::string& path, const std::function<void(const RecordedRequest&)>& replay);
  bool isOpen() const { return file_ != nullptr; }
  // Appends one request and flushes it, so a killed server loses nothing.
  void append(const RecordedRequest& request);

  // One request as a journal line and back (exposed for tests).
  static std::string encode(const RecordedRequest& request);
  static bool decode(const std::string& line, RecordedRequest& request);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

}  // namespace sample
