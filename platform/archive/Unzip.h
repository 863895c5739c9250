#pragma once
// Unpacking zip archives (libzip, zip64 included) with a containment guard.
//
//   auto r = archive::unzipFile(zip, lessonDir + "/data");
//   if (r.ok()) base::files::removeAll(zip);
//   else base::log::format("unzip failed: %s", r.message.c_str());
//
// Every entry is unpacked, folders are created, existing files of the same
// name are overwritten and every CRC is checked. The result is Ok only when
// every entry was written whole.
//
// The guard: an archive holding an absolute name, a ".." component, an empty
// component, a backslash, a symbolic link, one name as both a file and a
// folder, a name that written below the destination would pass the
// system's limits (a path of PATH_MAX bytes or more, a component over
// NAME_MAX, as the file system there says) (UnsafeEntry), an encrypted entry, more than limits.maxEntries
// entries or more than limits.maxTotalBytes of declared content fails as a
// whole, before anything is written. So does a zip bomb:
// an entry, or the archive as a whole, that inflates to more than
// limits.maxRatio times its compressed size (the archive file's size for the
// whole), once past limits.ratioFreeBytes. While unpacking, an entry that
// inflates past its declared size stops the unpacking, so the declared
// sizes bound what is written.
//
// Nothing is written into the destination until the whole archive has been
// unpacked into a temporary sibling folder (named with
// base::files::stagingMark, so that one a killed process left is swept) and
// made durable. Only what this call wrote is flushed, never the rest of the
// file system: the data of each file it wrote (fdatasync) and the names of
// each folder it made or changed (fsync). A missing or empty destination is
// then replaced by that folder, unpacked as the tree it makes (each of its
// folders flushed), in one rename, and the folder above is flushed. Over an
// earlier copy, a file that already holds the entry's content as a plain
// file of the usual mode, with no other name (one link), reached without
// any link, is left in place (small entries only; media is always
// rewritten); the others are unpacked side by side and then moved into
// their folders of the destination, each by one rename over the old file,
// which keeps files the archive does not hold. There a folder is reached
// without following a link: a link or a file standing where a folder or a
// file goes is replaced, never followed. For these moves the destination
// leaves its name (it stands under a working name of this run, the folder
// above flushed) and gets it back only once every file is in and every
// folder the moves changed is flushed; the folder above is flushed again
// after that rename. So the destination's name holds the old copy or the
// whole new one: a failure before the moves leaves it as it was; a failure
// or a kill part-way through the moves leaves no destination (the copy is
// removed, or swept as a leftover by the next run), and the package reads
// as not unpacked, to be fetched and unpacked again, never as a mix of old
// and new files.
//
// Entry names: a name that is UTF-8 is taken as it stands (marked so or
// not). One that is not (a zip tool of a localized Windows writes names in
// its code page without the UTF-8 mark) is read in `legacyCharset` (as
// unzip's -O does; GB18030 unless told), else in CP437, the zip format's
// own, and written as UTF-8. The guard judges the name so read: a byte of a
// two-byte character that reads as a backslash is no backslash. A name
// that reads in neither refuses the archive (UnsafeEntry).
//
// The archive itself is never deleted here.
//
// Synchronous; any thread (different destinations at the same time). The
// small entries are inflated on a thread of its own, and the files and
// folders written are flushed on up to 16 threads of their own (flushes
// under way together share the disk's cache flushes), all started and
// ended within the call, while the caller's thread writes the next files.

#include <cstdint>
#include <string>

namespace archive {

struct UnzipLimits {
  uint64_t maxEntries = 100000;
  uint64_t maxTotalBytes = 8ull << 30;  // 8 GiB of unpacked content
  // Inflated : compressed. Packaged text compresses about 10 : 1 and media
  // hardly at all; zeros reach 1000 : 1. 0 turns the ratio check off.
  uint64_t maxRatio = 100;
  uint64_t ratioFreeBytes = 1ull << 20;  // smaller entries and archives pass whatever their ratio
};

enum class UnzipStatus {
  Ok,
  Missing,      // no archive at the path (a removal took it)
  CannotOpen,   // not a zip archive, or not readable
  UnsafeEntry,  // a name or kind the guard refuses
  TooLarge,     // over the entry count, size or ratio limits, or an entry
                // inflating past its declared size
  Unsupported,  // encrypted entry or unknown compression method
  Corrupt,      // CRC mismatch, truncated or damaged data
  NoSpace,      // the file system ran out of room
  WriteFailed,  // the file system refused otherwise (permissions, a folder that cannot go)
};

struct UnzipResult {
  UnzipStatus status = UnzipStatus::CannotOpen;
  std::string message;  // for logs: what failed, with the entry name
  uint64_t entries = 0; // entries written (all of them when Ok)
  uint64_t bytes = 0;   // content bytes written
  bool ok() const { return status == UnzipStatus::Ok; }
};

// "Ok", "CannotOpen", ...
const char* toString(UnzipStatus status);

inline constexpr const char* kDefaultLegacyCharset = "GB18030";

UnzipResult unzipFile(const std::string& zipPath, const std::string& destination,
                      const UnzipLimits& limits = {}, const std::string& legacyCharset = kDefaultLegacyCharset);

}  // namespace archive
