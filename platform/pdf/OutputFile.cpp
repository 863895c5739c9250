#include "platform/pdf/OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Files.h"

namespace pdf {

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  auto file = base::files::createWorkingFile(base::files::parentPath(target_), base::files::lastComponent(target_));
  if (!file) {
    fail("cannot make a working file for", errno);
    return;
  }
  fd_ = file->fd;
  working_ = file->path;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!working_.empty() && !committed_) ::unlink(working_.c_str());
}

void OutputFile::fail(const std::string& what, int err) {
  if (!error_.empty()) return;
  error_ = what + " " + target_ + ": " + std::strerror(err);
  outOfSpace_ = err == ENOSPC || err == EDQUOT;
}

bool OutputFile::write(const void* data, size_t size) {
  if (!ok() || fd_ < 0) return false;
  if (base::files::writeAll(fd_, static_cast<const char*>(data), size)) return true;
  fail("cannot write", errno);
  return false;
}

bool OutputFile::commit() {
  if (committed_) return true;
  if (!ok() || fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  // Flushed to disk before it takes the target's name, here, where the
  // reason of a failure is known: a file system that finds itself full only
  // when the data goes out (a network one, a quota) says so at the flush.
  const bool flushed = ::fsync(fd) == 0;
  const int flushError = errno;
  if (::close(fd) != 0 || !flushed) {
    fail("cannot write", flushed ? errno : flushError);
    return false;
  }
  if (!base::files::moveReplacing(working_, target_)) {
    error_ = "cannot move the new file to " + target_;
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace pdf
