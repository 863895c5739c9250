#include "platform/archive/Unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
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

// Moves every file of `from` over the same place below `to`, creating
// folders and replacing whatever stands in the way.
bool mergeInto(const std::string& from, const std::string& to) {
  for (const std::string& name : base::files::listDirectory(from)) {
    std::string src = base::files::join(from, name);
    std::string dst = base::files::join(to, name);
    struct stat st {};
    bool exists = ::lstat(dst.c_str(), &st) == 0;
    if (base::files::isDirectory(src)) {
      if (exists && !S_ISDIR(st.st_mode)) {
        if (!base::files::removeAll(dst)) return false;
        exists = false;
      }
      if (!exists) {
        if (::rename(src.c_str(), dst.c_str()) != 0) return false;
        continue;
      }
      if (!mergeInto(src, dst)) return false;
    } else {
      if (exists && S_ISDIR(st.st_mode) && !base::files::removeAll(dst)) return false;
      if (::rename(src.c_str(), dst.c_str()) != 0) return false;
    }
  }
  return true;
}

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
  auto staging = base::files::makeTempDirectory(parent, ".unzip-");
  if (!staging) return failure(UnzipStatus::WriteFailed, "cannot create a folder in " + parent);
  ::chmod(staging->c_str(), 0755);

  UnzipResult result;
  auto abort = [&](UnzipStatus status, std::string message) {
    base::files::removeAll(*staging);
    result.status = status;
    result.message = std::move(message);
    return result;
  };

  std::vector<char> buffer(kReadBuffer);
  for (const Entry& e : entries) {
    std::string path = base::files::join(*staging, e.name);
    if (e.folder) {
      if (!base::files::createDirectories(path)) return abort(UnzipStatus::WriteFailed, "cannot create " + e.name);
      ++result.entries;
      continue;
    }
    std::string dir = base::files::parentPath(path);
    if (!base::files::createDirectories(dir)) return abort(UnzipStatus::WriteFailed, "cannot create the folder of " + e.name);
    EntryReader reader(archive.file, e.index);
    if (!reader.file) {
      return abort(UnzipStatus::Corrupt, "cannot read " + e.name + ": " + zip_strerror(archive.file));
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return abort(UnzipStatus::WriteFailed, "cannot write " + e.name + ": " + std::strerror(errno));
    uint64_t written = 0;
    zip_int64_t n;
    bool writeFailed = false;
    int writeErrno = 0;
    while ((n = zip_fread(reader.file, buffer.data(), buffer.size())) > 0) {
      written += static_cast<uint64_t>(n);
      if (written > e.size) {
        ::close(fd);
        return abort(UnzipStatus::TooLarge, "\"" + e.name + "\" holds more than its directory says");
      }
      if (!writeAll(fd, buffer.data(), static_cast<size_t>(n))) {
        writeFailed = true;
        writeErrno = errno;
        break;
      }
    }
    std::string readError = n < 0 ? zip_file_strerror(reader.file) : "";
    int crcRc = writeFailed ? 0 : reader.close();
    int closeRc = ::close(fd);
    if (!writeFailed && closeRc != 0) writeErrno = errno;
    if (writeFailed || closeRc != 0) {
      return abort(UnzipStatus::WriteFailed, "cannot write " + e.name + ": " + std::strerror(writeErrno));
    }
    if (n < 0) return abort(UnzipStatus::Corrupt, "damaged data in \"" + e.name + "\": " + readError);
    if (crcRc != 0) return abort(UnzipStatus::Corrupt, "CRC mismatch in \"" + e.name + "\"");
    if (written != e.size) return abort(UnzipStatus::Corrupt, "\"" + e.name + "\" is cut short");
    result.bytes += written;
    ++result.entries;
  }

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
    bool merged = mergeInto(*staging, destination);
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
