#include "platform/archive/Unzip.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"

namespace archive {

namespace {

constexpr size_t kReadBuffer = 512 * 1024;

struct Entry {
  zip_uint64_t index = 0;
  std::string name;  // without the trailing "/" of a folder
  bool folder = false;
  uint64_t size = 0;
};

UnzipResult failure(UnzipStatus status, std::string message) {
  UnzipResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

UnzipResult succeeded() {
  UnzipResult r;
  r.status = UnzipStatus::Ok;
  return r;
}

// What a write the file system refused reads as: out of room, or refused.
UnzipStatus writeStatus(int err) {
  return err == ENOSPC || err == EDQUOT ? UnzipStatus::NoSpace : UnzipStatus::WriteFailed;
}

// The failure of a step the file system refused, errno read before
// anything else (building the message) can change it.
UnzipResult refusedBySystem(const std::string& what) {
  const int err = errno;
  return failure(writeStatus(err), what + ": " + std::strerror(err));
}

// The archive as a whole is read through one handle, closed on every path.
struct Archive {
  zip_t* file = nullptr;
  std::string error;
  explicit Archive(const std::string& path) {
    int code = 0;
    file = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!file) {
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      error = zip_error_strerror(&e);
      zip_error_fini(&e);
    }
  }
  ~Archive() {
    if (file) zip_discard(file);
  }
};

// One entry's data, closed on every path; close() reports the CRC check.
struct EntryReader {
  zip_file_t* file = nullptr;
  EntryReader(zip_t* archive, zip_uint64_t index) : file(zip_fopen_index(archive, index, 0)) {}
  ~EntryReader() { close(); }
  int close() {
    int rc = file ? zip_fclose(file) : 0;
    file = nullptr;
    return rc;
  }
};

bool overRatio(uint64_t inflated, uint64_t compressed, const UnzipLimits& limits) {
  if (limits.maxRatio == 0 || inflated <= limits.ratioFreeBytes) return false;
  return compressed == 0 || inflated / compressed >= limits.maxRatio;
}

// The zip format's own character set, which holds a character for every
// byte: the last reading of a name that is not UTF-8.
constexpr const char* kZipCharset = "CP437";

// The entry's name as UTF-8: as it stands when it is UTF-8, else read in
// `legacyCharset`, else in CP437. nullopt when it reads in neither.
std::optional<std::string> nameAsUtf8(const std::string& raw, const std::string& legacyCharset) {
  if (base::strings::isValidUtf8(raw)) return raw;
  if (auto read = base::strings::toUtf8From(legacyCharset, raw)) return read;
  return base::strings::toUtf8From(kZipCharset, raw);
}

// Checks one entry against the guard; empty text when it may be written.
std::string refusal(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const std::string& legacyCharset,
                    Entry* entry) {
  // The bytes as they stand in the archive, read as text here (libzip
  // guesses nothing), and judged as read.
  const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  const std::string bytes = rawName ? rawName : "";
  if (bytes.empty()) return "an entry without a name";
  const std::optional<std::string> read = nameAsUtf8(bytes, legacyCharset);
  if (!read) return "a name in no character set known here \"" + bytes + "\"";
  const std::string& raw = *read;
  if (raw.find('\\') != std::string::npos) return "a backslash in \"" + raw + "\"";
  if (raw.front() == '/') return "an absolute name \"" + raw + "\"";
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return "unreadable attributes";
  unsigned mode = system == ZIP_OPSYS_UNIX ? static_cast<unsigned>(attributes >> 16) : 0;
  unsigned type = mode & S_IFMT;
  if (type == S_IFLNK) return "a symbolic link \"" + raw + "\"";
  if (type != 0 && type != S_IFREG && type != S_IFDIR) return "a special file \"" + raw + "\"";
  bool folder = raw.back() == '/' || type == S_IFDIR || (system != ZIP_OPSYS_UNIX && (attributes & 0x10));
  std::string name = raw;
  if (name.back() == '/') name.pop_back();
  if (!base::files::isSafeRelativePath(name)) return "an unsafe name \"" + raw + "\"";
  entry->index = index;
  entry->name = name;
  entry->folder = folder;
  entry->size = st.size;
  return "";
}

// The folder part of an entry's name ("" for a name at the top).
std::string folderOf(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Creates the folder `relative` and its parents below the folder `root`
// (a descriptor), remembering in `made` what is known to stand. Names are
// resolved from `root` (they were checked: no "..", no links are ever made
// there), which keeps each lookup short. A name taken by a file fails with
// ENOTDIR.
bool makeFolders(int root, const std::string& relative, std::unordered_set<std::string>& made) {
  if (relative.empty() || made.count(relative)) return true;
  for (size_t end = 0; end != std::string::npos;) {
    end = relative.find('/', end + 1);
    std::string prefix = relative.substr(0, end);
    if (made.count(prefix)) continue;
    if (::mkdirat(root, prefix.c_str(), 0777) != 0) {
      if (errno != EEXIST) return false;
      struct stat st {};  // a folder made before this call, or a file in the way
      if (::fstatat(root, prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
    }
    made.insert(prefix);
  }
  return true;
}

// Makes durable what this unpacking wrote, and only that: a file's data
// (fdatasync) or a folder's names (fsync), never the rest of its file
// system (syncfs would write out every other program's unwritten data too,
// for as long as that takes). Each descriptor handed over is flushed and
// closed on a thread of the flusher while the caller goes on writing;
// several flushes under way at once share the disk's cache flushes, which
// a package of many small files would otherwise wait for one by one.
// Threads are started as flushes wait, up to kFlushThreads; at most
// kFlushWaiting descriptors wait (a caller handing over more waits for
// room). Without a thread (none could be started) the caller's thread
// flushes.
constexpr size_t kFlushThreads = 16;
constexpr size_t kFlushWaiting = 64;

class Flusher {
 public:
  enum class Kind { Data, Folder };

  Flusher() = default;
  ~Flusher() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return items_.empty() && busy_ == 0; });
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  // Flushes and closes `fd` (closed on every path); `what` names it when
  // that fails.
  void add(int fd, Kind kind, std::string what) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (idle_ == 0 && threads_.size() < kFlushThreads) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        // Flushed by the threads there are, or here.
      }
    }
    if (threads_.empty()) {
      lock.unlock();
      const int err = flush(fd, kind);
      lock.lock();
      note(err, what);
      return;
    }
    room_.wait(lock, [&] { return items_.size() < kFlushWaiting; });
    items_.push_back({fd, kind, std::move(what)});
    lock.unlock();
    work_.notify_one();
  }

