// Unpacking: real archives made with Info-ZIP zip and Python's zipfile
// unpack to exactly what `unzip -d` makes of them; hostile archives write
// nothing, inside the destination or outside it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "platform/archive/Unzip.h"
#include "platform/base/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

namespace fs = std::filesystem;
using archive::UnzipLimits;
using archive::UnzipStatus;

// Relative path -> "dir", "link" or the file's content.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[rel] = "link";
    } else if (it->is_directory()) {
      out[rel] = "dir";
    } else {
      out[rel] = base::files::readFile(it->path().string()).value_or("<unreadable>");
    }
  }
  return out;
}

int shell(const std::string& command) { return std::system(command.c_str()); }

constexpr const char* kTraceChildVariable = "ORVANE_UNZIP_TRACE_CHILD";
constexpr const char* kFlushChildVariable = "ORVANE_UNZIP_FLUSH_CHILD";

// What a child run of this program unpacks: the archive, into a new lesson
// folder and over an earlier copy. Handed over in an environment variable.
std::string childPaths(const char* variable, const std::string& zip, const std::string& fresh,
                       const std::string& over) {
  return std::string(variable) + "=" + zip + "|" + fresh + "|" + over;
}
struct ChildPaths {
  std::string zip;
  std::vector<std::string> lessons;
};
std::optional<ChildPaths> childPathsOf(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value) return std::nullopt;
  const std::string all = value;
  const size_t first = all.find('|'), second = all.rfind('|');
  return ChildPaths{all.substr(0, first), {all.substr(first + 1, second - first - 1), all.substr(second + 1)}};
}

// One traced system call on a path: its name, the path it acts on (a
// descriptor's path as strace -y shows it), for a rename the new path, and
// the lines of the trace where it began and where it returned.
struct Call {
  std::string name, from, to;
  size_t began = 0, ended = 0;
};

// The calls of a trace written by strace -f -y, in order of their start:
// "PID  name(args) = result", or "PID name(args <unfinished ...>" when
// another thread's call came between, ended by "PID <... name resumed>
// ...".
std::vector<Call> tracedCalls(const std::string& trace) {
  std::vector<Call> calls;
  std::map<std::string, size_t> unfinished;  // by PID: the call that has not returned
  std::istringstream lines(trace);
  size_t number = 0;
  for (std::string line; std::getline(lines, line); ++number) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string pid = line.substr(0, space);
    if (line.find("<... ", space) != std::string::npos && line.find(" resumed>", space) != std::string::npos) {
      if (auto it = unfinished.find(pid); it != unfinished.end()) {
        calls[it->second].ended = number;
        unfinished.erase(it);
      }
      continue;
    }
    bool returned = true;
    if (const size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
      line.resize(cut);
      returned = false;
    }
    // The PID is padded with spaces to a width of its own.
    const size_t open = line.find('(');
    if (open == std::string::npos || space > open) continue;
    const size_t name = line.find_first_not_of(' ', space);
    Call call;
    call.name = line.substr(name, open - name);
    // Arguments: quoted names and descriptors "N</path>"; a quoted name
    // after a descriptor is relative to it, a descriptor alone stands for
    // its own path.
    std::vector<std::string> paths;
    std::string folder;
    for (size_t at = open + 1; at < line.size() && line[at] != ')';) {
      if (line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        std::string name = line.substr(at + 1, end - at - 1);
        paths.push_back(name.front() == '/' || folder.empty() ? name : folder + "/" + name);
        folder.clear();
        at = end + 1;
      } else if (line[at] == '<') {
        const size_t end = line.find('>', at);
        folder = line.substr(at + 1, end - at - 1);
        at = end + 1;
      } else {
        ++at;
      }
    }
    if (!folder.empty()) paths.push_back(folder);
    if (!paths.empty()) call.from = paths[0];
    if (paths.size() > 1) call.to = paths[1];
    call.began = call.ended = number;
    if (!returned) unfinished[pid] = calls.size();
    calls.push_back(call);
  }
  return calls;
}

class UnzipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    archives_ = new testsupport::TempDir();
    outside_ = new testsupport::TempDir();
    std::string script = testsupport::sourceDir() + "/tests/platform/archive/make_archives.py";
    made_ = shell("python3 '" + script + "' '" + archives_->path() + "' '" + outside_->path() + "'") == 0;
  }
  static void TearDownTestSuite() {
    delete archives_;
    delete outside_;
  }
  void SetUp() override { ASSERT_TRUE(made_) << "make_archives.py failed"; }

  static std::string zip(const std::string& name) { return archives_->path() + "/" + name; }

  static testsupport::TempDir* archives_;
  static testsupport::TempDir* outside_;
  static bool made_;
  testsupport::TempDir work_;
};

testsupport::TempDir* UnzipTest::archives_ = nullptr;
testsupport::TempDir* UnzipTest::outside_ = nullptr;
bool UnzipTest::made_ = false;

TEST_F(UnzipTest, UnpacksLikeInfoZipUnzip) {
  auto tree = snapshot(archives_->path() + "/tree");
  ASSERT_GT(tree.size(), 10u);
  ASSERT_EQ(tree.at("课程/第一章 概述.txt"), "第一章\n");
  for (const char* name : {"infozip-deflated.zip", "infozip-stored.zip", "python-deflated.zip", "python-stored.zip",
                           "python-zip64.zip", "infozip-zip64.zip"}) {
    SCOPED_TRACE(name);
    std::string reference = work_.path() + "/" + name + ".unzip";
    ASSERT_EQ(shell("unzip -q -o '" + zip(name) + "' -d '" + reference + "'"), 0);
    std::string ours = work_.path() + "/" + name + ".ours/data";
    auto r = archive::unzipFile(zip(name), ours);
    ASSERT_TRUE(r.ok()) << r.message;
    auto got = snapshot(ours);
    EXPECT_TRUE(got == snapshot(reference));
    EXPECT_TRUE(got == tree);
    EXPECT_EQ(r.entries, tree.size());
    EXPECT_EQ(r.bytes, 150000u + fs::file_size(archives_->path() + "/tree/imsmanifest.xml") +
                           fs::file_size(archives_->path() + "/tree/data/course.xml") + 5u + 10u);
    // Readable by others, like any unpacked file; nothing left beside it.
    EXPECT_EQ(base::files::permissions(ours) & 0755, 0755);
    EXPECT_EQ(base::files::listDirectory(base::files::parentPath(ours)), std::vector<std::string>{"data"});
  }
}

TEST_F(UnzipTest, OverwritesAndKeepsFilesTheArchiveDoesNotHold) {
  std::string dest = work_.path() + "/data";
  ASSERT_TRUE(base::files::createDirectories(dest + "/data/slides"));
  ASSERT_TRUE(base::files::writeFileAtomically(dest + "/imsmanifest.xml", "old"));
  ASSERT_TRUE(base::files::writeFileAtomically(dest + "/data/slides/9.jpg", "kept"));
  ASSERT_TRUE(base::files::createDirectories(dest + "/empty.txt"));  // a folder where a file comes
  auto r = archive::unzipFile(zip("infozip-deflated.zip"), dest);
  ASSERT_TRUE(r.ok()) << r.message;
  auto got = snapshot(dest);
  auto expected = snapshot(archives_->path() + "/tree");
  expected["data/slides/9.jpg"] = "kept";
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(base::files::listDirectory(work_.path()), std::vector<std::string>{"data"});

  // An empty destination folder (made before the download) is simply filled.
  std::string empty = work_.path() + "/fresh";
  ASSERT_TRUE(base::files::createDirectories(empty));
  ASSERT_TRUE(archive::unzipFile(zip("python-deflated.zip"), empty).ok());
  EXPECT_TRUE(snapshot(empty) == snapshot(archives_->path() + "/tree"));
}

