#pragma once
// The file a PDF writer's bytes go to: a working file beside the file it is
// to replace, moved over that file only once every byte is known to be on
// disk.
//
//   pdf::OutputFile out(target);
//   out.write(data, size);             // false from the first failure on
//   if (!out.commit()) log(out.error());
//
// The working file is made by base::files::createWorkingFile (exclusively,
// never through a link, owner-only, with the run's mark). The writing
// library is handed the bytes' way out, never a file name: a library that
// writes a file itself may take a failed flush or close (a full disk) for
// success and leave a short or empty file. Every write and the close are
// checked here, and the file is flushed to disk before it is moved. A
// failure, or an output dropped uncommitted, removes the working file; the
// target stays as it was.
//
// THREADS: one thread at a time.

#include <cstddef>
#include <string>

namespace pdf {

class OutputFile {
 public:
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False once something failed (error() says what; not logged: the
  // writer using the output tells).
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The failure was the file system's lack of room (ENOSPC, EDQUOT), met
  // by a write, the flush or the close.
  bool outOfSpace() const { return outOfSpace_; }

  // Appends the bytes; false (and nothing more is written) once a write
  // failed.
  bool write(const void* data, size_t size);
  // Closes the file, flushes it to disk and moves it over the target.
  bool commit();

 private:
  void fail(const std::string& what, int err);
  std::string target_;
  std::string working_;
  int fd_ = -1;
  bool committed_ = false;
  bool outOfSpace_ = false;
  std::string error_;
};

}  // namespace pdf