  // Waits for every flush handed over so far: 0 when each succeeded, else
  // the first failure's errno, with `failed` naming what failed.
  int finish(std::string& failed) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return items_.empty() && busy_ == 0; });
    failed = failed_;
    return error_;
  }

 private:
  struct Item {
    int fd;
    Kind kind;
    std::string what;
  };

  // 0 or the errno of the flush, or of the close after it (where some file
  // systems report a write that failed).
  static int flush(int fd, Kind kind) {
    int err = 0;
    // EINVAL: a descriptor whose file system cannot be flushed.
    if ((kind == Kind::Data ? ::fdatasync(fd) : ::fsync(fd)) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    return err;
  }

  void note(int err, const std::string& what) {
    if (err != 0 && error_ == 0) {
      error_ = err;
      failed_ = what;
    }
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      work_.wait(lock, [&] { return !items_.empty() || stop_; });
      --idle_;
      if (items_.empty()) return;
      Item item = std::move(items_.front());
      items_.pop_front();
      ++busy_;
      lock.unlock();
      room_.notify_one();
      const int err = flush(item.fd, item.kind);
      lock.lock();
      --busy_;
      note(err, item.what);
      if (items_.empty() && busy_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, room_, done_;
  std::deque<Item> items_;
  size_t busy_ = 0;   // items being flushed
  size_t idle_ = 0;   // threads waiting for an item
  bool stop_ = false;
  int error_ = 0;
  std::string failed_;
  std::vector<std::thread> threads_;
};

// Opens the folder `name` inside the folder `parent` without following a
// link, making it where nothing stands; a file or a link standing at the
// name is replaced by a folder (`made` then set: `parent` changed). -1
// (errno set) when it cannot be had.
int folderAt(int parent, const char* name, bool& made) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::openat(parent, name, kFlags);
  if (fd >= 0) return fd;
  if (errno == ENOTDIR || errno == ELOOP) {
    if (::unlinkat(parent, name, 0) != 0) return -1;
    made = true;
  } else if (errno != ENOENT) {
    return -1;
  }
  if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return -1;
  made = true;
  return ::openat(parent, name, kFlags);
}

// The destination's folders that unpacked files are moved into, each
// reached from the destination one name at a time without following a
// link (folderAt). Entries come folder by folder, so the chain of folders
// opened for the last one stays open, and only that chain: a package of
// many folders holds no more descriptors than one of few. A folder whose
// names changed (a file moved in, a folder made) goes to the flusher when
// the chain leaves it or this object goes; the others are closed.
class DestinationFolders {
 public:
  DestinationFolders(int root, Flusher& flusher) : root_(root), flusher_(flusher) {}
  ~DestinationFolders() {
    while (!chain_.empty()) leave();
    if (rootChanged_) {
      const int fd = ::dup(root_);
      if (fd >= 0) flusher_.add(fd, Flusher::Kind::Folder, ".");
    }
  }
  DestinationFolders(const DestinationFolders&) = delete;
  DestinationFolders& operator=(const DestinationFolders&) = delete;

  // The folder `relative` ("" for the destination itself), made where
  // missing; -1 (errno set) when it cannot be had.
  int open(const std::string& relative) {
    size_t depth = 0, at = 0;  // the part of the chain `relative` shares
    while (depth < chain_.size() && at < relative.size()) {
      const size_t end = std::min(relative.find('/', at), relative.size());
      if (relative.compare(at, end - at, chain_[depth].name) != 0) break;
      ++depth;
      at = end + 1;
    }
    while (chain_.size() > depth) leave();
    while (at < relative.size()) {
      const size_t end = std::min(relative.find('/', at), relative.size());
      std::string name = relative.substr(at, end - at);
      bool made = false;
      const int fd = folderAt(chain_.empty() ? root_ : chain_.back().fd, name.c_str(), made);
      if (made) changed();
      if (fd < 0) return -1;
      chain_.push_back({std::move(name), relative.substr(0, end), fd, false});
      at = end + 1;
    }
    return chain_.empty() ? root_ : chain_.back().fd;
  }

  // The folder open() answered last got a new name.
  void changed() { (chain_.empty() ? rootChanged_ : chain_.back().changed) = true; }

 private:
  struct Link {
    std::string name;
    std::string path;  // from the destination, for messages
    int fd;
    bool changed;
  };
  void leave() {
    Link& link = chain_.back();
    if (link.changed) flusher_.add(link.fd, Flusher::Kind::Folder, link.path);
    else ::close(link.fd);
    chain_.pop_back();
  }
  int root_;
  Flusher& flusher_;
  bool rootChanged_ = false;
  std::vector<Link> chain_;
};

// Reads one file entry through `sink`, which takes each piece in order and
// answers false to stop; checks the size against the directory and the CRC.
// Empty text when the whole entry was read and checked, else the failure
// (status set).
template <typename Sink>
std::string readEntry(zip_t* archive, const Entry& e, std::vector<char>& buffer, UnzipStatus& status, Sink&& sink) {
  EntryReader reader(archive, e.index);
  if (!reader.file) {
    status = UnzipStatus::Corrupt;
    return "cannot read " + e.name + ": " + zip_strerror(archive);
  }
  uint64_t read = 0;
  zip_int64_t n;
  while ((n = zip_fread(reader.file, buffer.data(), buffer.size())) > 0) {
    read += static_cast<uint64_t>(n);
    if (read > e.size) {
      status = UnzipStatus::TooLarge;
      return "\"" + e.name + "\" holds more than its directory says";
    }
    if (!sink(buffer.data(), static_cast<size_t>(n))) {
      const int err = errno;
      status = writeStatus(err);
      return "cannot write " + e.name + ": " + std::strerror(err);
    }
  }
  std::string readError = n < 0 ? zip_file_strerror(reader.file) : "";
  int crcRc = reader.close();
  status = UnzipStatus::Corrupt;
  if (n < 0) return "damaged data in \"" + e.name + "\": " + readError;
  if (crcRc != 0) return "CRC mismatch in \"" + e.name + "\"";
  if (read != e.size) return "\"" + e.name + "\" is cut short";
  return "";
}

// The mode a file made here gets: 0644 less the process's umask (read
// once, from the process status, since umask() can only be read by
// changing it).
mode_t madeFileMode() {
  static const mode_t mode = [] {
    mode_t mask = 022;
    if (auto status = base::files::readFile("/proc/self/status")) {
      size_t at = status->find("\nUmask:");
      if (at != std::string::npos) mask = static_cast<mode_t>(std::strtoul(status->c_str() + at + 8, nullptr, 8));
    }
    return static_cast<mode_t>(0644 & ~mask);
  }();
  return mode;
}

// True when the destination already holds the entry's `content` as a
// plain file of the mode a new one would get, with no other name, reached
// from `root` without following any link: unpacking over an earlier copy
// then leaves that file as it is, which spares making a file and retiring
// the old one. The file is read piece by piece (into `buffer`) only up to
// the first piece that differs.
bool alreadyThere(int root, const std::string& name, const std::string& content, std::vector<char>& buffer) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  const int fd = static_cast<int>(::syscall(SYS_openat2, root, name.c_str(), &how, sizeof how));
  if (fd < 0) return false;  // absent, behind a link, or a system without openat2
  struct stat st {};
  // A file with another name elsewhere (a hard link) is not the lesson's
  // alone: a write through that name would change the lesson.
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              (st.st_mode & 07777) == madeFileMode() && static_cast<uint64_t>(st.st_size) == content.size();
  constexpr size_t kPiece = 64 * 1024;
  for (size_t got = 0; same && got < content.size();) {
    const size_t want = std::min({kPiece, buffer.size(), content.size() - got});
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && std::memcmp(buffer.data(), content.data() + got, static_cast<size_t>(n)) == 0;
    if (n > 0) got += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

// Entries up to this size are read into memory first, so that over an
// earlier copy an unchanged file is left in place; larger ones (media) are
// streamed into the staging folder.
constexpr uint64_t kCompared = 1 << 20;
// How much inflated content may wait for the writing side.
constexpr size_t kAheadBytes = 8 << 20;
constexpr size_t kWakeBatch = 64;

// The small entries' content, inflated and checked on a thread of its own
// in archive order while the caller's thread compares and writes the ones
// before: inflating is processor work, writing many small files mostly the
// file system's, and the two overlap. The thread stops before a large
// entry until the caller has streamed it itself (only one thread reads the
// archive at a time), and after an entry that failed. Without a thread
// (none could be started) every entry is read on the caller's thread.
class ReadAhead {
 public:
  ReadAhead(zip_t* archive, const std::vector<Entry>& entries) : archive_(archive), entries_(entries) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Read on the caller's thread.
    }
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The content of the small file entry `e` into `content`, as readEntry
  // reads it; the caller asks for the file entries in archive order.
  std::string take(const Entry& e, UnzipStatus& status, std::string& content) {
    if (!thread_.joinable()) {
      content.clear();
      content.reserve(e.size);
      return readEntry(archive_, e, buffer_, status, [&](const char* data, size_t n) {
        content.append(data, n);
        return true;
      });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (ready_.empty() && !finished_) {
      callerWaits_ = true;
      changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
      callerWaits_ = false;
    }
    if (ready_.empty()) {  // not reached: the thread ends only after a failed entry, which stops the caller
      status = UnzipStatus::Corrupt;
      return "cannot read " + e.name;
    }
    Read read = std::move(ready_.front());
    ready_.pop_front();
    waiting_ -= read.content.size();
    // A full queue wakes the thread only once half of it is taken: one
    // wake-up per many entries, not one per entry.
    const bool wake = readerWaits_ && waiting_ <= kAheadBytes / 2;
    lock.unlock();
    if (wake) changed_.notify_all();
    content.swap(read.content);
    status = read.status;
    return read.message;
  }

  // Reads the large file entry `e` through `sink` on the caller's thread,
  // as readEntry does.
  template <typename Sink>
  std::string stream(const Entry& e, std::vector<char>& buffer, UnzipStatus& status, Sink&& sink) {
    if (!thread_.joinable()) return readEntry(archive_, e, buffer, status, sink);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return parked_ || finished_; });
    }
    std::string message = readEntry(archive_, e, buffer, status, sink);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      parked_ = false;
    }
    changed_.notify_all();
    return message;
  }

 private:
  struct Read {
    std::string content;
    std::string message;  // empty when read whole and checked
    UnzipStatus status = UnzipStatus::Ok;
  };

  void run() {
    for (const Entry& e : entries_) {
      if (e.folder) continue;
      std::unique_lock<std::mutex> lock(mutex_);
      if (e.size > kCompared) {
        parked_ = true;  // the caller streams this one
        lock.unlock();
        changed_.notify_all();
        lock.lock();
        changed_.wait(lock, [&] { return !parked_ || stop_; });
        if (stop_) break;
        continue;
      }
      if (waiting_ >= kAheadBytes) {
        readerWaits_ = true;
        changed_.wait(lock, [&] { return waiting_ <= kAheadBytes / 2 || stop_; });
        readerWaits_ = false;
      }
      if (stop_) break;
      lock.unlock();
      Read read;
      read.content.reserve(e.size);
      read.message = readEntry(archive_, e, buffer_, read.status, [&](const char* data, size_t n) {
        read.content.append(data, n);
        return true;
      });
      const bool failed = !read.message.empty();
      lock.lock();
      waiting_ += read.content.size();
      ready_.push_back(std::move(read));
      // A waiting caller is woken for a batch of entries, not for each one
      // (it is woken anyway when this thread stops or parks).
      const bool wake = callerWaits_ && (failed || ready_.size() >= kWakeBatch || waiting_ >= kAheadBytes / 8);
      lock.unlock();
      if (wake) changed_.notify_all();
      if (failed) break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  zip_t* archive_;
  const std::vector<Entry>& entries_;
  std::vector<char> buffer_ = std::vector<char>(kReadBuffer);  // the reading thread's
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Read> ready_;
  size_t waiting_ = 0;        // bytes in ready_
  bool callerWaits_ = false;  // for ready_ to be filled
  bool readerWaits_ = false;  // for ready_ to be half emptied
  bool parked_ = false;       // stopped before a large entry
  bool finished_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: started once the rest is set
};


// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

int openFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes the names in the folder durable (the renames into it and out of it).
bool flushFolder(int folder) { return ::fsync(folder) == 0 || errno == EINVAL; }

// The longest path (with its ending NUL) and the longest name the file
// system where `destination` goes takes, asked of the nearest folder that
// stands on the way there; PATH_MAX and NAME_MAX when it does not say.
struct NameLimits {
  size_t path = PATH_MAX;
  size_t name = NAME_MAX;
};
NameLimits nameLimitsAt(const std::string& destination) {
  std::string folder = base::files::parentPath(destination);
  while (!folder.empty() && folder != "/" && !base::files::isDirectory(folder)) folder = base::files::parentPath(folder);
  if (folder.empty()) folder = ".";
  NameLimits limits;
  const long path = ::pathconf(folder.c_str(), _PC_PATH_MAX);
  const long name = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (path > 0) limits.path = static_cast<size_t>(path);
  if (name > 0) limits.name = static_cast<size_t>(name);
  return limits;
}

// Empty text when the entry's name, written below `destination`, makes a
// path the system takes: a component at most `limits.name` bytes, the
// whole path shorter than `limits.path`. Else why not: a package whose
// names pass them could never be written whole, whatever room the disk
// has.
std::string tooLong(const std::string& destination, const std::string& name, const NameLimits& limits) {
  const std::string shown = name.size() > 120 ? name.substr(0, 120) + "..." : name;
  if (destination.size() + 1 + name.size() + 1 > limits.path)
    return "a name too long for a path there (" + std::to_string(destination.size() + 1 + name.size()) +
           " bytes) \"" + shown + "\"";
  for (size_t start = 0; start <= name.size();) {
    const size_t slash = std::min(name.find('/', start), name.size());
    if (slash - start > limits.name) return "a name too long for the file system \"" + shown + "\"";
    start = slash + 1;
  }
  return "";
}

// Checks every entry against the guard and the limits before anything is
// written; Ok with `entries` filled, else the refusal.
UnzipResult checkEntries(zip_t* archive, const std::string& zipPath, const std::string& destination,
                         const UnzipLimits& limits, const std::string& legacyCharset, std::vector<Entry>& entries) {
  const NameLimits names = nameLimitsAt(destination);
  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return failure(UnzipStatus::Corrupt, "cannot read the directory of " + zipPath);
  if (static_cast<uint64_t>(count) > limits.maxEntries) {
    return failure(UnzipStatus::TooLarge,
                   std::to_string(count) + " entries, more than " + std::to_string(limits.maxEntries));
  }
  entries.reserve(static_cast<size_t>(count));
  uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0) {
      return failure(UnzipStatus::Corrupt, "damaged entry in " + zipPath);
    }
    Entry entry;
    std::string why = refusal(archive, i, st, legacyCharset, &entry);
    if (why.empty()) why = tooLong(destination, entry.name, names);
    if (!why.empty()) return failure(UnzipStatus::UnsafeEntry, "refused: " + why);
    if (st.encryption_method != ZIP_EM_NONE) {
      return failure(UnzipStatus::Unsupported, "encrypted entry \"" + entry.name + "\"");
    }
    if (!entry.folder && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
      return failure(UnzipStatus::Unsupported, "compression method " + std::to_string(st.comp_method) + " of \"" +
                                                   entry.name + "\"");
    }
    if (overRatio(entry.size, st.comp_size, limits)) {
      return failure(UnzipStatus::TooLarge, "\"" + entry.name + "\" inflates " + std::to_string(entry.size) +
                                                " bytes from " + std::to_string(st.comp_size));
    }
    declared += entry.size;
    if (declared > limits.maxTotalBytes) {
      return failure(UnzipStatus::TooLarge, "more than " + std::to_string(limits.maxTotalBytes) + " bytes");
    }
    entries.push_back(std::move(entry));
  }
  // A name that is a file for one entry and a folder for another (itself or
  // as the parent of another entry) cannot be unpacked: the archive is
  // refused like one with an unsafe name.
  std::unordered_set<std::string> files, folders;
  for (const Entry& e : entries) {
    (e.folder ? folders : files).insert(e.name);
    for (std::string folder = folderOf(e.name); !folder.empty(); folder = folderOf(folder)) {
      if (!folders.insert(folder).second) break;
    }
  }
  for (const std::string& name : files) {
    if (folders.count(name)) {
      return failure(UnzipStatus::UnsafeEntry,
                     "refused: \"" + name + "\" is both a file and a folder in " + zipPath);
    }
  }
  int64_t archiveSize = base::files::fileSize(zipPath);
  if (overRatio(declared, archiveSize > 0 ? static_cast<uint64_t>(archiveSize) : 0, limits)) {
    return failure(UnzipStatus::TooLarge, "the archive inflates " + std::to_string(declared) + " bytes from " +
                                              std::to_string(archiveSize));
  }
  return succeeded();
}

