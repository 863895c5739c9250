#pragma once
// A small file system of its own for disk-full tests: a tmpfs of a fixed
// size mounted on a fresh temporary folder, unmounted and removed again when
// the object goes. Mounting needs root (CI and the developers' machines run
// as root); elsewhere `mounted()` is false and the test skips with a reason.
//
//   testsupport::SmallFileSystem disk(1 << 20);
//   if (!disk.mounted()) GTEST_SKIP() << disk.why();
//   download into disk.path() + "/lesson" ... fails: no space left
//   disk.resize(16 << 20);   // space freed: the same files stay
//
// fill() takes up all but `leave` bytes with a filler file (the space a
// database or an unpack then runs out of); unfill() gives it back.
// limitFiles(n) lets only n more files or folders be made (each takes an
// inode; the next one fails with "no space"), unlimitFiles() lifts it.
//
// ReadOnlyFolder makes one folder refuse every change, also to root (whom
// file permissions do not stop): the folder is mounted over itself read-only
// until the object goes.
//
//   testsupport::ReadOnlyFolder frozen(dir);
//   if (!frozen.mounted()) GTEST_SKIP() << frozen.why();
//   creating a file in dir ... fails: read-only file system

//
// ImmutableFile sets a file's immutable flag (chattr +i; root only, on a
// file system that has the flag) until the object goes: no process, root
// included, writes it, renames it or removes it, also through a
// descriptor opened before.
//
//   testsupport::ImmutableFile frozen(dbPath);
//   if (!frozen.set()) GTEST_SKIP() << frozen.why();
//
// WithoutRootOverride drops root's power to read or write what file
// permissions refuse (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER)
// from the calling thread and the threads it starts while it lives, so
// root meets a file that is not its own as any user does (a database owned
// by another user, 0644: read, never written; one of 0600: not even read). The capabilities stay permitted, and come back when it goes.

#include <cstdint>
#include <string>

namespace testsupport {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(uint64_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }

  bool resize(uint64_t bytes);
  bool fill(uint64_t leave = 0);
  void unfill();
  bool limitFiles(uint64_t more);
  bool unlimitFiles();

 private:
  bool remount();

  std::string path_;
  uint64_t bytes_ = 0;
  uint64_t inodes_;
  bool mounted_ = false;
  std::string why_;
};

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  bool bound_ = false;
  bool mounted_ = false;
  std::string why_;
};

class ImmutableFile {
 public:
  explicit ImmutableFile(std::string path, bool setNow = true);
  ~ImmutableFile();  // clears the flag
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool set();
  bool clear();
  bool isSet() const { return set_; }
  const std::string& why() const { return why_; }

 private:
  bool change(bool immutable);
  std::string path_;
  bool set_ = false;
  std::string why_;
};

class WithoutRootOverride {
 public:
  WithoutRootOverride();
  ~WithoutRootOverride();
  WithoutRootOverride(const WithoutRootOverride&) = delete;
  WithoutRootOverride& operator=(const WithoutRootOverride&) = delete;

  bool dropped() const { return dropped_; }
  const std::string& why() const { return why_; }

 private:
  bool dropped_ = false;
  std::string why_;
};

}  // namespace testsupport
