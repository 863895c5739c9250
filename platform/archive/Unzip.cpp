#include "platform/archive/Unzip.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace archive {

namespace {

constexpr size_t kReadBuffer = 512 * 1024;
constexpr unsigned kHostUnix = 3;

struct Entry {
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
  unzFile file = nullptr;
  explicit Archive(const std::string& path) : file(unzOpen64(path.c_str())) {}
  ~Archive() {
    if (file) unzClose(file);
  }
};

bool readInfo(unzFile file, unz_file_info64* info, std::string* name) {
  if (unzGetCurrentFileInfo64(file, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::vector<char> buffer(info->size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(file, info, buffer.data(), static_cast<uLong>(buffer.size()), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return false;
  }
  name->assign(buffer.data(), info->size_filename);
  return true;
}

// Checks one entry against the guard; empty text when it may be written.
std::string refusal(const unz_file_info64& info, const std::string& raw, Entry* entry) {
  if (raw.empty()) return "an entry without a name";
  if (raw.find('\0') != std::string::npos) return "a NUL byte in an entry name";
  if (raw.find('\\') != std::string::npos) return "a backslash in \"" + raw + "\"";
  if (raw.front() == '/') return "an absolute name \"" + raw + "\"";
  unsigned host = static_cast<unsigned>(info.version >> 8);
  unsigned mode = host == kHostUnix ? static_cast<unsigned>(info.external_fa >> 16) : 0;
  unsigned type = mode & S_IFMT;
  if (type == S_IFLNK) return "a symbolic link \"" + raw + "\"";
  if (type != 0 && type != S_IFREG && type != S_IFDIR) return "a special file \"" + raw + "\"";
  bool folder = raw.back() == '/' || type == S_IFDIR || (host != kHostUnix && (info.external_fa & 0x10));
  std::string name = raw;
  if (name.back() == '/') name.pop_back();
  if (!base::files::isSafeRelativePath(name)) return "an unsafe name \"" + raw + "\"";
  if (info.flag & 1) return "";  // encrypted: reported by the caller as unsupported
  entry->name = name;
  entry->folder = folder;
  entry->size = info.uncompressed_size;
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
  if (!archive.file) return failure(UnzipStatus::CannotOpen, "not a readable zip archive: " + zipPath);

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.file, &global) != UNZ_OK) {
    return failure(UnzipStatus::Corrupt, "cannot read the directory of " + zipPath);
  }
  if (global.number_entry > limits.maxEntries) {
    return failure(UnzipStatus::TooLarge, std::to_string(global.number_entry) + " entries, more than " +
                                              std::to_string(limits.maxEntries));
  }

  // Pass 1: every entry is checked before anything is written.
  std::vector<Entry> entries;
  uint64_t declared = 0;
  int rc = unzGoToFirstFile(archive.file);
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    std::string raw;
    if (!readInfo(archive.file, &info, &raw)) return failure(UnzipStatus::Corrupt, "damaged entry in " + zipPath);
    Entry entry;
    std::string why = refusal(info, raw, &entry);
    if (!why.empty()) return failure(UnzipStatus::UnsafeEntry, "refused: " + why);
    if (info.flag & 1) return failure(UnzipStatus::Unsupported, "encrypted entry \"" + raw + "\"");
    if (!entry.folder && info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
      return failure(UnzipStatus::Unsupported, "compression method " + std::to_string(info.compression_method) +
                                                   " of \"" + raw + "\"");
    }
    declared += entry.size;
    if (declared > limits.maxTotalBytes || entries.size() + 1 > limits.maxEntries) {
      return failure(UnzipStatus::TooLarge, "more than " + std::to_string(limits.maxTotalBytes) +
                                                " bytes or " + std::to_string(limits.maxEntries) + " entries");
    }
    entries.push_back(std::move(entry));
    rc = unzGoToNextFile(archive.file);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) return failure(UnzipStatus::Corrupt, "damaged directory in " + zipPath);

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
  uint64_t total = 0;
  rc = unzGoToFirstFile(archive.file);
  for (size_t i = 0; i < entries.size() && rc == UNZ_OK; ++i, rc = unzGoToNextFile(archive.file)) {
    const Entry& e = entries[i];
    std::string path = base::files::join(*staging, e.name);
    if (e.folder) {
      if (!base::files::createDirectories(path)) return abort(UnzipStatus::WriteFailed, "cannot create " + e.name);
      ++result.entries;
      continue;
    }
    std::string dir = base::files::parentPath(path);
    if (!base::files::createDirectories(dir)) return abort(UnzipStatus::WriteFailed, "cannot create the folder of " + e.name);
    if (unzOpenCurrentFile(archive.file) != UNZ_OK) return abort(UnzipStatus::Corrupt, "cannot read " + e.name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      unzCloseCurrentFile(archive.file);
      return abort(UnzipStatus::WriteFailed, "cannot write " + e.name + ": " + std::strerror(errno));
    }
    uint64_t written = 0;
    int n;
    bool writeFailed = false;
    while ((n = unzReadCurrentFile(archive.file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
      written += static_cast<uint64_t>(n);
      total += static_cast<uint64_t>(n);
      if (total > limits.maxTotalBytes || written > e.size) {
        ::close(fd);
        unzCloseCurrentFile(archive.file);
        return abort(UnzipStatus::TooLarge, "\"" + e.name + "\" holds more than its directory says");
      }
      if (!writeAll(fd, buffer.data(), static_cast<size_t>(n))) {
        writeFailed = true;
        break;
      }
    }
    int closeRc = ::close(fd);
    int crcRc = unzCloseCurrentFile(archive.file);
    if (writeFailed || closeRc != 0) return abort(UnzipStatus::WriteFailed, "cannot write " + e.name + ": " + std::strerror(errno));
    if (n < 0) return abort(UnzipStatus::Corrupt, "damaged data in \"" + e.name + "\"");
    if (crcRc == UNZ_CRCERROR) return abort(UnzipStatus::Corrupt, "CRC mismatch in \"" + e.name + "\"");
    if (crcRc != UNZ_OK || written != e.size) return abort(UnzipStatus::Corrupt, "\"" + e.name + "\" is cut short");
    result.bytes += written;
    ++result.entries;
  }
  if (result.entries != entries.size()) return abort(UnzipStatus::Corrupt, "damaged directory in " + zipPath);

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