// The staging folder beside the destination (named with
// base::files::stagingMark, so that one a killed process left is swept) and
// what was written into it; removed when it goes, unless it took the
// destination's place.
struct Staging {
  // Each file written: its name in the archive and where it stands below
  // the staging folder ("" once a later entry of the same name found its
  // content already in place: the later entry counts).
  struct File {
    std::string name;
    std::string at;
  };
  std::string folder;
  Descriptor root;
  // Over an earlier copy the files stand side by side under numbers, to be
  // moved one by one into their folders of the destination; else they make
  // the tree that takes the destination's place.
  bool sideBySide = false;
  std::vector<File> files;
  std::vector<std::string> folders;  // the archive's folder entries

  bool anyToMove() const {
    return std::any_of(files.begin(), files.end(), [](const File& f) { return !f.at.empty(); });
  }

  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    if (!folder.empty()) base::files::removeAll(folder);
  }
};

// Unpacks every entry into a fresh staging folder and makes it durable.
// Over an earlier copy (a destination folder holding anything), a file that
// is already there as it would be unpacked is left alone and the others are
// staged side by side under numbers: the staging folder then has no folders
// to make and remove again, which costs more than the files on some file
// systems (ext4 discarding each freed block at once). Into a new or empty
// destination the entries are staged as the tree they make. Ok with the
// entries and bytes written, else the failure.
UnzipResult stage(zip_t* archive, const std::vector<Entry>& entries, const std::string& destination,
                  Staging& s, Flusher& flusher) {
  std::string parent = base::files::parentPath(destination);
  if (parent.empty()) parent = ".";
  if (!base::files::createDirectories(parent)) {
    return refusedBySystem("cannot create " + parent);
  }
  auto folder = base::files::makeTempDirectory(parent, base::files::stagingMark("unzip"));
  if (!folder) return refusedBySystem("cannot create a folder in " + parent);
  s.folder = *folder;
  ::chmod(s.folder.c_str(), 0755);
  s.root = Descriptor(::open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!s.root) return refusedBySystem("cannot open " + s.folder);
  const int root = s.root.get();

  struct stat destination0 {};
  const bool over = ::lstat(destination.c_str(), &destination0) == 0 && S_ISDIR(destination0.st_mode) &&
                    !base::files::listDirectory(destination).empty();
  const Descriptor there(over ? openFolder(destination) : -1);
  s.sideBySide = static_cast<bool>(there);

  UnzipResult result;
  std::unordered_map<std::string, size_t> stagedByName;
  std::unordered_set<std::string> made;  // folders made in the staging folder
  std::vector<char> buffer(kReadBuffer);
  std::string content;
  UnzipStatus status = UnzipStatus::Ok;
  std::string message;
  auto writeFailed = [&](const std::string& what) {
    const int err = errno;
    status = writeStatus(err);
    message = what + ": " + std::strerror(err);
  };
  auto makeFoldersFor = [&](const std::string& folder, const std::string& name) {
    if (makeFolders(root, folder, made)) return true;
    writeFailed("cannot create the folder of " + name);
    return false;
  };
  // A later entry of an earlier one's name replaces it: the earlier file,
  // staged under another number, goes.
  auto forgetEarlier = [&](const std::string& name) -> Staging::File* {
    auto known = stagedByName.find(name);
    if (known == stagedByName.end()) return nullptr;
    Staging::File& earlier = s.files[known->second];
    if (s.sideBySide && !earlier.at.empty()) ::unlinkat(root, earlier.at.c_str(), 0);
    earlier.at.clear();
    return &earlier;
  };
  // Opens the staging file for `e`, recorded as staged.
  auto create = [&](const Entry& e) {
    const std::string at = s.sideBySide ? std::to_string(e.index) : e.name;
    if (!s.sideBySide && !makeFoldersFor(folderOf(e.name), e.name)) return -1;
    if (Staging::File* earlier = forgetEarlier(e.name)) {
      earlier->at = at;
    } else {
      stagedByName.emplace(e.name, s.files.size());
      s.files.push_back({e.name, at});
    }
    int fd = ::openat(root, at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) writeFailed("cannot write " + e.name);
    return fd;
  };
  // A file written whole is flushed (and closed) while the next ones are
  // written.
  auto finish = [&](const Entry& e, int fd) {
    if (!message.empty()) {
      ::close(fd);
      return false;
    }
    flusher.add(fd, Flusher::Kind::Data, e.name);
    return true;
  };
  ReadAhead ahead(archive, entries);
  for (const Entry& e : entries) {
    if (e.folder) {
      s.folders.push_back(e.name);
      if (!s.sideBySide && !makeFoldersFor(e.name, e.name)) break;
    } else if (e.size <= kCompared) {
      message = ahead.take(e, status, content);
      if (!message.empty()) break;
      if (s.sideBySide && alreadyThere(there.get(), e.name, content, buffer)) {
        forgetEarlier(e.name);
      } else {
        const int fd = create(e);
        if (fd < 0) break;
        if (!base::files::writeAll(fd, content.data(), content.size())) writeFailed("cannot write " + e.name);
        if (!finish(e, fd)) break;
      }
    } else {
      const int fd = create(e);
      if (fd < 0) break;
      message = ahead.stream(e, buffer, status, [fd](const char* data, size_t n) {
        return base::files::writeAll(fd, data, n);
      });
      if (!finish(e, fd)) break;
    }
    result.bytes += e.size;
    ++result.entries;
  }
  if (!message.empty()) return failure(status, message);
  // A staged tree takes the destination's name as it stands: its folders'
  // names are made durable too (side by side, the files' names are made
  // durable in the folders they move into).
  if (!s.sideBySide) {
    for (const std::string& folder : made) {
      const int fd = ::openat(root, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        writeFailed("cannot open " + folder);
        return failure(status, message);
      }
      flusher.add(fd, Flusher::Kind::Folder, folder);
    }
    const int fd = ::dup(root);
    if (fd < 0) {
      writeFailed("cannot open " + s.folder);
      return failure(status, message);
    }
    flusher.add(fd, Flusher::Kind::Folder, s.folder);
  }
  // Every staged file's data (and the staged tree's names) is on disk
  // before any of them takes a name in the destination.
  std::string failed;
  if (const int err = flusher.finish(failed); err != 0) {
    errno = err;
    writeFailed("cannot write " + failed);
    return failure(status, message);
  }
  result.status = UnzipStatus::Ok;
  return result;
}

