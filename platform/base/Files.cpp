#include "platform/base/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/base/Log.h"

namespace fs = std::filesystem;

namespace base::files {

namespace {

// Both leave errno telling why the step failed, whatever writing the line
// did to it, so that a caller's own message can still say why.
void logFailure(const char* what, const std::string& path, const std::error_code& ec) {
  log::format("files: %s %s failed: %s", what, path.c_str(), ec.message().c_str());
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) errno = ec.value();
}

void logErrno(const char* what, const std::string& path, int err) {
  log::format("files: %s %s failed: %s", what, path.c_str(), std::strerror(err));
  errno = err;
}

// True when something (a file, folder or link, even a dangling one) is at the path.
bool occupied(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Makes a rename into the folder durable.
void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Whether `inner` is `outer` itself or lies somewhere below it.
bool isWithin(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

// At most the first 100 bytes of a name, as a working name made from it
// begins with: cut between two characters, never inside one (a name cut
// inside a character would not be UTF-8 text any more). Bytes that are not
// UTF-8 are cut where they fall.
constexpr size_t kMostNamePart = 100;

std::string namePart(const std::string& name) {
  constexpr size_t kMost = kMostNamePart;
  if (name.size() <= kMost) return name;
  size_t end = kMost;
  // A character is at most four bytes: its lead byte and three that go on.
  for (int back = 0; back < 3 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80; ++back) --end;
  if ((static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) end = kMost;
  return name.substr(0, end);
}

}  // namespace

bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool createDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  std::error_code dec;
  if (fs::is_directory(path, dec)) return true;
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  logFailure("createDirectories", path, ec);
  return false;
}

bool removeAll(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::remove_all(path, ec);
  if (!occupied(path)) return true;
  logFailure("removeAll", path, ec);
  return false;
}

bool emptyDirectory(const std::string& path) {
  if (!isDirectory(path)) {
    log::format("files: emptyDirectory %s failed: not a folder", path.c_str());
    return false;
  }
  std::error_code ec;
  bool ok = true;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rec;
    fs::remove_all(it->path(), rec);
    if (rec) {
      logFailure("emptyDirectory", it->path().string(), rec);
      ok = false;
    }
  }
  if (ec) {
    logFailure("emptyDirectory", path, ec);
    return false;
  }
  return ok;
}

int64_t fileSize(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return -1;
  auto size = fs::file_size(path, ec);
  if (ec) return -1;
  return static_cast<int64_t>(size);
}

int64_t directorySize(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) return 0;
  int64_t total = 0;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    auto st = it->symlink_status(sec);
    if (sec || !fs::is_regular_file(st)) continue;
    auto size = it->file_size(sec);
    if (!sec) total += static_cast<int64_t>(size);
  }
  if (ec) logFailure("directorySize", path, ec);
  return total;
}

