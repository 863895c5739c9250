#include "tests/support/SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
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
  path_ = dir;
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options(bytes_, inodes_).c_str()) != 0) {
    why_ = std::string("cannot mount a small file system here (needs root): ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);  // whatever the test left in it goes with it
  if (!path_.empty()) ::rmdir(path_.c_str());
}

bool SmallFileSystem::remount() {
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
  uint64_t free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  if (free <= leave) return true;
  int fd = ::open((path_ + kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> block(64 * 1024, 'f');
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
  if (mounted_) ::unlink((path_ + kFiller).c_str());
}

ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
  // A bind mount takes the read-only flag only when mounted again.
  if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_ = std::string("cannot mount a folder over itself here (needs root): ") + std::strerror(errno);
    return;
  }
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

}  // namespace testsupport