// Moves the staged files into the folder `to` (a descriptor; `path` for
// messages and removals below it), each by one rename over what stands at
// its name, and makes the archive's folders there. Folders are reached
// without following a link: a link or a file standing where a folder goes
// is replaced, never followed, and a folder standing where a file goes is
// removed first (never through a link). Each folder whose names changed
// goes to `flusher`. 0 when every file is in; else the errno of what could
// not be had, which `failed` names.
int moveFiles(Staging& s, int to, const std::string& path, Flusher& flusher, std::string& failed) {
  DestinationFolders into(to, flusher);
  for (const Staging::File& f : s.files) {
    if (f.at.empty()) continue;
    const size_t slash = f.name.rfind('/');
    const std::string name = slash == std::string::npos ? f.name : f.name.substr(slash + 1);
    const int folder = into.open(folderOf(f.name));
    bool moved = folder >= 0 && ::renameat(s.root.get(), f.at.c_str(), folder, name.c_str()) == 0;
    if (!moved && folder >= 0 && errno == EISDIR && base::files::removeBelow(path, f.name)) {
      moved = ::renameat(s.root.get(), f.at.c_str(), folder, name.c_str()) == 0;
    }
    if (!moved) {
      failed = f.name;
      return errno;
    }
    into.changed();
  }
  for (const std::string& folder : s.folders) {
    if (into.open(folder) < 0) {
      failed = folder;
      return errno;
    }
  }
  return 0;
}