TEST_F(UnzipTest, OverAnEarlierCopyOnlyWhatDiffersIsReplaced) {
  std::string dest = work_.path() + "/data";
  ASSERT_TRUE(archive::unzipFile(zip("infozip-deflated.zip"), dest).ok());
  struct stat before {};
  ASSERT_EQ(::stat((dest + "/imsmanifest.xml").c_str(), &before), 0);
  // What a user or an earlier, different package may have left: the same
  // content with another mode, changed content, and links leading to what
  // the archive holds, outside (a file, a folder) and inside (a folder).
  std::string outside = work_.path() + "/outside";
  ASSERT_TRUE(base::files::createDirectories(outside + "/deep/er/still"));
  ASSERT_TRUE(base::files::writeFileAtomically(outside + "/empty.txt", ""));
  ASSERT_TRUE(base::files::writeFileAtomically(outside + "/deep/er/still/note.txt", "deep\n"));
  ASSERT_EQ(::chmod((dest + "/data/course.xml").c_str(), 0600), 0);
  std::string slide = *base::files::readFile(dest + "/data/slides/1.jpg");
  slide[1000] ^= 1;
  ASSERT_TRUE(base::files::writeFileAtomically(dest + "/data/slides/1.jpg", slide));
  ASSERT_TRUE(base::files::removeAll(dest + "/empty.txt"));
  fs::create_symlink(outside + "/empty.txt", dest + "/empty.txt");
  ASSERT_TRUE(base::files::removeAll(dest + "/data/deep"));
  fs::create_directory_symlink(outside + "/deep", dest + "/data/deep");
  fs::rename(dest + "/课程", dest + "/moved");
  fs::create_directory_symlink("moved", dest + "/课程");
  auto outsideBefore = snapshot(outside);

  auto r = archive::unzipFile(zip("infozip-deflated.zip"), dest);
  ASSERT_TRUE(r.ok()) << r.message;
  auto expected = snapshot(archives_->path() + "/tree");  // plain files and folders again
  expected["moved"] = "dir";                              // kept: the archive does not hold it
  expected["moved/第一章 概述.txt"] = "第一章\n";
  EXPECT_TRUE(snapshot(dest) == expected);
  EXPECT_EQ(base::files::permissions(dest + "/data/course.xml"), base::files::permissions(dest + "/imsmanifest.xml"));
  EXPECT_TRUE(snapshot(outside) == outsideBefore);
  // An unchanged file is the same file as before.
  struct stat after {};
  ASSERT_EQ(::stat((dest + "/imsmanifest.xml").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Of two entries of one name the later one counts, whatever the copy holds.
  std::string twice = work_.path() + "/twice";
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(archive::unzipFile(zip("twice.zip"), twice).ok());
    EXPECT_EQ(base::files::readFile(twice + "/same.txt"), "second\n");
  }
}

TEST_F(UnzipTest, OverAnEarlierCopyAFileWithAnotherNameElsewhereIsReplaced) {
  // The lesson's manifest is also a hard link elsewhere, with the same
  // content the archive holds: left in place, a later write through the
  // other name would change the lesson.
  std::string dest = work_.path() + "/data";
  ASSERT_TRUE(archive::unzipFile(zip("infozip-deflated.zip"), dest).ok());
  const std::string manifest = dest + "/imsmanifest.xml";
  const std::string elsewhere = work_.path() + "/elsewhere.xml";
  ASSERT_EQ(::link(manifest.c_str(), elsewhere.c_str()), 0);
  const auto content = base::files::readFile(manifest);

  ASSERT_TRUE(archive::unzipFile(zip("infozip-deflated.zip"), dest).ok());
  struct stat st {};
  ASSERT_EQ(::stat(manifest.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u) << "the lesson's file is still shared";
  // Written in place through the other name.
  {
    std::FILE* f = std::fopen(elsewhere.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("CHANGED", f);
    std::fclose(f);
  }
  EXPECT_TRUE(base::files::readFile(manifest) == content) << "a write elsewhere changed the lesson";
}

TEST_F(UnzipTest, SmallAndLargeEntriesInTurnUnpackWhole) {
  // Small entries are inflated ahead of their writing, entries over 1 MiB
  // are streamed in between: the files come out whole, into a new folder
  // and over a copy of which a small and a large file were changed.
  std::string reference = work_.path() + "/reference";
  ASSERT_EQ(shell("unzip -q -o '" + zip("mixed.zip") + "' -d '" + reference + "'"), 0);
  const auto expected = snapshot(reference);
  ASSERT_EQ(expected.size(), 8u);
  std::string dest = work_.path() + "/data";
  auto r = archive::unzipFile(zip("mixed.zip"), dest);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(snapshot(dest) == expected);
  for (const char* name : {"/a.txt", "/media/2.mp4"}) {
    std::string changed = *base::files::readFile(dest + name);
    changed[10] ^= 1;
    ASSERT_TRUE(base::files::writeFileAtomically(dest + name, changed));
  }
  r = archive::unzipFile(zip("mixed.zip"), dest);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(snapshot(dest) == expected);
}

TEST_F(UnzipTest, RefusedArchivesWriteNothingAnywhere) {
  struct Case {
    const char* zip;
    UnzipStatus status;
    UnzipLimits limits;
  };
  UnzipLimits small;
  small.maxTotalBytes = 16 << 20;
  small.maxEntries = 100;
  std::vector<Case> cases = {
      {"dotdot.zip", UnzipStatus::UnsafeEntry, {}},
      {"nested-dotdot.zip", UnzipStatus::UnsafeEntry, {}},
      {"absolute.zip", UnzipStatus::UnsafeEntry, {}},
      {"backslash.zip", UnzipStatus::UnsafeEntry, {}},
      {"symlink.zip", UnzipStatus::UnsafeEntry, {}},
      {"clash.zip", UnzipStatus::UnsafeEntry, {}},  // "before.txt" a file and a folder
      {"bomb.zip", UnzipStatus::TooLarge, small},
      {"ratio-bomb.zip", UnzipStatus::TooLarge, {}},   // 1 GiB from 1 MB: one entry past the ratio
      {"spread-bomb.zip", UnzipStatus::TooLarge, {}},  // 200 small entries, the whole past the ratio
      {"many.zip", UnzipStatus::TooLarge, small},
      {"liar.zip", UnzipStatus::TooLarge, {}},  // stopped where it passes its declared size
      {"badcrc.zip", UnzipStatus::Corrupt, {}},
      {"mixed-badcrc.zip", UnzipStatus::Corrupt, {}},  // the last entry, after large ones
      {"encrypted.zip", UnzipStatus::Unsupported, {}},
      {"notzip.zip", UnzipStatus::CannotOpen, {}},
      {"long-path.zip", UnzipStatus::UnsafeEntry, {}},  // its path passes PATH_MAX: never writable whole
      {"no-such.zip", UnzipStatus::Missing, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zip);
    std::string root = work_.path() + "/" + c.zip;
    std::string dest = root + "/lesson/data";
    ASSERT_TRUE(base::files::createDirectories(dest));
    ASSERT_TRUE(base::files::writeFileAtomically(dest + "/before.txt", "untouched"));
    auto r = archive::unzipFile(zip(c.zip), dest, c.limits);
    EXPECT_EQ(r.status, c.status) << archive::toString(r.status) << ": " << r.message;
    EXPECT_FALSE(r.message.empty());
    // The destination as it was, nothing beside it, nothing at the places
    // the entries aimed at.
    EXPECT_EQ(snapshot(root), (std::map<std::string, std::string>{
                                  {"lesson", "dir"}, {"lesson/data", "dir"}, {"lesson/data/before.txt", "untouched"}}));
    EXPECT_TRUE(snapshot(outside_->path()).empty());
  }
  // The archives are still there: deleting them is the caller's decision.
  EXPECT_TRUE(base::files::exists(zip("bomb.zip")));
}

// A name is refused only where the path it makes passes what the system
// takes: a path of PATH_MAX - 1 bytes below the destination unpacks and
// reads back through it, one byte more refuses the package before anything
// is written (as the package's own fault, never a write failure).
TEST_F(UnzipTest, ANameIsRefusedExactlyWhereItsPathPassesTheSystemsLimit) {
  for (const size_t over : {0, 1}) {
    SCOPED_TRACE(over ? "one byte over" : "the longest path there is");
    const std::string dest = work_.path() + "/limit" + std::to_string(over) + "/lesson/data";
    // Components of about 200 bytes, the path PATH_MAX - 1 bytes long (and
    // one more).
    const size_t length = PATH_MAX - 1 + over - dest.size() - 1;
    std::string name(200, 'n');
    while (name.size() + 1 + 200 <= length) name += "/" + std::string(200, 'n');
    const size_t rest = length - name.size();
    name += rest >= 2 ? "/" + std::string(rest - 1, 'n') : std::string(rest, 'n');
    ASSERT_EQ(dest.size() + 1 + name.size(), PATH_MAX - 1 + over);
    const std::string zipPath = work_.path() + "/limit" + std::to_string(over) + ".zip";
    ASSERT_EQ(shell("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zipPath + "', 'w'); z.writestr('" + name +
                    "', 'deep'); z.close()\""),
              0);
    auto r = archive::unzipFile(zipPath, dest);
    if (over) {
      EXPECT_EQ(r.status, UnzipStatus::UnsafeEntry) << archive::toString(r.status) << ": " << r.message;
      EXPECT_FALSE(fs::exists(work_.path() + "/limit1/lesson")) << "written before it was refused";
    } else {
      ASSERT_TRUE(r.ok()) << r.message;
      EXPECT_EQ(base::files::readFile(dest + "/" + name), std::optional<std::string>("deep"));
    }
  }
}

TEST_F(UnzipTest, AFullDiskFailsTheUnpackAsNoSpaceAndLeavesTheDestinationAsItWas) {
  testsupport::SmallFileSystem disk(256 << 10);  // the tree is about 160 KB
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  std::string dest = disk.path() + "/lesson/data";
  ASSERT_TRUE(base::files::createDirectories(dest));
  ASSERT_TRUE(base::files::writeFileAtomically(dest + "/before.txt", "untouched"));
  ASSERT_TRUE(disk.fill(100 << 10));
  auto r = archive::unzipFile(zip("infozip-deflated.zip"), dest);
  EXPECT_EQ(r.status, UnzipStatus::NoSpace) << archive::toString(r.status) << ": " << r.message;
  EXPECT_EQ(snapshot(disk.path() + "/lesson"),
            (std::map<std::string, std::string>{{"data", "dir"}, {"data/before.txt", "untouched"}}));
  // With the space back, the same archive unpacks.
  disk.unfill();
  EXPECT_TRUE(archive::unzipFile(zip("infozip-deflated.zip"), dest).ok());
}

TEST_F(UnzipTest, WhereverTheDiskFillsOverAnEarlierCopyItHoldsTheOldOrTheNewPackageOrNoneNeverAMix) {
  // The newer package moves a new file in, then needs two folders the
  // earlier copy lacks: the disk runs out of files at each step in turn. The
  // destination then holds the whole earlier copy, or the whole newer one,
  // or nothing (the package reads as not unpacked, and is fetched again),
  // with nothing left beside it.
  testsupport::SmallFileSystem disk(4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string lesson = disk.path() + "/lesson", dest = lesson + "/data";
  const std::map<std::string, std::string> version1{{"a.txt", "version 1\n"}, {"b.txt", "kept\n"}};
  const std::map<std::string, std::string> version2{
      {"a.txt", "version 2\n"}, {"b.txt", "kept\n"}, {"new.txt", "version 2\n"},  {"sub", "dir"},
      {"sub/c.txt", "version 2\n"}, {"sub2", "dir"}, {"sub2/d.txt", "version 2\n"}};
  std::map<std::string, int> outcomes;
  for (uint64_t room = 0; room <= 10; ++room) {
    SCOPED_TRACE("room for " + std::to_string(room) + " more files");
    ASSERT_TRUE(disk.unlimitFiles());
    ASSERT_TRUE(base::files::removeAll(lesson));
    ASSERT_TRUE(archive::unzipFile(zip("version1.zip"), dest).ok());
    ASSERT_TRUE(disk.limitFiles(room));
    auto r = archive::unzipFile(zip("version2.zip"), dest);
    const auto got = snapshot(dest);
    if (r.ok()) {
      EXPECT_TRUE(got == version2);
      ++outcomes["new"];
    } else {
      EXPECT_EQ(r.status, UnzipStatus::NoSpace) << archive::toString(r.status) << ": " << r.message;
      EXPECT_TRUE(got == version1 || !base::files::exists(dest)) << "a mix of both packages";
      ++outcomes[got == version1 ? "old" : "none"];
    }
    EXPECT_EQ(base::files::listDirectory(lesson), r.ok() || got == version1 ? std::vector<std::string>{"data"}
                                                                           : std::vector<std::string>{})
        << "left beside the destination";
  }
  // Each way out was met: the disk filled before, during and after the moves.
  EXPECT_EQ(outcomes.size(), 3u);
}

TEST_F(UnzipTest, TheStagedFilesAreOnDiskBeforeTheyTakeTheirNamesAndTheNamesAfter) {
  // The system calls of a process unpacking a package into a new folder
  // and over an earlier copy (strace): the data of each file that takes a
  // name in the destination is flushed before the first of them moves,
  // each folder that got names is flushed before the destination's name
  // holds them, and the folder holding that name after it changed, so that
  // a power cut leaves the old package or the whole new one on disk. Only
  // what the unpacking wrote is flushed: never the whole file system.
  if (!testsupport::ChildProcess::canTrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::string fresh = work_.path() + "/fresh", over = work_.path() + "/over";
  ASSERT_TRUE(archive::unzipFile(zip("version1.zip"), over + "/data").ok());
  const std::string trace = work_.path() + "/trace";
  auto child = testsupport::ChildProcess::runTraced(
      {"-f", "-y", "-qq", "-e", "trace=sync,syncfs,fsync,fdatasync,rename,renameat,renameat2", "-o", trace},
      "UnzipTraceChild.*", {childPaths(kTraceChildVariable, zip("version2.zip"), fresh, over)});
  ASSERT_EQ(child.status, 0) << child.out << child.err;
  ASSERT_NE(child.out.find("[       OK ]"), std::string::npos) << child.out;
  const auto calls = tracedCalls(*base::files::readFile(trace));
  for (const auto& call : calls)
    EXPECT_TRUE(call.name != "syncfs" && call.name != "sync") << call.name << " of " << call.from;

  const auto parentOf = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
  for (const std::string& lesson : {fresh, over}) {
    SCOPED_TRACE(lesson);
    const std::string data = lesson + "/data";
    const auto within = [&](const std::string& path) { return path.rfind(lesson + "/", 0) == 0; };
    // The renames of the lesson: the destination set aside (over a copy),
    // the files moved in, and the destination's name given to the package.
    std::vector<const Call*> moves;
    const Call *aside = nullptr, *named = nullptr;
    for (const auto& call : calls) {
      if (call.name.rfind("rename", 0) != 0 || !within(call.from)) continue;
      if (call.from == data) aside = &call;
      else if (call.to == data) named = &call;
      else moves.push_back(&call);
    }
    ASSERT_TRUE(named) << "the package never took the destination's name";
    // A flush of `path` (fdatasync of a file, fsync of a folder) that began
    // after the call `after` (none: any time) and returned before the call
    // `before` began (none: any time).
    const auto flushed = [&](const std::string& kind, const std::string& path, const Call* after,
                             const Call* before) {
      return std::any_of(calls.begin(), calls.end(), [&](const Call& c) {
        return c.name == kind && c.from == path && (!after || c.began > after->began) &&
               (!before || c.ended < before->began);
      });
    };
    // The folder above holds the destination's new name once it is given.
    EXPECT_TRUE(flushed("fsync", lesson, named, nullptr));
    if (lesson == fresh) {
      // The staged tree takes the name whole: every file's data and every
      // folder's names are on disk before.
      const std::string staged = named->from;
      EXPECT_TRUE(moves.empty());
      for (const char* file : {"new.txt", "sub/c.txt", "sub2/d.txt", "a.txt", "b.txt"})
        EXPECT_TRUE(flushed("fdatasync", staged + "/" + file, nullptr, named)) << file;
      for (const std::string& folder : {staged, staged + "/sub", staged + "/sub2"})
        EXPECT_TRUE(flushed("fsync", folder, nullptr, named)) << folder;
      continue;
    }
    // Over an earlier copy: four files move in (b.txt is unchanged and
    // stays), each flushed before the first of them moves, into the copy
    // set aside (its absence from the lesson folder on disk first).
    ASSERT_TRUE(aside);
    ASSERT_EQ(moves.size(), 4u);
    const std::string copy = aside->to;
    EXPECT_EQ(named->from, copy);
    EXPECT_TRUE(flushed("fsync", lesson, aside, moves.front())) << "the copy set aside, on disk";
    for (const Call* move : moves) {
      EXPECT_TRUE(flushed("fdatasync", move->from, nullptr, moves.front())) << move->from << " to " << move->to;
      // The folder it moved into, after the move and before the name comes back.
      EXPECT_TRUE(flushed("fsync", parentOf(move->to), move, named)) << move->to;
      EXPECT_LT(move->began, named->began);
    }
  }
}

TEST(UnzipTraceChild, UnpacksIntoANewFolderAndOverAnEarlierCopy) {
  const auto paths = childPathsOf(kTraceChildVariable);
  if (!paths) GTEST_SKIP() << "run by UnzipTest only";
  for (const std::string& lesson : paths->lessons) ASSERT_TRUE(archive::unzipFile(paths->zip, lesson + "/data").ok());
}

// A file system may take every write and find itself full only at the
// flush (a quota, a network disk). strace makes every flush of a child
// process fail so: the unpack fails as the lack of room, into a new folder
// and over an earlier copy, and leaves the destination as it was.
TEST_F(UnzipTest, AFlushThatFindsTheDiskFullFailsTheUnpackAsNoSpace) {
  if (!testsupport::ChildProcess::canTrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::string fresh = work_.path() + "/fresh", over = work_.path() + "/over";
  ASSERT_TRUE(base::files::createDirectories(fresh));
  ASSERT_TRUE(archive::unzipFile(zip("version1.zip"), over + "/data").ok());
  const auto before = snapshot(over);
  auto child = testsupport::ChildProcess::runTraced(
      {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e", "inject=fsync,fdatasync:error=ENOSPC"},
      "UnzipFlushChild.*", {childPaths(kFlushChildVariable, zip("version2.zip"), fresh, over)});
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  EXPECT_NE(child.out.find("[       OK ]"), std::string::npos) << child.out;
  EXPECT_TRUE(base::files::listDirectory(fresh).empty()) << "something was left in the new folder";
  EXPECT_TRUE(snapshot(over) == before) << "the earlier copy changed";
}

TEST(UnzipFlushChild, EveryUnpackFailsForLackOfRoom) {
  const auto paths = childPathsOf(kFlushChildVariable);
  if (!paths) GTEST_SKIP() << "run by UnzipTest only";
  for (const std::string& lesson : paths->lessons) {
    SCOPED_TRACE(lesson);
    auto r = archive::unzipFile(paths->zip, lesson + "/data");
    EXPECT_EQ(r.status, UnzipStatus::NoSpace) << archive::toString(r.status) << ": " << r.message;
  }
}

TEST_F(UnzipTest, TheRatioLimitLetsOrdinaryPackagesThrough) {
  // 1 GiB of zeros passes once the ratio is allowed, and is stopped by the
  // ratio alone: the size limit is far away.
  UnzipLimits lenient;
  lenient.maxRatio = 2000;
  std::string dest = work_.path() + "/zeros";
  auto r = archive::unzipFile(zip("ratio-bomb.zip"), dest, lenient);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(fs::file_size(dest + "/zeros.bin"), 1u << 30);
  base::files::removeAll(dest);
  // Text that compresses well, but not like zeros, is a package like any other.
  std::string text;
  for (int i = 0; text.size() < (4u << 20); ++i) text += "<entry id='" + std::to_string(i) + "' title='第" + std::to_string(i % 97) + "节'/>\n";
  ASSERT_TRUE(base::files::createDirectories(work_.path() + "/src"));
  ASSERT_TRUE(base::files::writeFileAtomically(work_.path() + "/src/data.xml", text));
  ASSERT_EQ(shell("cd '" + work_.path() + "/src' && zip -q -9 ../text.zip data.xml"), 0);
  auto t = archive::unzipFile(work_.path() + "/text.zip", work_.path() + "/text");
  ASSERT_TRUE(t.ok()) << t.message;
  EXPECT_TRUE(base::files::readFile(work_.path() + "/text/data.xml") == text);
}

TEST_F(UnzipTest, AnEntryOverFourGibibytesUnpacks) {
  std::string script = testsupport::sourceDir() + "/tests/platform/archive/make_archives.py";
  ASSERT_EQ(shell("python3 '" + script + "' '" + work_.path() + "' zip64-4g"), 0);
  UnzipLimits zeros;  // 4 GiB of zeros in 4 MB: past the ratio on purpose
  zeros.maxRatio = 0;
  std::string dest = work_.path() + "/data";
  auto r = archive::unzipFile(work_.path() + "/zip64-4g.zip", dest, zeros);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.bytes, 4097ull << 20);
  EXPECT_EQ(fs::file_size(dest + "/lesson/1.mp4"), 4097ull << 20);  // every byte CRC-checked on the way
  base::files::removeAll(dest);
}

// Names a zip tool wrote in its own code page, without the UTF-8 mark, are
// read in the legacy character set (GB18030 unless told), else in CP437,
// and written as UTF-8; UTF-8 names stand as they are. The guard judges the
// name as read.
TEST_F(UnzipTest, NamesInALegacyCodePageAreWrittenAsUtf8) {
  struct Case {
    const char* zip;
    const char* charset;
    std::map<std::string, std::string> tree;
  };
  const Case cases[] = {
      {"legacy-gbk.zip",
       archive::kDefaultLegacyCharset,
       {{"课程", "dir"},
        {"课程/第一章.html", "<p>1</p>"},
        {"淺析.txt", "shallow\n"},  // its second byte is that of a backslash
        {"plain.txt", "ascii\n"},
        {"已是.txt", "utf-8 without the flag\n"}}},
      {"legacy-cp437.zip", archive::kDefaultLegacyCharset, {{"Menü.html", "<p>menu</p>"}}},
      {"legacy-cp437.zip", "SHIFT_JIS", {{"Menü.html", "<p>menu</p>"}}},
      {"legacy-sjis.zip", "SHIFT_JIS", {{"講義.txt", "sjis\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zip) + " in " + c.charset);
    const std::string dest = work_.path() + "/" + c.zip + "-" + c.charset + "/data";
    auto r = archive::unzipFile(zip(c.zip), dest, {}, c.charset);
    ASSERT_TRUE(r.ok()) << archive::toString(r.status) << ": " << r.message;
    EXPECT_EQ(snapshot(dest), c.tree);
  }
}

// A legacy name is judged as read: one that climbs out of the destination
// read so is refused, and so is a name that reads in no character set (not
// UTF-8, yet marked so). Nothing is written anywhere.
TEST_F(UnzipTest, ALegacyNameIsJudgedAsReadAndOneThatReadsInNoCharacterSetRefusesThePackage) {
  const std::pair<const char*, UnzipStatus> cases[] = {
      {"legacy-dotdot.zip", UnzipStatus::UnsafeEntry},
      {"flagged-not-utf8.zip", UnzipStatus::CannotOpen},  // libzip refuses the directory
  };
  for (const auto& [name, status] : cases) {
    SCOPED_TRACE(name);
    const std::string root = work_.path() + "/" + name;
    const std::string dest = root + "/lesson/data";
    auto r = archive::unzipFile(zip(name), dest);
    EXPECT_EQ(r.status, status) << archive::toString(r.status) << ": " << r.message;
    EXPECT_FALSE(r.message.empty());
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(snapshot(outside_->path()).empty());
    EXPECT_FALSE(fs::exists(root + "/lesson/escaped.txt"));
  }
}

}  // namespace