namespace {

// Free (available to this user) or total bytes of the file system, or -1.
int64_t fileSystemBytes(const char* what, const std::string& path, bool total) {
  struct statvfs st {};
  if (path.empty() || ::statvfs(path.c_str(), &st) != 0) {
    logErrno(what, path, errno);
    return -1;
  }
  return static_cast<int64_t>(total ? st.f_blocks : st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace

int64_t freeSpace(const std::string& path) { return fileSystemBytes("freeSpace", path, false); }

int64_t totalSpace(const std::string& path) { return fileSystemBytes("totalSpace", path, true); }

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) return names;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) logFailure("listDirectory", path, ec);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
// Reads the open file to its end and closes it; `path` names it in a log line.
std::optional<std::string> readToEnd(int fd, const std::string& path) {
  // One buffer of the file's size, filled in place: answers of megabytes
  // are read without growing and copying a buffer on the way. Bytes past
  // that size (a file that grows meanwhile, or reports no size) are
  // appended until the end.
  struct stat st {};
  std::string data;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.resize(static_cast<size_t>(st.st_size));
  size_t used = 0;
  char more[16 * 1024];
  for (;;) {
    const bool inPlace = used < data.size();
    const ssize_t n = inPlace ? ::read(fd, &data[used], data.size() - used) : ::read(fd, more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      logErrno("readFile", path, err);
      return std::nullopt;
    }
    if (n == 0) break;
    if (!inPlace) data.append(more, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return data;
}
}  // namespace

std::optional<std::string> readFile(const std::string& path) {
  if (!isFile(path)) {
    log::format("files: readFile %s failed: not a file", path.c_str());
    return std::nullopt;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    logErrno("readFile", path, errno);
    return std::nullopt;
  }
  return readToEnd(fd, path);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<WorkingFile> createWorkingFile(const std::string& folder, const std::string& name, unsigned mode) {
  const std::string pattern = join(folder.empty() ? "." : folder, "." + namePart(name) + stagingMark("part") + "XXXXXX");
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  WorkingFile file{fd, std::string(buf.data())};
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(file.path.c_str());
    errno = err;
    return std::nullopt;
  }
  return file;
}

namespace {

// A working file beside the path holding the data, not yet flushed; the
// descriptor stays open.
std::optional<WorkingFile> writtenAside(const std::string& path, const std::string& data, unsigned mode) {
  const std::string name = lastComponent(path);
  if (path.empty() || name.empty() || name == "/") {
    log::format("files: writeFileAtomically %s failed: no file name", path.c_str());
    return std::nullopt;
  }
  auto file = createWorkingFile(parentPath(path), name, mode);
  if (!file) {
    logErrno("writeFileAtomically", path, errno);
    return std::nullopt;
  }
  if (!writeAll(file->fd, data.data(), data.size())) {
    const int err = errno;
    ::close(file->fd);
    ::unlink(file->path.c_str());
    logErrno("writeFileAtomically", path, err);
    return std::nullopt;
  }
  return file;
}

// Flushes and closes the working file; its path, or nothing (removed,
// logged) when the flush failed.
std::optional<std::string> flushedAside(const WorkingFile& file, const std::string& path) {
  int err = ::fsync(file.fd) != 0 ? errno : 0;
  if (::close(file.fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(file.path.c_str());
    logErrno("writeFileAtomically", path, err);
    return std::nullopt;
  }
  return file.path;
}

}  // namespace

std::optional<std::string> writeAside(const std::string& path, const std::string& data, unsigned mode) {
  auto file = writtenAside(path, data, mode);
  return file ? flushedAside(*file, path) : std::nullopt;
}

std::optional<std::string> writeAside(const std::string& path, const std::string& data,
                                      const std::function<void()>& meanwhile, unsigned mode) {
  auto file = writtenAside(path, data, mode);
  if (!file) {
    if (meanwhile) meanwhile();
    return std::nullopt;
  }
  std::optional<std::string> flushed;
  std::thread flush([&] { flushed = flushedAside(*file, path); });
  try {
    if (meanwhile) meanwhile();
  } catch (...) {
    flush.join();
    throw;
  }
  flush.join();
  return flushed;
}

bool putInPlace(const std::string& aside, const std::string& path) {
  if (::rename(aside.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(aside.c_str());
    logErrno("writeFileAtomically", path, err);
    return false;
  }
  syncDirectory(parentPath(path));
  return true;
}

bool putInPlace(const std::string& aside, const std::string& path,
                const std::function<void(std::function<void()>)>& later) {
  // Held open, the replaced file keeps its blocks past the rename: they go
  // when `later` closes it.
  const int replaced = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (::rename(aside.c_str(), path.c_str()) != 0) {
    const int err = errno;
    if (replaced >= 0) ::close(replaced);
    ::unlink(aside.c_str());
    logErrno("writeFileAtomically", path, err);
    return false;
  }
  later([replaced, folder = parentPath(path)] {
    if (replaced >= 0) ::close(replaced);
    syncDirectory(folder);
  });
  return true;
}

void discardAside(const std::string& aside) { ::unlink(aside.c_str()); }

bool writeFileAtomically(const std::string& path, const std::string& data, unsigned mode) {
  const auto aside = writeAside(path, data, mode);
  return aside && putInPlace(*aside, path);
}

bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    logErrno("syncFile", path, errno);
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) logErrno("syncFile", path, err);
  return ok;
}

namespace {

// A regular file copied to another file system: into a working name beside
// `to`, flushed, then renamed over it; the source goes last.
bool copyOver(const std::string& from, const std::string& to) {
  auto file = createWorkingFile(parentPath(to), lastComponent(to));
  if (!file) {
    logErrno("moveReplacing (copy)", to, errno);
    return false;
  }
  ::close(file->fd);
  const std::string& tmp = file->path;
  std::error_code ec;
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec && !syncFile(tmp)) ec = std::error_code(errno, std::generic_category());
  if (!ec && ::rename(tmp.c_str(), to.c_str()) != 0) ec = std::error_code(errno, std::generic_category());
  if (ec) {
    ::unlink(tmp.c_str());
    logFailure("moveReplacing (copy)", from + " -> " + to, ec);
    return false;
  }
  syncDirectory(parentPath(to));
  fs::remove(from, ec);
  if (ec) logFailure("moveReplacing (remove source)", from, ec);
  return true;
}

}  // namespace

bool moveReplacing(const std::string& from, const std::string& to) {
  struct stat source {};
  if (from.empty() || to.empty() || ::lstat(from.c_str(), &source) != 0) {
    log::format("files: moveReplacing %s -> %s failed: nothing to move", from.c_str(), to.c_str());
    errno = ENOENT;
    return false;
  }
  std::error_code ec;
  if (occupied(to) && fs::equivalent(from, to, ec)) return true;
  // Replacing a folder that holds the source, or moving a folder into itself,
  // would destroy the data being moved.
  if (isWithin(to, from) || isWithin(from, to)) {
    log::format("files: moveReplacing %s -> %s failed: one path lies inside the other", from.c_str(),
                to.c_str());
    errno = EINVAL;
    return false;
  }

  // A file over a file, or over nothing: one rename, so that whenever the
  // process ends the destination holds the old file or the new one, never
  // nothing. The new file's data reaches the disk before its name does.
  struct stat target {};
  const bool targetThere = ::lstat(to.c_str(), &target) == 0;
  if (!S_ISDIR(source.st_mode) && !(targetThere && S_ISDIR(target.st_mode))) {
    if (S_ISREG(source.st_mode) && !syncFile(from)) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) {
      syncDirectory(parentPath(to));
      return true;
    }
    const int err = errno;
    if (err == EXDEV && S_ISREG(source.st_mode)) return copyOver(from, to);
    if (err != EXDEV) {
      logErrno("moveReplacing", from + " -> " + to, err);
      return false;
    }
  }

  // A folder: an existing destination is first moved aside, so it comes
  // back when the move fails and is only deleted once the new one is in
  // place.
  std::string aside;
  if (occupied(to)) {
    std::string dir = parentPath(to);
    // Named after what it holds, so that a sweep puts it back when a kill
    // cuts the move before the new one is in place.
    const std::string name = lastComponent(to);
    auto holder = makeTempDirectory(dir.empty() ? "." : dir, "." + namePart(name) + stagingMark("replaced"));
    if (!holder) return false;
    aside = join(*holder, name);
    if (::rename(to.c_str(), aside.c_str()) != 0) {
      int err = errno;
      removeAll(*holder);
      logErrno("moveReplacing (set aside)", to, err);
      return false;
    }
  }
  auto restore = [&] {
    if (aside.empty()) return;
    ::rename(aside.c_str(), to.c_str());
    removeAll(parentPath(aside));
  };

  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    if (err != EXDEV) {
      restore();
      logErrno("moveReplacing", from + " -> " + to, err);
      return false;
    }
    // Another file system: copy, then remove the source.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      std::error_code rec;
      fs::remove_all(to, rec);
      restore();
      logFailure("moveReplacing (copy)", from + " -> " + to, ec);
      return false;
    }
    fs::remove_all(from, ec);
    if (ec) logFailure("moveReplacing (remove source)", from, ec);
  }
  if (!aside.empty()) removeAll(parentPath(aside));
  return true;
}

