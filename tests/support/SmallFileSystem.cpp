/*
 * Sets up scratch file systems and drops file-permission overrides for disk-error tests.
 * SmallFileSystem mounts a tmpfs on a fresh /tmp folder and keeps its byte and inode limits in
 * bytes_ and inodes_. Each change updates one of these and remounts with both, so the other limit
 * is kept. ReadOnlyFolder bind-mounts a folder over itself and then remounts it read-only.
 * ImmutableFile switches FS_IMMUTABLE_FL through ioctl, and WithoutRootOverride clears three
 * capabilities from the effective set with raw capget/capset, restoring them from the permitted
 * set when it ends. Each object stores a reason in why_ when a step fails.
 */
#include "tests/support/SmallFileSystem.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* kFiller = "/.filler";
// Files and folders the file system takes when not limited (a limit cannot
// be set later on one mounted without any).
constexpr uint64_t kManyInodes = 1 << 20;

// Builds the tmpfs mount options; for example, options(16 << 20, 1 << 20) gives
// "size=16777216,nr_inodes=1048576,mode=0755".
std::string options(uint64_t bytes, uint64_t inodes) {
  return "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
}

}  // namespace

SmallFileSystem::SmallFileSystem(uint64_t bytes) : bytes_(bytes), inodes_(kManyInodes) {
  char dir[] = "/tmp/orvane-small-fs-XXXXXX";
  if (!mkdtemp(dir)) {
    why_ = std::string("cannot make a folder: ") + std::strerror(errno);
    return;
  }
  // path_ is set before mounting, so the destructor removes the empty folder even when the mount
  // fails.
  path_ = dir;
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options(bytes_, inodes_).c_str()) != 0) {
    why_ = std::string("cannot mount a small file system here (needs root): ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);  // whatever the test left in it goes with it
  // This runs after the lazy unmount, so it removes the folder itself and not something inside the
  // file system.
  if (!path_.empty()) ::rmdir(path_.c_str());
}

bool SmallFileSystem::remount() {
  // Remounts with both stored limits, so resize keeps the inode limit and limitFiles keeps the
  // size.
  return mounted_ && ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                             options(bytes_, inodes_).c_str()) == 0;
}

bool SmallFileSystem::resize(uint64_t bytes) {
  bytes_ = bytes;
  return remount();
}

bool SmallFileSystem::limitFiles(uint64_t more) {
  struct statvfs st {};
  if (!mounted_ || ::statvfs(path_.c_str(), &st) != 0) return false;
  // Inodes in use is total minus free. For example, with 5 in use and more = 2, nr_inodes becomes
  // 7 and the third new file or folder fails.
  const uint64_t used = st.f_files - st.f_ffree;
  inodes_ = used + more;
  return remount();
}

bool SmallFileSystem::unlimitFiles() {
  inodes_ = kManyInodes;
  return remount();
}

bool SmallFileSystem::fill(uint64_t leave) {
  if (!mounted_) return false;
  struct statvfs st {};
  if (::statvfs(path_.c_str(), &st) != 0) return false;
  // The bytes a non-privileged writer may still use, counted in fragment-size units.
  uint64_t free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  // Already at or below `leave` counts as filled, and no filler file is written.
  if (free <= leave) return true;
  // O_APPEND lets a second fill add to the same filler, so one unfill gives back everything.
  int fd = ::open((path_ + kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> block(64 * 1024, 'f');
  // For example, with 1,000,000 bytes free and leave = 100,000, thirteen full 64 KiB writes
  // (851,968 bytes) are followed by one of 48,032.
  uint64_t left = free - leave;
  bool ok = true;
  while (left > 0) {
    ssize_t w = ::write(fd, block.data(), left < block.size() ? left : block.size());
    if (w <= 0) {
      ok = errno == ENOSPC;  // page rounding may leave less than asked: full is full
      break;
    }
    left -= static_cast<uint64_t>(w);
  }
  ::close(fd);
  return ok;
}

void SmallFileSystem::unfill() {
  // Removing the single filler file frees every byte any fill took.
  if (mounted_) ::unlink((path_ + kFiller).c_str());
}

ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
  // A bind mount takes the read-only flag only when mounted again.
  if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_ = std::string("cannot mount a folder over itself here (needs root): ") + std::strerror(errno);
    return;
  }
  // bound_ is set as soon as the bind exists, so the destructor unmounts it even when the
  // read-only remount below fails.
  bound_ = true;
  if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    why_ = std::string("cannot make the folder read-only: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (bound_) ::umount2(path_.c_str(), MNT_DETACH);
}

ImmutableFile::ImmutableFile(std::string path, bool setNow) : path_(std::move(path)) {
  if (setNow) set();
}

ImmutableFile::~ImmutableFile() {
  // Clears only a flag this object set successfully, so a failed set() leaves the file as it was.
  if (set_) clear();
}

bool ImmutableFile::set() { return change(true); }
bool ImmutableFile::clear() { return change(false); }

bool ImmutableFile::change(bool immutable) {
  // A read-only descriptor is enough for the flag ioctls, and O_NONBLOCK keeps the open from
  // blocking on special files.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why_ = "cannot open " + path_ + ": " + std::strerror(errno);
    return false;
  }
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Reads the current flags first so that only the immutable bit changes and the others stay as
    // they were.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!ok) why_ = std::string("cannot change the immutable flag here (needs root and a file system that has it): ") +
                  std::strerror(errno);
  ::close(fd);
  // set_ follows only a successful change, so isSet() and the destructor match the file's real
  // state.
  if (ok) set_ = immutable;
  return ok;
}

namespace {

// The three capabilities that let root bypass file read, write, search and ownership checks.
constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

bool capabilities(__user_cap_data_struct (&data)[2], bool write) {
  // Version 3 uses two 32-bit data words; pid 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(write ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

WithoutRootOverride::WithoutRootOverride() {
  __user_cap_data_struct data[2] = {};
  if (!capabilities(data, false)) {
    why_ = std::string("cannot read the capabilities: ") + std::strerror(errno);
    return;
  }
  bool held = false;
  for (unsigned cap : kOverrides) {
    // cap / 32 picks the data word and cap % 32 the bit in it; each bit is cleared only from the
    // effective set.
    held = held || (data[cap / 32].effective & (1u << (cap % 32)));
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  // When none of the three were effective there is nothing to drop, so dropped_ stays false and
  // the destructor restores nothing.
  if (!held) {
    why_ = "this process does not override file permissions (not root)";
    return;
  }
  if (!capabilities(data, true)) {
    why_ = std::string("cannot drop the capabilities: ") + std::strerror(errno);
    return;
  }
  dropped_ = true;
}

WithoutRootOverride::~WithoutRootOverride() {
  if (!dropped_) return;
  __user_cap_data_struct data[2] = {};
  if (!capabilities(data, false)) return;
  // Brings back only those bits that are still in the permitted set.
  for (unsigned cap : kOverrides) data[cap / 32].effective |= data[cap / 32].permitted & (1u << (cap % 32));
  capabilities(data, true);
}

}  // namespace testsupport
