#include "platform/archive/Unzip.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Log.h"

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

// Checks one entry against the guard; empty text when it may be written.
std::string refusal(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, Entry* entry) {
  // Raw bytes, as they stand in the archive: nothing is guessed or converted.
  const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  std::string raw = rawName ? rawName : "";
  if (raw.empty()) return "an entry without a name";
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

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    size -= static_cast<size_t>(w);
  }
  return true;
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

// Moves every entry of the folder `from` over the same name in the folder
// `to` (`toPath` names it), creating folders and replacing whatever stands
// in the way: one rename per entry, and only a clash of kinds (a file where
// a folder goes, or the other way) or a folder to merge into costs more.
bool mergeInto(int from, int to, const std::string& toPath) {
  auto names = base::files::entriesAt(from);
  if (!names) return false;
  for (const auto& [name, folder] : *names) {
    // A file standing in the way is unlinked first: renaming over it would
    // have some file systems (ext4) write the new file's data out at once.
    if (!folder && ::unlinkat(to, name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) return false;
    if (::renameat(from, name.c_str(), to, name.c_str()) == 0) continue;  // nothing there, a file, an empty folder
    const int err = errno;
    if (folder && (err == EEXIST || err == ENOTEMPTY)) {  // a folder with files of its own: merge into it
      int src = ::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int dst = src >= 0 ? ::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
      bool merged = dst >= 0 && mergeInto(src, dst, base::files::join(toPath, name));
      if (src >= 0) ::close(src);
      if (dst >= 0) ::close(dst);
      if (!merged) return false;
      continue;
    }
    if (err != EISDIR && err != ENOTDIR && err != EEXIST && err != ENOTEMPTY) return false;
    // Kinds differ: the unpacked entry takes the place.
    if (!base::files::removeAll(base::files::join(toPath, name))) return false;
    if (::renameat(from, name.c_str(), to, name.c_str()) != 0) return false;
  }
  return true;
}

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
      status = UnzipStatus::WriteFailed;
      return "cannot write " + e.name + ": " + std::strerror(errno);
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
// from `root` without following any link: unpacking over an earlier copy then leaves that file
// as it is, which spares making a file and retiring the old one.
bool alreadyThere(int root, const std::string& name, const std::string& content) {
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
  std::string there;
  if (same) {
    there.resize(content.size());
    size_t got = 0;
    while (got < there.size()) {
      const ssize_t n = ::pread(fd, &there[got], there.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    same = got == there.size() && there == content;
  }
  ::close(fd);
  return same;
}

// True when `name` below `root` is a folder reached without following any
// link (an earlier copy's folder an archive's folder entry finds there).
bool folderThere(int root, const std::string& name) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  const int fd = static_cast<int>(::syscall(SYS_openat2, root, name.c_str(), &how, sizeof how));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Entries up to this size are read into memory first, so that over an
// earlier copy an unchanged file is left in place; larger ones (media) are
// streamed into the staging folder.
constexpr uint64_t kCompared = 1 << 20;

}  // namespace

const char* toString(UnzipStatus status) {
  switch (status) {
    case UnzipStatus::Ok: return "Ok";
    case UnzipStatus::CannotOpen: return "CannotOpen";
    case UnzipStatus::UnsafeEntry: return "UnsafeEntry";
    case UnzipStatus::TooLarge: return "TooLarge";
    case UnzipStatus::Unsupported: return "Unsupported";
    case UnzipStatus::Corrupt: return "Corrupt";
    case UnzipStatus::WriteFailed: return "WriteFailed";
  }
  return "?";
}

UnzipResult unzipFile(const std::string& zipPath, const std::string& destination, const UnzipLimits& limits) {
  if (destination.empty()) return failure(UnzipStatus::WriteFailed, "no destination folder");
  Archive archive(zipPath);
  if (!archive.file) {
    return failure(UnzipStatus::CannotOpen, "not a readable zip archive: " + zipPath + " (" + archive.error + ")");
  }
  zip_int64_t count = zip_get_num_entries(archive.file, 0);
  if (count < 0) return failure(UnzipStatus::Corrupt, "cannot read the directory of " + zipPath);
  if (static_cast<uint64_t>(count) > limits.maxEntries) {
    return failure(UnzipStatus::TooLarge,
                   std::to_string(count) + " entries, more than " + std::to_string(limits.maxEntries));
  }

  // Pass 1: every entry is checked before anything is written.
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.file, i, ZIP_FL_ENC_RAW, &st) != 0) {
      return failure(UnzipStatus::Corrupt, "damaged entry in " + zipPath);
    }
    Entry entry;
    std::string why = refusal(archive.file, i, st, &entry);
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
  // as the parent of another entry) cannot be unpacked.
  {
    std::unordered_set<std::string> files, folders;
    for (const Entry& e : entries) {
      (e.folder ? folders : files).insert(e.name);
      for (std::string folder = folderOf(e.name); !folder.empty(); folder = folderOf(folder)) {
        if (!folders.insert(folder).second) break;
      }
    }
    for (const std::string& name : files) {
      if (folders.count(name)) {
        return failure(UnzipStatus::WriteFailed, "\"" + name + "\" is both a file and a folder in " + zipPath);
      }
    }
  }
  int64_t archiveSize = base::files::fileSize(zipPath);
  if (overRatio(declared, archiveSize > 0 ? static_cast<uint64_t>(archiveSize) : 0, limits)) {
    return failure(UnzipStatus::TooLarge, "the archive inflates " + std::to_string(declared) + " bytes from " +
                                              std::to_string(archiveSize));
  }

  // Pass 2: into a fresh folder beside the destination.
  std::string parent = base::files::parentPath(destination);
  if (parent.empty()) parent = ".";
  if (!base::files::createDirectories(parent)) {
    return failure(UnzipStatus::WriteFailed, "cannot create " + parent);
  }
  auto staging = base::files::makeTempDirectory(parent, base::files::stagingMark("unzip"));
  if (!staging) return failure(UnzipStatus::WriteFailed, "cannot create a folder in " + parent);
  ::chmod(staging->c_str(), 0755);

  UnzipResult result;
  auto abort = [&](UnzipStatus status, std::string message) {
    base::files::removeAll(*staging);
    result.status = status;
    result.message = std::move(message);
    return result;
  };

  // Over an earlier copy, files that are already there as they would be
  // unpacked are left alone; the rest go to the staging folder.
  struct stat destination0 {};
  const bool over = ::lstat(destination.c_str(), &destination0) == 0 && S_ISDIR(destination0.st_mode);
  const int there = over ? ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  // Names are resolved from the staging folder, and each folder is made
  // once: most of the cost of a package of many small files is making them.
  const int root = ::open(staging->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto closeFolders = [&] {
    if (there >= 0) ::close(there);
    if (root >= 0) ::close(root);
  };
  if (root < 0) {
    closeFolders();
    return abort(UnzipStatus::WriteFailed, "cannot open " + *staging + ": " + std::strerror(errno));
  }
  std::unordered_set<std::string> made;     // folders made in the staging folder
  std::unordered_set<std::string> written;  // files written there
  std::vector<char> buffer(kReadBuffer);
  std::string content;
  UnzipStatus status = UnzipStatus::Ok;
  std::string message;
  auto makeFoldersFor = [&](const std::string& folder, const std::string& name) {
    if (makeFolders(root, folder, made)) return true;
    status = UnzipStatus::WriteFailed;
    message = "cannot create the folder of " + name + ": " + std::strerror(errno);
    return false;
  };
  auto create = [&](const Entry& e) {
    int fd = ::openat(root, e.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      status = UnzipStatus::WriteFailed;
      message = "cannot write " + e.name + ": " + std::strerror(errno);
    }
    return fd;
  };
  auto finish = [&](const Entry& e, int fd) {
    if (::close(fd) != 0 && message.empty()) {
      status = UnzipStatus::WriteFailed;
      message = "cannot write " + e.name + ": " + std::strerror(errno);
    }
    return message.empty();
  };
  for (const Entry& e : entries) {
    if (e.folder) {
      if (!(there >= 0 && folderThere(there, e.name)) && !makeFoldersFor(e.name, e.name)) break;
    } else if (e.size <= kCompared) {
      content.clear();
      message = readEntry(archive.file, e, buffer, status, [&](const char* data, size_t n) {
        content.append(data, n);
        return true;
      });
      if (!message.empty()) break;
      if (there >= 0 && alreadyThere(there, e.name, content)) {
        // An earlier entry of the same name no longer counts: this one wins.
        if (written.count(e.name)) ::unlinkat(root, e.name.c_str(), 0);
      } else {
        if (!makeFoldersFor(folderOf(e.name), e.name)) break;
        written.insert(e.name);
        const int fd = create(e);
        if (fd < 0) break;
        if (!writeAll(fd, content.data(), content.size())) {
          status = UnzipStatus::WriteFailed;
          message = "cannot write " + e.name + ": " + std::strerror(errno);
        }
        if (!finish(e, fd)) break;
      }
    } else {
      if (!makeFoldersFor(folderOf(e.name), e.name)) break;
      written.insert(e.name);
      const int fd = create(e);
      if (fd < 0) break;
      message = readEntry(archive.file, e, buffer, status,
                          [fd](const char* data, size_t n) { return writeAll(fd, data, n); });
      if (!finish(e, fd)) break;
    }
    result.bytes += e.size;
    ++result.entries;
  }
  closeFolders();
  if (!message.empty()) return abort(status, message);

  // Into place.
  struct stat st {};
  bool exists = ::lstat(destination.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode)) {
    return abort(UnzipStatus::WriteFailed, "the destination is not a folder: " + destination);
  }
  if (!exists || base::files::listDirectory(destination).empty()) {
    if (::rename(staging->c_str(), destination.c_str()) != 0) {
      return abort(UnzipStatus::WriteFailed, "cannot move the unpacked folder to " + destination + ": " +
                                                 std::strerror(errno));
    }
  } else {
    int from = ::open(staging->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int to = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool merged = from >= 0 && to >= 0 && mergeInto(from, to, destination);
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
    base::files::removeAll(*staging);
    if (!merged) {
      result.status = UnzipStatus::WriteFailed;
      result.message = "cannot move the unpacked files into " + destination;
      return result;
    }
  }
  result.status = UnzipStatus::Ok;
  return result;
}

}  // namespace archive