bool copyFile(const std::string& from, const std::string& to) {
  if (!isFile(from)) {
    log::format("files: copyFile %s failed: not a file", from.c_str());
    return false;
  }
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    logFailure("copyFile", from + " -> " + to, ec);
    return false;
  }
  return true;
}

int permissions(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

bool restrictToOwner(const std::string& path) {
  struct stat st {};
  // A link is not followed: what it points at may not be ours to change.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  const mode_t mode = S_ISDIR(st.st_mode) ? 0700 : 0600;
  if ((st.st_mode & 07777) == mode) return true;
  if (::chmod(path.c_str(), mode) == 0) return true;
  std::error_code ec(errno, std::generic_category());
  logFailure("restrictToOwner", path, ec);
  return false;
}

bool createPrivateDirectory(const std::string& path) {
  return createDirectories(path) && restrictToOwner(path);
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  size_t aEnd = a.find_last_not_of('/');
  std::string head = aEnd == std::string::npos ? std::string() : a.substr(0, aEnd + 1);
  size_t bStart = b.find_first_not_of('/');
  std::string tail = bStart == std::string::npos ? std::string() : b.substr(bStart);
  return head + "/" + tail;
}

std::string lastComponent(const std::string& path) {
  if (path.empty()) return path;
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  size_t slash = path.rfind('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end - start + 1);
}

std::string parentPath(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "" : "/";
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return "";
  size_t keep = path.find_last_not_of('/', slash);
  if (keep == std::string::npos) return "/";
  return path.substr(0, keep + 1);
}

bool isSafeComponent(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == "." || name == "..") return false;
  // No separator, and no control character (a NUL, a line break, an
  // escape): such a name would end, split or disguise the path it joins.
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
  });
}

bool isSafeRelativePath(const std::string& path) {
  if (path.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!isSafeComponent(part)) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string fileAddressOf(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> pathOfFileAddress(const std::string& address) {
  std::string rest;
  if (address.rfind("file://", 0) == 0) {
    rest = address.substr(7);
  } else if (!address.empty() && address[0] == '/') {
    rest = address;
  } else {
    return std::nullopt;
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty() || rest[0] != '/') return std::nullopt;  // "file://host/..." is not local
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      char c = static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      if (c == '\0') return std::nullopt;
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

std::string executablePath() {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  return std::string(self, static_cast<size_t>(n));
}

std::string installedPath(const std::string& relative) {
  std::string exe = executablePath();
  if (exe.empty()) return "";
  std::string path = join(parentPath(parentPath(exe)), relative);
  return exists(path) ? path : "";
}

bool isWritableDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (!isDirectory(path)) return false;
  auto probe = createWorkingFile(path, "write-test");
  if (!probe) return false;
  ::close(probe->fd);
  ::unlink(probe->path.c_str());
  return true;
}

std::optional<std::string> makeTempDirectory(const std::string& parent, const std::string& prefix) {
  if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos) {
    log::format("files: makeTempDirectory failed: bad prefix");
    return std::nullopt;
  }
  std::string tmpl = join(parent, prefix + "XXXXXX");
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    logErrno("makeTempDirectory", tmpl, errno);
    return std::nullopt;
  }
  return std::string(buf.data());
}

namespace {

constexpr const char* kStagingKinds[] = {"unzip", "replaced", "part", "removed"};
constexpr size_t kRunMarkLength = 12;

// Twelve hex digits drawn once per run of the program.
const std::string& runMark() {
  static const std::string mark = [] {
    std::random_device random;
    const uint64_t value = (static_cast<uint64_t>(random()) << 32) ^ random();
    char text[kRunMarkLength + 1];
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(value & 0xffffffffffffull));
    return std::string(text);
  }();
  return mark;
}