// Puts the staged package in place. Into a missing or empty destination the
// staged tree takes its place in one rename. Over an earlier copy, the
// destination leaves its name for the moves (renamed over an empty folder
// of this run's staging mark), gets each staged file by one rename over the
// old one and comes back under its name only once every file is in and
// flushed: a failure part-way removes it, and a kill part-way leaves it
// under the mark, swept by the next run. Either way the destination is
// then missing, so the package reads as not unpacked and is fetched and
// unpacked again, never opened as a mix of old and new files.
UnzipResult moveIntoPlace(const std::string& destination, Staging& s, Flusher& flusher) {
  struct stat st {};
  const bool exists = ::lstat(destination.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode)) {
    return failure(UnzipStatus::WriteFailed, "the destination is not a folder: " + destination);
  }
  std::string parent = base::files::parentPath(destination);
  if (parent.empty()) parent = ".";
  const Descriptor above(openFolder(parent));
  if (!above) return refusedBySystem("cannot open " + parent);

  if (!s.sideBySide && (!exists || base::files::listDirectory(destination).empty())) {
    if (::rename(s.folder.c_str(), destination.c_str()) != 0) {
      return refusedBySystem("cannot move the unpacked folder to " + destination);
    }
    s.folder.clear();  // it is the destination now
    if (!flushFolder(above.get())) return refusedBySystem("cannot flush " + parent);
    return succeeded();
  }

  // Nothing to replace (every file already in place as unpacked): only
  // missing folders are made, and no mix can arise.
  if (exists && !s.anyToMove()) {
    const Descriptor to(openFolder(destination));
    if (!to) return refusedBySystem("cannot open " + destination);
    std::string failed;
    int err = moveFiles(s, to.get(), destination, flusher, failed);
    if (err == 0) err = flusher.finish(failed);
    if (err != 0) {
      errno = err;
      return refusedBySystem("cannot make " + failed + " in " + destination);
    }
    return succeeded();
  }

  auto aside = base::files::makeTempDirectory(parent, base::files::stagingMark("unzip"));
  if (!aside) return refusedBySystem("cannot create a folder in " + parent);
  if (exists && ::rename(destination.c_str(), aside->c_str()) != 0) {
    const UnzipResult r = refusedBySystem("cannot set " + destination + " aside");
    base::files::removeAll(*aside);
    return r;
  }
  if (!exists) ::chmod(aside->c_str(), 0755);
  // From here on a failure leaves no destination, and the copy goes.
  auto cut = [&](const std::string& what, int err) {
    base::files::removeAll(*aside);
    flushFolder(above.get());
    return failure(writeStatus(err), "cannot move the unpacked files into " + destination + " (" + what +
                                         "): " + std::strerror(err));
  };
  // The destination is off its name on disk before a file moves into it.
  if (!flushFolder(above.get())) return cut("flushing " + parent, errno);
  const Descriptor to(openFolder(*aside));
  if (!to) return cut("opening " + *aside, errno);
  std::string failed;
  if (const int err = moveFiles(s, to.get(), *aside, flusher, failed); err != 0) return cut(failed, err);
  // Every folder the moves changed is on disk before the name comes back.
  if (const int err = flusher.finish(failed); err != 0) return cut("flushing " + failed, err);
  if (::rename(aside->c_str(), destination.c_str()) != 0) return cut("putting it back", errno);
  if (!flushFolder(above.get())) return refusedBySystem("cannot flush " + parent);
  return succeeded();
}

}  // namespace

