#include "platform/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/Log.h"

namespace fs = std::filesystem;

namespace base::files {

namespace {

void logFailure(const char* what, const std::string& path, const std::error_code& ec) {
  log::format("files: %s %s failed: %s", what, path.c_str(), ec.message().c_str());
}

void logErrno(const char* what, const std::string& path, int err) {
  log::format("files: %s %s failed: %s", what, path.c_str(), std::strerror(err));
}

// True when something (a file, folder or link, even a dangling one) is at the path.
bool occupied(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Writes everything, retrying short writes and interrupted calls.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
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

bool writeFileAtomically(const std::string& path, const std::string& data, unsigned mode) {
  std::string name = lastComponent(path);
  if (path.empty() || name.empty() || name == "/") {
    log::format("files: writeFileAtomically %s failed: no file name", path.c_str());
    return false;
  }
  std::string dir = parentPath(path);
  // The temporary sibling keeps a recognisable, bounded name.
  std::string tmpl = join(dir, "." + name.substr(0, 100) + ".XXXXXX");
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    logErrno("writeFileAtomically", path, errno);
    return false;
  }
  std::string tmp(buf.data());
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    logErrno("writeFileAtomically", path, err);
    return false;
  };
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) return fail(errno);
  if (!writeAll(fd, data.data(), data.size())) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    logErrno("writeFileAtomically", path, err);
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    logErrno("writeFileAtomically", path, err);
    return false;
  }
  syncDirectory(dir);
  return true;
}

bool moveReplacing(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || !occupied(from)) {
    log::format("files: moveReplacing %s -> %s failed: nothing to move", from.c_str(), to.c_str());
    return false;
  }
  std::error_code ec;
  if (occupied(to) && fs::equivalent(from, to, ec)) return true;
  // Replacing a folder that holds the source, or moving a folder into itself,
  // would destroy the data being moved.
  if (isWithin(to, from) || isWithin(from, to)) {
    log::format("files: moveReplacing %s -> %s failed: one path lies inside the other", from.c_str(),
                to.c_str());
    return false;
  }

  // An existing destination is first moved aside, so it comes back when the
  // move fails and is only deleted once the new one is in place.
  std::string aside;
  if (occupied(to)) {
    std::string dir = parentPath(to);
    auto holder = makeTempDirectory(dir.empty() ? "." : dir, ".replaced-");
    if (!holder) return false;
    aside = join(*holder, "old");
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
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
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
  std::string probe = join(path, ".write-test-XXXXXX");
  std::vector<char> buf(probe.begin(), probe.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(buf.data());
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

}  // namespace base::files