bool isRunMark(std::string_view text) {
  return text.size() == kRunMarkLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The random part of a working name: six letters or digits (as mkstemp,
// mkdtemp and a removal's holder draw them).
constexpr size_t kRandomLength = 6;

// What SQLite keeps beside a database it writes: a working file holding a
// database (a new one made under a working name) leaves these too.
constexpr const char* kDatabaseSidecars[] = {"-journal", "-wal", "-shm"};

// A working name read back: its kind and its run's mark.
struct MadeName {
  std::string_view kind;
  std::string_view run;
};

// Reads a name as one of the working names a step makes, in its whole
// shape, or nullopt for any other name (one that merely holds a mark, as a
// name from a server may):
//   ".unzip-<mark>-XXXXXX"               an unpack's staging folder, or the
//                                        copy it set aside
//   ".<name>.part-<mark>-XXXXXX"         createWorkingFile (with a
//                                        database's "-journal", "-wal",
//                                        "-shm" beside it)
//   ".<name>.replaced-<mark>-XXXXXX"     moveReplacing's old copy
//   ".<name>.removed-<mark>-XXXXXX"      a removal's holder
// <name> is at most the first 100 bytes of the target's name (namePart),
// <mark> twelve hex digits, XXXXXX six letters or digits.
std::optional<MadeName> madeName(std::string_view name) {
  for (const char* sidecar : kDatabaseSidecars)
    if (name.ends_with(sidecar)) {
      name.remove_suffix(std::strlen(sidecar));
      break;
    }
  if (name.size() < kRunMarkLength + kRandomLength + 2) return std::nullopt;
  const size_t randomAt = name.size() - kRandomLength;
  const size_t runAt = randomAt - 1 - kRunMarkLength;
  if (runAt == 0 || name[randomAt - 1] != '-' || name[runAt - 1] != '-') return std::nullopt;
  const std::string_view random = name.substr(randomAt);
  if (!std::all_of(random.begin(), random.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
    return std::nullopt;
  const std::string_view run = name.substr(runAt, kRunMarkLength);
  if (!isRunMark(run)) return std::nullopt;
  const std::string_view head = name.substr(0, runAt - 1);  // "<prefix>.<kind>"
  for (const char* kind : kStagingKinds) {
    const std::string dotted = std::string(".") + kind;
    if (!head.ends_with(dotted)) continue;
    const std::string_view prefix = head.substr(0, head.size() - dotted.size());
    // The staging folder's name is the mark alone; the others begin with
    // "." and the target's name part.
    const bool shaped = std::string_view(kind) == "unzip"
                            ? prefix.empty()
                            : !prefix.empty() && prefix.front() == '.' && prefix.size() <= 1 + kMostNamePart;
    if (shaped) return MadeName{kind, run};
  }
  return std::nullopt;
}

// Whether the name is one of this run's working names of that kind: a
// step of this run may own it.
bool thisRunMade(const std::string& name, std::string_view kind) {
  const auto made = madeName(name);
  return made && made->kind == kind && made->run == runMark();
}

// An old copy a move had set aside, ".<name>.replaced-<mark>-XXXXXX/<name>",
// goes back to its place in `folder` when nothing took that place: the move
// was cut before the new one was in it. Only a folder or a file comes back,
// never a link (which a move never sets aside for a place it would lead
// from).
void putBackSetAside(const std::string& folder, const std::string& holder) {
  const auto made = madeName(holder);
  if (!made || made->kind != "replaced") return;
  struct stat st {};
  const std::string holderPath = join(folder, holder);
  if (::lstat(holderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const std::vector<std::string> inside = listDirectory(holderPath);
  if (inside.size() != 1 || !isSafeComponent(inside[0])) return;
  const std::string& name = inside[0];
  if (holder.rfind("." + namePart(name) + ".replaced-", 0) != 0) return;
  const std::string kept = join(holderPath, name);
  if (::lstat(kept.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
    log::format("files: %s is no folder or file: not put back", kept.c_str());
    return;
  }
  const std::string place = join(folder, name);
  if (occupied(place)) return;
  if (::rename(kept.c_str(), place.c_str()) == 0) {
    syncDirectory(folder);
    log::format("files: put back %s, set aside by a move an earlier run did not finish", place.c_str());
  } else {
    logErrno("putting back", place, errno);
  }
}

}  // namespace

std::string stagingMark(const std::string& kind) { return "." + kind + "-" + runMark() + "-"; }

bool isLeftover(const std::string& name) {
  const auto made = madeName(name);
  // This run's: a running step may own it.
  return made && made->run != runMark();
}

bool isWorkingName(const std::string& name) { return madeName(name).has_value(); }

namespace {

// The entries of an open folder (a descriptor), "." and ".." left out: each
// name with whether it is a folder (a link counts as what it is, never as
// what it leads to). nullopt when it cannot be read.
std::optional<std::vector<std::pair<std::string, bool>>> entriesAt(int folder) {
  const int listed = ::dup(folder);
  DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!d) {
    if (listed >= 0) ::close(listed);
    return std::nullopt;
  }
  // A copy of a descriptor shares its read position: rewound, the listing
  // starts at the top whatever was read through the folder before.
  ::rewinddir(d);
  std::vector<std::pair<std::string, bool>> entries;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isFolder = ::fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.emplace_back(e->d_name, isFolder);
  }
  ::closedir(d);
  return entries;
}

// The components of a relative path checked by isSafeRelativePath.
std::vector<std::string> componentsOf(const std::string& relative) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t slash = relative.find('/', start);
    parts.push_back(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// Opens the folder `name` inside the folder `dir` without following a link.
// -1 with errno: ENOENT (nothing there), ELOOP (a link), ENOTDIR (no folder).
int openFolderAt(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int err = errno;
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    errno = ELOOP;
  } else {
    errno = err;
  }
  return -1;
}

// Removes everything inside the folder `name` of `dir`, never following a
// link; true when it is empty afterwards.
bool removeContentsAt(int dir, const std::string& name) {
  const int fd = openFolderAt(dir, name);
  if (fd < 0) return errno == ENOENT;
  const auto entries = entriesAt(fd);
  if (!entries) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  for (const auto& [entry, folder] : *entries) {
    if (folder) ok = removeContentsAt(fd, entry) && ok;
    if (::unlinkat(fd, entry.c_str(), folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) ok = false;
  }
  ::close(fd);
  return ok;
}

// Logs a step below a folder that failed on its way to `path`: a link there
// refuses it ("<doing><path> refused"), anything else is the call's failure.
// errno stays `err`.
void logFailedBelow(const char* call, const char* doing, const std::string& path, int err) {
  if (err == ELOOP)
    log::format("files: %s%s refused: it passes through a link", doing, path.c_str());
  else
    logErrno(call, path, err);
  errno = err;
}

// Opens the folder that holds the last component of `relative` below `root`,
// every step without following a link. -1 with errno as openFolderAt.
int openParentBelow(const std::string& root, const std::vector<std::string>& parts) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
    const int next = openFolderAt(dir, parts[i]);
    const int err = errno;
    ::close(dir);
    dir = next;
    errno = err;
  }
  return dir;
}

}  // namespace

bool createBelow(const std::string& root, const std::string& relative) {
  if (!isSafeRelativePath(relative)) {
    log::format("files: createBelow %s refused: not a safe relative path", relative.c_str());
    return false;
  }
  // On failure errno stays what failed (a caller tells a full disk apart),
  // whatever logging the failure did.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    const int err = errno;
    logErrno("createBelow", root, err);
    errno = err;
    return false;
  }
  for (const std::string& part : componentsOf(relative)) {
    if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) {
      const int err = errno;
      ::close(dir);
      logErrno("createBelow", join(root, relative), err);
      errno = err;
      return false;
    }
    const int next = openFolderAt(dir, part);
    const int err = errno;
    ::close(dir);
    if (next < 0) {
      logFailedBelow("createBelow", "", join(root, relative), err);
      return false;
    }
    dir = next;
  }
  ::close(dir);
  return true;
}

bool renameBelow(const std::string& root, const std::string& relative, const std::string& name) {
  if (!isSafeRelativePath(relative) || !isSafeComponent(name)) {
    log::format("files: renaming %s to %s refused: not a safe path", relative.c_str(), name.c_str());
    errno = EINVAL;
    return false;
  }
  const std::vector<std::string> parts = componentsOf(relative);
  const int dir = openParentBelow(root, parts);
  if (dir < 0) {
    const int err = errno;
    logFailedBelow("renameBelow", "renaming ", join(root, relative), err);
    return false;
  }
  const char* from = parts.back().c_str();
  int err = 0;
  if (::renameat2(dir, from, dir, name.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    // A file system that cannot refuse to replace in a rename: a second
    // name, which is never made over a taken one, then the first goes.
    if (err == EINVAL || err == ENOSYS) {
      err = ::linkat(dir, from, dir, name.c_str(), 0) == 0 && ::unlinkat(dir, from, 0) == 0 ? 0 : errno;
    }
  }
  if (err == 0) ::fsync(dir);
  ::close(dir);
  if (err != 0) {
    if (err != EEXIST) logErrno("renameBelow", join(root, relative), err);
    errno = err;
    return false;
  }
  return true;
}

namespace {

// "1.pdf" set aside for the nth time: "1.unreadable.pdf", "1.unreadable-2.pdf"...
std::string setAsideName(const std::string& name, int n) {
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
  return stem + ".unreadable" + (n > 1 ? "-" + std::to_string(n) : "") + extension;
}

constexpr int kSetAsideNames = 99;

// A second name `name` for the file `relative` in its own folder, never
// replacing anything there (false with errno EEXIST when it is taken); as
// renameBelow, flushed, and refused through a link on the way.
bool linkBelow(const std::string& root, const std::string& relative, const std::string& name) {
  if (!isSafeRelativePath(relative) || !isSafeComponent(name)) {
    errno = EINVAL;
    return false;
  }
  const std::vector<std::string> parts = componentsOf(relative);
  const int dir = openParentBelow(root, parts);
  if (dir < 0) return false;
  const int err = ::linkat(dir, parts.back().c_str(), dir, name.c_str(), 0) == 0 ? 0 : errno;
  if (err == 0) ::fsync(dir);
  ::close(dir);
  errno = err;
  return err == 0;
}

}  // namespace

std::optional<std::string> setAsideBelow(const std::string& root, const std::string& relative, bool keepName) {
  const std::string name = lastComponent(relative);
  bool link = keepName;
  for (int n = 1; n <= kSetAsideNames; ++n) {
    const std::string aside = setAsideName(name, n);
    if (link ? linkBelow(root, relative, aside) : renameBelow(root, relative, aside)) return aside;
    if (errno == EEXIST) continue;
    if (!link) break;
    // No second name here: renamed instead.
    link = false;
    --n;
  }
  log::format("files: %s could not be set aside", join(root, relative).c_str());
  return std::nullopt;
}

bool reachableBelow(const std::string& root, const std::string& relative) {
  if (!isSafeRelativePath(relative)) return false;
  const int dir = openParentBelow(root, componentsOf(relative));
  if (dir >= 0) {
    ::close(dir);
    return true;
  }
  return errno == ENOENT || errno == ENOTDIR;
}

bool removeBelow(const std::string& root, const std::string& relative, bool keepFolder) {
  if (!isSafeRelativePath(relative)) {
    log::format("files: removeBelow %s refused: not a safe relative path", relative.c_str());
    return false;
  }
  const std::vector<std::string> parts = componentsOf(relative);
  const int dir = openParentBelow(root, parts);
  if (dir < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return true;  // nothing there
    logFailedBelow("removeBelow", "removing ", join(root, relative), err);
    return false;
  }
  const std::string& last = parts.back();
  struct stat st {};
  bool ok = true;
  if (::fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ok = errno == ENOENT;
  } else if (S_ISDIR(st.st_mode)) {
    ok = removeContentsAt(dir, last);
    if (ok && !keepFolder && ::unlinkat(dir, last.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
  } else if (::unlinkat(dir, last.c_str(), 0) != 0 && errno != ENOENT) {
    ok = false;  // a file or a link: the link itself goes
  }
  if (!ok) log::format("files: could not remove all of %s", join(root, relative).c_str());
  ::close(dir);
  return ok;
}

// --- removals in two steps, and the sweep ------------------------------------

namespace {

using Path = std::vector<std::string>;

// A removal's note in its holder: how to finish it should the run end first.
constexpr const char* kNoteName = "note";
constexpr size_t kMostNoteBytes = 64 * 1024;

// A holder of what a removal set aside, open.
struct Holder {
  int fd = -1;
  std::string name;   // in the folder of the removal's target
  uint64_t next = 0;  // the number the next thing set aside takes
  Holder() = default;
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (fd >= 0) ::close(fd);
  }
};

// Closes a descriptor when it goes out of scope.
struct FolderFd {
  int fd;
  explicit FolderFd(int f) : fd(f) {}
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string holderPrefix(const std::string& target) { return "." + namePart(target) + ".removed-"; }

// Makes a new holder for `target` in the open folder `dir`.
bool makeHolder(int dir, const std::string& target, Holder& holder) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string prefix = "." + namePart(target) + stagingMark("removed");
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    if (::mkdirat(dir, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    holder.fd = openFolderAt(dir, name);
    holder.name = name;
    return holder.fd >= 0;
  }
  errno = EEXIST;
  return false;
}

// Opens the holder `name` in the open folder `dir`; what comes in next is
// numbered after what it holds.
bool openHolder(int dir, const std::string& name, Holder& holder) {
  holder.fd = openFolderAt(dir, name);
  if (holder.fd < 0) return false;
  holder.name = name;
  if (auto entries = entriesAt(holder.fd))
    for (const auto& [entry, folder] : *entries) {
      (void)folder;
      char* end = nullptr;
      const unsigned long long n = std::strtoull(entry.c_str(), &end, 10);
      if (end && *end == '\0' && n >= holder.next) holder.next = n + 1;
    }
  return true;
}

// Moves the entry `name` of the open folder `dir` into the holder: true
// when it went (or was gone already).
bool intoHolder(int dir, const std::string& name, Holder& holder) {
  const std::string number = std::to_string(holder.next++);
  if (::renameat(dir, name.c_str(), holder.fd, number.c_str()) == 0 || errno == ENOENT) return true;
  logErrno("setting aside", name, errno);
  return false;
}

// Whether `inner` is `outer` or lies below it.
bool isAtOrBelow(const Path& inner, const Path& outer) {
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// Whether the folder at `path` holds an output or lies on the way to one.
bool onTheWay(const Path& path, const std::vector<Path>& outputs) {
  return std::any_of(outputs.begin(), outputs.end(),
                     [&](const Path& output) { return output.size() > path.size() && isAtOrBelow(output, path); });
}

// A working name of a step of this run that may still work in a folder a
// removal spares: an unpack's staging folder or the copy it set aside,
// another removal's holder.
bool ownedByAStep(const std::string& name) { return thisRunMade(name, "unzip") || thisRunMade(name, "removed"); }

// Sets aside what the open folder `dir` (at `at`) holds, sparing the
// folders on the way to the outputs and, in them, the steps' own entries.
bool setAsideInside(int dir, const Path& at, const std::vector<Path>& outputs, Holder& holder) {
  const auto entries = entriesAt(dir);
  if (!entries) return false;
  bool whole = true;
  for (const auto& [name, folder] : *entries) {
    Path path = at;
    path.push_back(name);
    if (folder && onTheWay(path, outputs)) {
      const int inner = openFolderAt(dir, name);
      if (inner >= 0) {
        whole = setAsideInside(inner, path, outputs, holder) && whole;
        ::close(inner);
        continue;
      }
      if (errno == ENOENT) continue;
      // Not a folder after all (a link now): it goes as it stands.
    }
    if (ownedByAStep(name)) continue;
    whole = intoHolder(dir, name, holder) && whole;
  }
  return whole;
}

std::string joined(Path::const_iterator from, Path::const_iterator to) {
  std::string text;
  for (auto it = from; it != to; ++it) text += (text.empty() ? "" : "/") + *it;
  return text;
}

// The note: "keep" or "whole", the target's name, then each output below
// the target ("." for the target itself), one a line.
bool writeNote(const Holder& holder, bool keepFolder, const Path& target, const std::vector<Path>& outputs) {
  std::string text = std::string(keepFolder ? "keep" : "whole") + "\n" + target.back() + "\n";
  for (const Path& output : outputs) {
    const std::string below = joined(output.begin() + static_cast<std::ptrdiff_t>(target.size()), output.end());
    text += (below.empty() ? "." : below) + "\n";
  }
  const int fd = ::openat(holder.fd, kNoteName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = writeAll(fd, text.data(), text.size());
  return ::close(fd) == 0 && written;
}

// Validated outputs: each a safe path at or below the target.
std::optional<std::vector<Path>> outputsBelow(const Path& target, const std::vector<std::string>& outputs) {
  std::vector<Path> paths;
  for (const std::string& output : outputs) {
    if (!isSafeRelativePath(output)) return std::nullopt;
    Path path = componentsOf(output);
    if (!isAtOrBelow(path, target)) return std::nullopt;
    paths.push_back(std::move(path));
  }
  return paths;
}

// The second step of a removal (finishSetAsideToRemove); `earlierRun`:
// the sweep of a run that finds it unfinished (whose removals `mayFinish`
// tells), when the leftovers of that run in the folders on the way go into
// the holder too (they would keep the folders).
std::string finishRemoval(const std::string& root, const std::string& relative, bool keepFolder,
                          std::string holderPath, const std::vector<std::string>& outputs, bool earlierRun,
                          const MayFinish& mayFinish);

// Finishes the removal whose holder `name` (a leftover) lies in `folder`,
// when it keeps a note: an earlier run ended before its steps did. Only a
// removal `mayFinish` answers for is finished (where this program's
// removals leave notes, of what they could name); any other note is left
// unread, and the holder goes as the leftover it is, with nothing outside
// it.
void finishNoted(const std::string& folder, const std::string& name, const MayFinish& mayFinish) {
  const auto made = madeName(name);
  if (!made || made->kind != "removed" || !mayFinish) return;
  const FolderFd holder(openFolderAt(FolderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).fd, name));
  if (holder.fd < 0) return;
  const FolderFd note(::openat(holder.fd, kNoteName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (note.fd < 0) return;
  struct stat st {};
  if (::fstat(note.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string text(kMostNoteBytes, '\0');
  const ssize_t n = ::read(note.fd, text.data(), text.size());
  if (n <= 0) return;
  text.resize(static_cast<size_t>(n));
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 3 || (lines[0] != "keep" && lines[0] != "whole")) return;
  const std::string& target = lines[1];
  // A note names the target its holder is named after, beside it: a real
  // folder (never a link, nor a working name).
  if (!isSafeComponent(target) || isWorkingName(target) || name.rfind(holderPrefix(target), 0) != 0) return;
  const FolderFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0 || ::fstatat(dir.fd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
  std::vector<std::string> outputs;
  for (size_t i = 2; i < lines.size(); ++i)
    outputs.push_back(lines[i] == "." ? target : target + "/" + lines[i]);
  if (!std::all_of(outputs.begin(), outputs.end(), [](const std::string& o) { return isSafeRelativePath(o); }) ||
      !mayFinish(folder, target, outputs)) {
    log::format("files: the note of %s names what no removal here makes: not followed", join(folder, name).c_str());
    return;
  }
  finishRemoval(folder, target, lines[0] == "keep", name, outputs, true, mayFinish);
  log::format("files: finished removing %s, which an earlier run left unfinished", join(folder, target).c_str());
}

std::string finishRemoval(const std::string& root, const std::string& relative, bool keepFolder,
                          std::string holderPath, const std::vector<std::string>& outputs, bool earlierRun,
                          const MayFinish& mayFinish) {
  if (!isSafeRelativePath(relative)) return holderPath;
  const Path target = componentsOf(relative);
  const auto paths = outputsBelow(target, outputs);
  if (!paths) {
    log::format("files: finishing the removal of %s refused: an output lies elsewhere", relative.c_str());
    return holderPath;
  }
  Holder holder;
  // The holder, opened (or made) when something is to go into it.
  auto held = [&] {
    if (holder.fd >= 0) return true;
    const FolderFd dir(openParentBelow(root, target));
    if (dir.fd < 0) return false;
    if (!holderPath.empty()) return openHolder(dir.fd, lastComponent(holderPath), holder);
    if (!makeHolder(dir.fd, target.back(), holder)) return false;
    holderPath = join(parentPath(relative), holder.name);
    return true;
  };
  for (const Path& output : *paths) {
    {
      const FolderFd dir(openParentBelow(root, output));
      struct stat st {};
      if (dir.fd >= 0 && ::fstatat(dir.fd, output.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && held())
        intoHolder(dir.fd, output.back(), holder);
    }
    // The folders on the way, from the output's own up to the target, go
    // when they stand empty (something made there since stays, and so do
    // they).
    for (Path folder(output.begin(), output.end() - 1); folder.size() >= target.size(); folder.pop_back()) {
      if (folder.size() == target.size() && keepFolder) break;
      const FolderFd above(openParentBelow(root, folder));
      if (above.fd < 0) break;
      if (earlierRun) {
        const FolderFd inner(openFolderAt(above.fd, folder.back()));
        if (auto entries = inner.fd >= 0 ? entriesAt(inner.fd) : std::nullopt)
          for (const auto& [name, isFolder] : *entries) {
            (void)isFolder;
            if (!isLeftover(name)) continue;
            finishNoted(join(root, joined(folder.begin(), folder.end())), name, mayFinish);
            if (held()) intoHolder(inner.fd, name, holder);
          }
      }
      if (::unlinkat(above.fd, folder.back().c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) break;
    }
  }
  if (!holderPath.empty() && held() && ::unlinkat(holder.fd, kNoteName, 0) != 0 && errno != ENOENT)
    logErrno("dropping the note of", join(root, holderPath), errno);
  return holderPath;
}

}  // namespace

std::optional<SetAside> setAsideToRemove(const std::string& root, const std::string& relative, bool keepFolder,
                                      const std::vector<std::string>& outputs) {
  if (!isSafeRelativePath(relative)) {
    log::format("files: removing %s refused: not a safe relative path", relative.c_str());
    errno = EINVAL;
    return std::nullopt;
  }
  const Path target = componentsOf(relative);
  const auto paths = outputsBelow(target, outputs);
  if (!paths) {
    log::format("files: removing %s refused: an output lies elsewhere", relative.c_str());
    errno = EINVAL;
    return std::nullopt;
  }
  const FolderFd dir(openParentBelow(root, target));
  if (dir.fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return SetAside{};  // nothing there
    logFailedBelow("setAsideToRemove", "removing ", join(root, relative), err);
    return std::nullopt;
  }
  const std::string& last = target.back();
  struct stat st {};
  const bool there = ::fstatat(dir.fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!there && paths->empty()) return SetAside{};
  Holder holder;
  if (!makeHolder(dir.fd, last, holder)) {
    const int err = errno;
    logErrno("setAsideToRemove (a holder beside)", join(root, relative), err);
    errno = err;
    return std::nullopt;
  }
  SetAside result;
  result.holder = join(parentPath(relative), holder.name);
  // Written before anything moves: should the run end from here on, a
  // later run's sweep finishes the removal.
  if (!paths->empty() && !writeNote(holder, keepFolder, target, *paths))
    logErrno("setAsideToRemove (its note)", join(root, result.holder), errno);
  if (there) {
    if (S_ISDIR(st.st_mode) && (keepFolder || onTheWay(target, *paths))) {
      const FolderFd inner(openFolderAt(dir.fd, last));
      if (inner.fd >= 0)
        result.whole = setAsideInside(inner.fd, target, *paths, holder);
      else if (errno != ENOENT)
        result.whole = intoHolder(dir.fd, last, holder);
    } else {
      result.whole = intoHolder(dir.fd, last, holder);
    }
  }
  if (!result.whole) log::format("files: could not set aside all of %s", join(root, relative).c_str());
  return result;
}

std::string finishSetAsideToRemove(const std::string& root, const std::string& relative, bool keepFolder,
                           const std::string& holder, const std::vector<std::string>& outputs) {
  return finishRemoval(root, relative, keepFolder, holder, outputs, false, {});
}

size_t sweepLeftovers(const std::string& folder, int depth,
                      const std::function<void(const std::string& path)>& removeLater, const MayFinish& mayFinish) {
  size_t removed = 0;
  for (const std::string& name : listDirectory(folder)) {
    const std::string path = join(folder, name);
    if (isLeftover(name)) {
      putBackSetAside(folder, name);
      finishNoted(folder, name, mayFinish);
      if (removeLater) {
        ++removed;
        log::format("files: removing %s, left by an earlier run", path.c_str());
        removeLater(path);
      } else if (removeAll(path)) {
        ++removed;
        log::format("files: removed %s, left by an earlier run", path.c_str());
      }
      continue;
    }
    struct stat st {};
    if (depth > 0 && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      removed += sweepLeftovers(path, depth - 1, removeLater, mayFinish);
  }
  return removed;
}

namespace {

// How long a take waits out looks at the lock: up to 200 steps of 10 ms. A
// look holds it for an instant; only a looker stopped half-way holds it
// longer.
constexpr int kLookWaits = 200;
constexpr useconds_t kLookWaitMicroseconds = 10000;

// The process id written in a lock file, or 0 when it holds none.
long recordedHolder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long id = std::strtol(text, &end, 10);
  return id > 0 && (*end == '\n' || *end == '\0') ? id : 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the descriptor is open on the regular file at the path (the path
// itself, not a link to it).
bool openOn(int fd, const std::string& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(open.st_mode) &&
         open.st_nlink == 1 && sameFile(open, named);
}

// What a thing of this mode is, when it is not a regular file.
std::string kindOfNonFile(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// Opens the lock file at `path` only as the regular file it must be: no
// link followed (nor a dangling one made into a file), no FIFO waited on,
// and anything but a regular file closed again at once. -1 with errno, and
// `notAFile` naming what stands there when that is the reason.
int openLockFile(const std::string& path, int flags, std::string& notAFile) {
  struct stat st {};
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) notAFile = kindOfNonFile(st.st_mode);
    errno = err;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    // A file with another name too: the process id written would reach
    // that other file.
    notAFile = S_ISREG(st.st_mode) ? HomeLock::kHardLink : kindOfNonFile(st.st_mode);
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> readRegularFile(const std::string& path, std::string* notAFile) {
  std::string what;
  const int fd = openLockFile(path, O_RDONLY, what);
  if (notAFile) *notAFile = what;
  if (fd < 0) return std::nullopt;
  return readToEnd(fd, path);
}

std::string notAFileAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  return kindOfNonFile(st.st_mode);
}

namespace {

// Whether the lock that `fd` could not have is held only shared, by other
// runs looking at it, rather than by a run: a second description of the
// same file then gets a shared lock (let go at once), which a run's
// exclusive one refuses. The process id in the file has no say in it.
bool onlyLookedAt(int fd, const std::string& path) {
  std::string ignored;
  const int probe = openLockFile(path, O_RDONLY, ignored);
  if (probe < 0) return false;
  struct stat held {}, probed {};
  const bool shared = ::fstat(fd, &held) == 0 && ::fstat(probe, &probed) == 0 && sameFile(held, probed) &&
                      ::flock(probe, LOCK_SH | LOCK_NB) == 0;
  ::close(probe);
  return shared;
}

}  // namespace

HomeLock HomeLock::take(const std::string& home, int handedOver) {
  HomeLock lock;
  const std::string path = join(home, kFileName);
  int fd = -1;
  if (handedOver >= 0 && openOn(handedOver, path)) {
    fd = handedOver;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else {
    if (handedOver >= 0) log::format("files: descriptor %d handed over is not %s; left alone", handedOver, path.c_str());
    fd = openLockFile(path, O_RDWR | O_CREAT, lock.notAFile_);
    if (fd < 0) {
      lock.error_ = errno;  // not logged: the caller says what failed
      return lock;
    }
  }
  // A description already locked (the one handed over) keeps its lock.
  // Another run's look at the lock (look(), a check) holds it shared for
  // an instant: that is waited out, not taken for a run.
  int locked;
  bool heldByARun = false, waited = false;
  for (int tries = 0;; ++tries) {
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0 || errno != EWOULDBLOCK) break;
    heldByARun = !onlyLookedAt(fd, path);
    if (heldByARun || tries == kLookWaits) {
      errno = EWOULDBLOCK;
      break;
    }
    if (!waited) log::debug("files: another run looks at %s; waiting for it", path.c_str());
    waited = true;
    ::usleep(kLookWaitMicroseconds);
  }
  if (locked != 0) {
    lock.error_ = errno;
    if (heldByARun) lock.holder_ = recordedHolder(fd);
    ::close(fd);
    errno = lock.error_;
    return lock;
  }
  lock.fd_ = fd;
  // Who holds it, for a run turned away to name; the lock holds without it.
  const std::string id = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size()))
    logErrno("noting this run in", path, errno);
  return lock;
}

HomeLock::Look HomeLock::look(const std::string& home) {
  Look look;
  // Opened as a run opens it (without making it): a file a run could not
  // open is told now, not when the run starts.
  const int fd = openLockFile(join(home, kFileName), O_RDWR, look.notAFile);
  if (fd < 0) {
    // Never locked (or not a file: notAFile says what).
    if (errno != ENOENT && look.notAFile.empty()) look.cannotOpen = errno;
    return look;
  }
  // A shared lock is refused only while a run holds the exclusive one; had
  // here, it goes again with the descriptor.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    look.inUse = true;
    look.holder = recordedHolder(fd);
  }
  ::close(fd);
  return look;
}

HomeLock::HomeLock(HomeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      holder_(other.holder_),
      error_(other.error_),
      notAFile_(std::move(other.notAFile_)) {}

HomeLock& HomeLock::operator=(HomeLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    holder_ = other.holder_;
    error_ = other.error_;
    notAFile_ = std::move(other.notAFile_);
  }
  return *this;
}

HomeLock::~HomeLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code ec;
  fs::path made = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) made = fs::absolute(path, ec).lexically_normal();
  std::string text = made.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace base::files