const char* toString(UnzipStatus status) {
  switch (status) {
    case UnzipStatus::Ok: return "Ok";
    case UnzipStatus::Missing: return "Missing";
    case UnzipStatus::CannotOpen: return "CannotOpen";
    case UnzipStatus::UnsafeEntry: return "UnsafeEntry";
    case UnzipStatus::TooLarge: return "TooLarge";
    case UnzipStatus::Unsupported: return "Unsupported";
    case UnzipStatus::Corrupt: return "Corrupt";
    case UnzipStatus::NoSpace: return "NoSpace";
    case UnzipStatus::WriteFailed: return "WriteFailed";
  }
  return "?";
}

UnzipResult unzipFile(const std::string& zipPath, const std::string& destination, const UnzipLimits& limits,
                      const std::string& legacyCharset) {
  if (destination.empty()) return failure(UnzipStatus::WriteFailed, "no destination folder");
  Archive archive(zipPath);
  if (!archive.file) {
    // Nothing there is no fault of the archive's: no package was refused.
    struct stat st {};
    if (::lstat(zipPath.c_str(), &st) != 0 && errno == ENOENT)
      return failure(UnzipStatus::Missing, "no archive at " + zipPath);
    return failure(UnzipStatus::CannotOpen, "not a readable zip archive: " + zipPath + " (" + archive.error + ")");
  }
  std::vector<Entry> entries;
  UnzipResult checked = checkEntries(archive.file, zipPath, destination, limits, legacyCharset, entries);
  if (!checked.ok()) return checked;
  Staging staging;
  // Done with the staged files (flushed, closed) before the staging folder goes.
  Flusher flusher;
  UnzipResult result = stage(archive.file, entries, destination, staging, flusher);
  if (!result.ok()) return result;
  UnzipResult placed = moveIntoPlace(destination, staging, flusher);
  if (!placed.ok()) return placed;
  return result;
}

}  // namespace archive
