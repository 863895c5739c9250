#include "platform/base/Files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <chrono>
#include <thread>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace {

namespace files = base::files;

class Files : public ::testing::Test {
 protected:
  std::string path(const std::string& relative) const { return files::join(dir_.path(), relative); }
  void write(const std::string& relative, const std::string& data) {
    ASSERT_TRUE(files::createDirectories(files::parentPath(path(relative))));
    ASSERT_TRUE(files::writeFileAtomically(path(relative), data));
  }

  testsupport::TempDir dir_;
  base::log::Capture capture_;  // keeps expected failure lines off the console
};

TEST_F(Files, AtomicWriteSetsTheModeAndLeavesNoTemporaryFile) {
  std::string file = path("user.plist");
  ASSERT_TRUE(files::writeFileAtomically(file, "first", 0600));
  EXPECT_EQ(files::permissions(file), 0600);
  EXPECT_EQ(files::readFile(file), "first");

  // Replacing keeps the requested mode, whatever the old file had.
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(files::writeFileAtomically(file, std::string("sec\0ond", 7), 0600));
  EXPECT_EQ(files::permissions(file), 0600);
  EXPECT_EQ(files::readFile(file), std::string("sec\0ond", 7));
  EXPECT_EQ(files::fileSize(file), 7);

  ASSERT_TRUE(files::writeFileAtomically(path("plain"), ""));
  EXPECT_EQ(files::permissions(path("plain")), 0644);
  EXPECT_EQ(files::readFile(path("plain")), "");
  EXPECT_EQ(files::listDirectory(dir_.path()), (std::vector<std::string>{"plain", "user.plist"}));
}

TEST_F(Files, RestrictToOwnerNarrowsFilesAndFoldersButNeverFollowsALink) {
  write("open/file", "x");
  ::chmod(path("open").c_str(), 0755);
  ::chmod(path("open/file").c_str(), 0644);
  EXPECT_TRUE(files::restrictToOwner(path("open/file")));
  EXPECT_TRUE(files::restrictToOwner(path("open")));
  EXPECT_EQ(files::permissions(path("open/file")), 0600);
  EXPECT_EQ(files::permissions(path("open")), 0700);

  // A link into somebody else's place is left alone, and so is its target.
  write("target", "y");
  ::chmod(path("target").c_str(), 0644);
  ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);
  EXPECT_FALSE(files::restrictToOwner(path("link")));
  EXPECT_EQ(files::permissions(path("target")), 0644);
  EXPECT_FALSE(files::restrictToOwner(path("missing")));

  EXPECT_TRUE(files::createPrivateDirectory(path("a/b/c")));
  EXPECT_EQ(files::permissions(path("a/b/c")), 0700);
}

// Read whole: a file larger than any read chunk, and one whose size the
// system does not report (its bytes are read to the end all the same).
TEST_F(Files, ReadFileAnswersEveryByteWhateverTheSizeReported) {
  std::string big;
  for (int i = 0; big.size() < 300 * 1024; ++i) big += std::to_string(i) + ',';
  write("big", big);
  EXPECT_EQ(files::readFile(path("big")), big);

  const auto status = files::readFile("/proc/self/status");  // reported as 0 bytes long
  ASSERT_TRUE(status);
  EXPECT_EQ(files::fileSize("/proc/self/status"), 0);
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_NE(status->find("VmPeak:"), std::string::npos);  // well into the text
}

TEST_F(Files, AtomicWriteFailureKeepsTheOldFile) {
  ASSERT_TRUE(files::writeFileAtomically(path("a"), "old"));
  EXPECT_FALSE(files::writeFileAtomically(path("missing/a"), "new"));  // no such folder
  ASSERT_TRUE(files::createDirectories(path("dir")));
  EXPECT_FALSE(files::writeFileAtomically(path("dir"), "new"));  // a folder is not replaced
  EXPECT_TRUE(files::isDirectory(path("dir")));
  EXPECT_EQ(files::readFile(path("a")), "old");
  EXPECT_EQ(files::listDirectory(dir_.path()), (std::vector<std::string>{"a", "dir"}));
  EXPECT_TRUE(capture_.contains("writeFileAtomically"));
}

// Written aside while something else goes on: the data are in the file
// before `meanwhile` starts (it may let them go), and `meanwhile` runs also
// when nothing could be written.
TEST_F(Files, AFileWrittenAsideHoldsItsDataWhatWasRunMeanwhileDid) {
  std::string data(1 << 20, 'd');
  bool ran = false;
  auto aside = files::writeAside(path("list.json"), data, [&] {
    std::string().swap(data);
    ran = true;
  });
  ASSERT_TRUE(aside);
  EXPECT_TRUE(ran);
  EXPECT_EQ(files::readFile(*aside), std::string(1 << 20, 'd'));
  ASSERT_TRUE(files::putInPlace(*aside, path("list.json")));

  ran = false;
  EXPECT_FALSE(files::writeAside(path("missing/list.json"), "new", [&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(files::listDirectory(dir_.path()), (std::vector<std::string>{"list.json"}));
}

// Put in place for the main loop: the new file takes the name at once; the
// replaced one is held open (its blocks kept) until the work handed to
// `later` lets it go and flushes the folder. A put that fails hands nothing
// on and leaves the file there.
TEST_F(Files, APutInPlaceLeavesLettingTheReplacedFileGoToLater) {
  write("list.json", std::string(1 << 20, 'o'));
  auto holdsReplaced = [] {
    for (const std::string& fd : files::listDirectory("/proc/self/fd")) {
      std::error_code ec;
      const auto target = std::filesystem::read_symlink("/proc/self/fd/" + fd, ec).string();
      if (!ec && target.find("list.json") != std::string::npos && target.find("(deleted)") != std::string::npos)
        return true;
    }
    return false;
  };
  std::vector<std::function<void()>> later;
  auto hand = [&later](std::function<void()> work) { later.push_back(std::move(work)); };
  auto aside = files::writeAside(path("list.json"), "new");
  ASSERT_TRUE(aside);
  ASSERT_TRUE(files::putInPlace(*aside, path("list.json"), hand));
  EXPECT_EQ(files::readFile(path("list.json")), "new");
  ASSERT_EQ(later.size(), 1u);
  EXPECT_TRUE(holdsReplaced());
  later.front()();
  EXPECT_FALSE(holdsReplaced());

  EXPECT_FALSE(files::putInPlace(path("gone"), path("list.json"), hand));
  EXPECT_EQ(later.size(), 1u);
  EXPECT_EQ(files::readFile(path("list.json")), "new");
}

// Each step gets a file of its own beside its target, under a working name
// of this run (never another run's leftover), with the mode asked for, and
// writeAll puts a buffer larger than a pipe takes in one write in whole.
TEST_F(Files, WorkingFilesAreEachStepsOwnAndWrittenWhole) {
  auto first = files::createWorkingFile(dir_.path(), "1.pdf", 0640);
  auto second = files::createWorkingFile(dir_.path(), "1.pdf");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path, second->path);
  for (const auto* file : {&*first, &*second}) {
    const std::string name = files::lastComponent(file->path);
    EXPECT_EQ(name.rfind(".1.pdf" + files::stagingMark("part"), 0), 0u) << name;
    EXPECT_FALSE(files::isLeftover(name)) << name;
  }
  EXPECT_EQ(files::permissions(first->path), 0640);
  EXPECT_EQ(files::permissions(second->path), 0600);

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const std::string big(1 << 20, 'x');
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
  });
  EXPECT_TRUE(files::writeAll(pipe[1], big.data(), big.size()));
  ::close(pipe[1]);
  reader.join();
  ::close(pipe[0]);
  EXPECT_EQ(received, big);
  EXPECT_TRUE(files::writeAll(first->fd, "ab", 2));
  ::close(first->fd);
  ::close(second->fd);
  EXPECT_EQ(files::readFile(first->path), "ab");

  EXPECT_FALSE(files::createWorkingFile(path("missing"), "1.pdf"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Files, CreateRemoveAndEmpty) {
  EXPECT_TRUE(files::createDirectories(path("a/b/c")));
  EXPECT_TRUE(files::createDirectories(path("a/b/c")));  // already there
  EXPECT_TRUE(files::isDirectory(path("a/b/c")));
  write("a/b/file", "x");
  EXPECT_FALSE(files::createDirectories(path("a/b/file/d")));  // a file is in the way
  EXPECT_FALSE(files::createDirectories(path("a/b/file")));

  write("a/f1", "12345");
  write("a/b/c/f2", "123");
  ASSERT_EQ(::symlink(path("a/f1").c_str(), path("a/link").c_str()), 0);
  EXPECT_EQ(files::directorySize(path("a")), 5 + 1 + 3);  // the link is not followed
  EXPECT_EQ(files::directorySize(path("nothing")), 0);

  ASSERT_TRUE(files::emptyDirectory(path("a")));
  EXPECT_TRUE(files::isDirectory(path("a")));
  EXPECT_TRUE(files::listDirectory(path("a")).empty());
  EXPECT_FALSE(files::emptyDirectory(path("nothing")));

  EXPECT_TRUE(files::removeAll(path("a")));
  EXPECT_FALSE(files::exists(path("a")));
  EXPECT_TRUE(files::removeAll(path("a")));  // nothing there is success
  EXPECT_FALSE(files::removeAll(""));
}

TEST_F(Files, QueriesOnWhatIsNotThere) {
  EXPECT_FALSE(files::exists(path("x")));
  EXPECT_FALSE(files::isFile(path("x")));
  EXPECT_EQ(files::fileSize(path("x")), -1);
  EXPECT_EQ(files::fileSize(dir_.path()), -1);
  EXPECT_EQ(files::permissions(path("x")), -1);
  EXPECT_EQ(files::readFile(path("x")), std::nullopt);
  EXPECT_EQ(files::readFile(dir_.path()), std::nullopt);
  EXPECT_TRUE(files::listDirectory(path("x")).empty());
  EXPECT_GT(files::freeSpace(dir_.path()), 0);
  EXPECT_EQ(files::freeSpace(path("x/y")), -1);
}

TEST_F(Files, MoveReplacingReplacesFilesAndFolders) {
  write("tmp/new.mp4", "new");
  write("Documents/old.mp4", "old");
  ASSERT_TRUE(files::moveReplacing(path("tmp/new.mp4"), path("Documents/old.mp4")));
  EXPECT_FALSE(files::exists(path("tmp/new.mp4")));
  EXPECT_EQ(files::readFile(path("Documents/old.mp4")), "new");

  // A folder replaces a folder: nothing of the old one is left.
  write("tmp/pkg/data.xml", "fresh");
  write("Documents/pkg/stale.xml", "stale");
  ASSERT_TRUE(files::moveReplacing(path("tmp/pkg"), path("Documents/pkg")));
  EXPECT_EQ(files::listDirectory(path("Documents/pkg")), (std::vector<std::string>{"data.xml"}));
  EXPECT_EQ(files::readFile(path("Documents/pkg/data.xml")), "fresh");

  // A file replaces a folder, to a destination that did not exist too.
  write("tmp/f", "file");
  ASSERT_TRUE(files::moveReplacing(path("tmp/f"), path("Documents/pkg")));
  EXPECT_TRUE(files::isFile(path("Documents/pkg")));
  write("tmp/g", "g");
  ASSERT_TRUE(files::moveReplacing(path("tmp/g"), path("Documents/g")));
  EXPECT_EQ(files::readFile(path("Documents/g")), "g");

  // No helper folder is left behind.
  EXPECT_EQ(files::listDirectory(path("Documents")), (std::vector<std::string>{"g", "old.mp4", "pkg"}));
}

// What the folder saw happen while `step` ran: "MOVED_FROM name",
// "MOVED_TO name", "CREATE name", "DELETE name", in order.
std::vector<std::string> folderEvents(const std::string& folder, const std::function<void()>& step) {
  const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(in, 0);
  EXPECT_GE(::inotify_add_watch(in, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE), 0);
  step();
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      const char* kind = e->mask & IN_MOVED_FROM ? "MOVED_FROM" : e->mask & IN_MOVED_TO ? "MOVED_TO"
                         : e->mask & IN_CREATE   ? "CREATE"
                                                 : "DELETE";
      events.push_back(std::string(kind) + " " + (e->len ? e->name : ""));
      at += sizeof(inotify_event) + e->len;
    }
  }
  ::close(in);
  return events;
}

// The name under which a real move over `<folder>/<name>` (from a new
// folder beside it) sets the old one aside, as a run that is gone left it:
// this run's mark with its first digit changed. "" when nothing was set
// aside (a failure of the test).
std::string setAsideByAGoneRun(const std::string& folder, const std::string& name) {
  const std::string fresh = files::join(folder, "new");
  EXPECT_TRUE(files::createDirectories(files::join(folder, name)) && files::createDirectories(fresh));
  EXPECT_TRUE(files::writeFileAtomically(files::join(folder, name + "/x"), "old") &&
              files::writeFileAtomically(files::join(fresh, "x"), "new"));
  std::string holder;
  for (const auto& event :
       folderEvents(folder, [&] { EXPECT_TRUE(files::moveReplacing(fresh, files::join(folder, name))); }))
    if (event.rfind("CREATE ", 0) == 0) holder = event.substr(7);
  const std::string ours = files::stagingMark("replaced");
  if (holder.find(ours) == std::string::npos) {
    ADD_FAILURE() << "the old folder was not set aside under this run's mark: " << holder;
    return "";
  }
  std::string gone = ours;
  const size_t digit = std::string(".replaced-").size();
  gone[digit] = gone[digit] == '0' ? '1' : '0';
  return holder.replace(holder.find(ours), ours.size(), gone);
}

TEST_F(Files, AFileReplacingAFileTakesItsNameInOneStep) {
  // A notes copy written beside the lesson's copy, then put in its place:
  // at no moment is there no file of that name (a process killed in between
  // once left the lesson with no copy at all).
  write("resource/1001/sco01/1.pdf", "old notes");
  write("resource/1001/sco01/.1.pdf.new", "new notes");
  const std::string folder = path("resource/1001/sco01");
  auto events = folderEvents(folder, [&] {
    EXPECT_TRUE(files::moveReplacing(path("resource/1001/sco01/.1.pdf.new"), path("resource/1001/sco01/1.pdf")));
  });
  EXPECT_EQ(events, (std::vector<std::string>{"MOVED_FROM .1.pdf.new", "MOVED_TO 1.pdf"}));
  EXPECT_EQ(files::readFile(path("resource/1001/sco01/1.pdf")), "new notes");
  EXPECT_EQ(files::listDirectory(folder), std::vector<std::string>{"1.pdf"});

  // From another file system: copied beside it under a working name, then
  // renamed over it; the name itself is only ever taken over.
  testsupport::SmallFileSystem disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  ASSERT_TRUE(files::writeFileAtomically(disk.path() + "/1.pdf", "old notes"));
  write("resource/1001/sco01/.2.pdf.new", "newer notes");
  events = folderEvents(disk.path(), [&] {
    EXPECT_TRUE(files::moveReplacing(path("resource/1001/sco01/.2.pdf.new"), disk.path() + "/1.pdf"));
  });
  std::vector<std::string> ofTheName;
  for (const auto& e : events) {
    if (e.substr(e.find(' ') + 1) == "1.pdf") ofTheName.push_back(e);
  }
  EXPECT_EQ(ofTheName, std::vector<std::string>{"MOVED_TO 1.pdf"}) << ::testing::PrintToString(events);
  EXPECT_EQ(files::readFile(disk.path() + "/1.pdf"), "newer notes");
  EXPECT_EQ(files::listDirectory(disk.path()), std::vector<std::string>{"1.pdf"});
  EXPECT_EQ(files::listDirectory(folder), std::vector<std::string>{"1.pdf"});
}

TEST_F(Files, MoveReplacingRefusesMovesThatWouldLoseData) {
  write("Documents/course/media/a.mp4", "a");
  EXPECT_FALSE(files::moveReplacing(path("missing"), path("Documents/x")));
  // Into itself, or over a folder that holds the source.
  EXPECT_FALSE(files::moveReplacing(path("Documents/course"), path("Documents/course/media/inner")));
  EXPECT_FALSE(files::moveReplacing(path("Documents/course/media"), path("Documents/course")));
  EXPECT_EQ(files::readFile(path("Documents/course/media/a.mp4")), "a");
  // Onto itself is a no-op.
  EXPECT_TRUE(files::moveReplacing(path("Documents/course"), path("Documents/course")));
  EXPECT_EQ(files::readFile(path("Documents/course/media/a.mp4")), "a");
}

// Runs `fn` in a child process that cannot override permissions (root gives
// up its identity there) and answers its exit status.
int runUnprivileged(const std::string& root, const std::function<int()>& fn) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    std::error_code ec;
    for (auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
      if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return -1;
    if (::chown(root.c_str(), kNobody, kNobody) != 0) return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(100);
    ::_exit(fn());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Files, MoveReplacingPutsTheOldDestinationBackWhenTheMoveFails) {
  write("Documents/keep/old.mp4", "keep");
  write("tmp/dir/x", "x");
  ::chmod(dir_.path().c_str(), 0755);  // the child must reach its files
  int status = runUnprivileged(dir_.path(), [&] {
    // The source cannot leave a folder that is not writable.
    if (::chmod(path("tmp").c_str(), 0500) != 0) return 101;
    bool moved = files::moveReplacing(path("tmp/dir"), path("Documents/keep"));
    ::chmod(path("tmp").c_str(), 0700);
    return moved ? 1 : 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(files::readFile(path("Documents/keep/old.mp4")), "keep");
  EXPECT_EQ(files::readFile(path("tmp/dir/x")), "x");
  EXPECT_EQ(files::listDirectory(path("Documents")), (std::vector<std::string>{"keep"}));
}

TEST_F(Files, LeftoversOfOtherRunsAreSweptNeverThisRunsNorOtherNames) {
  // Another run's mark: this run's with its first digit changed.
  std::string ours = files::stagingMark("unzip");
  ours = ours.substr(std::string(".unzip-").size(), 12);
  std::string other = ours;
  other[0] = other[0] == '0' ? '1' : '0';
  const std::string outside = path("outside");
  write("outside/kept.txt", "not ours to remove");
  const std::string lesson = "course/1001/sco01/";
  // Left by killed steps of another run, each in the whole shape the step
  // gives it: an unpack's staging folder, a notes copy and a download under
  // working names, a new database's journal, an old copy set aside once the
  // new one was in place, and a link in the shape of a staging folder.
  write(lesson + ".unzip-" + other + "-Ab12Cd/data.xml", "half a package");
  write(lesson + ".1.pdf.part-" + other + "-a1B2c3", "half a copy");
  write(lesson + ".1.mp4.part-" + other + "-Xy34Zw", "half a file");
  write(lesson + ".Orvane.sqlite.part-" + other + "-Xy34Zw-journal", "a journal");
  write(lesson + ".data.replaced-" + other + "-Qw56Er/data/old.xml", "old");
  std::filesystem::create_directory_symlink(outside, path(lesson + ".unzip-" + other + "-Link00"));
  // A running step's (this run's), and names that only hold a mark, as a
  // server's lesson or file name may: never a leftover.
  const std::vector<std::string> kept = {files::stagingMark("unzip") + "Live12",
                                         ".1.pdf" + files::stagingMark("part") + "a1B2c3",
                                         "1.mp4",
                                         "data",
                                         "report.part-2.pdf",
                                         ".unzip-Ab12Cd",
                                         "x.part-" + other,
                                         "x.part-" + other.substr(0, 11) + "g-1",
                                         "sco02.part-" + other + "-x",
                                         "1.mp4.part-" + other + "-Xy34Zw",
                                         ".1.pdf.part-" + other + "-3",
                                         ".replaced-" + other + "-Qw56Er",
                                         "a.unzip-" + other + "-Ab12Cd",
                                         ".a.unzip-" + other + "-Ab12Cd",
                                         ".1.pdf.part-" + other + "-a1B2c3.pdf",
                                         ".1.pdf.part-" + other + "-a1B2c",
                                         ".1.pdf.part-" + other + "-a1B2c!",
                                         ".1.pdf.print-" + other + "-a1B2c3",
                                         "." + std::string(101, 'n') + ".part-" + other + "-a1B2c3"};
  for (const auto& name : kept) write(lesson + name + (name == "data" ? "/data.xml" : ""), "kept");

  EXPECT_EQ(files::sweepLeftovers(path(lesson)), 6u);
  auto expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files::listDirectory(path(lesson)), expected);
  for (const auto& name : kept) {
    EXPECT_FALSE(files::isLeftover(name)) << name;
    EXPECT_EQ(files::isWorkingName(name), name.find(ours) != std::string::npos) << name;
  }
  EXPECT_EQ(files::readFile(path("outside/kept.txt")), "not ours to remove");
}

TEST_F(Files, AFolderSetAsideByAMoveCutBeforeTheNewOneIsInPlaceIsPutBack) {
  // Where a real move of a lesson's "data" sets the old one aside, as a run
  // that is gone left it.
  const std::string holder = setAsideByAGoneRun(path("lesson"), "data");
  ASSERT_FALSE(holder.empty());

  // Cut before the new one took its place: the old one comes back.
  write("cut/" + holder + "/data/x", "old");
  EXPECT_EQ(files::sweepLeftovers(path("cut")), 1u);
  EXPECT_EQ(files::listDirectory(path("cut")), std::vector<std::string>{"data"});
  EXPECT_EQ(files::readFile(path("cut/data/x")), "old");
  // Cut once the new one was in place: the old one goes.
  write("done/data/x", "new");
  write("done/" + holder + "/data/x", "old");
  EXPECT_EQ(files::sweepLeftovers(path("done")), 1u);
  EXPECT_EQ(files::listDirectory(path("done")), std::vector<std::string>{"data"});
  EXPECT_EQ(files::readFile(path("done/data/x")), "new");
}

// A working name as a run that is gone made it: its mark of `kind` another
// run's.
std::string ofAGoneRun(std::string name, const std::string& kind) {
  const std::string ours = files::stagingMark(kind);
  std::string gone = ours;
  const size_t digit = kind.size() + 2;
  gone[digit] = gone[digit] == '0' ? '1' : '0';
  const size_t at = name.find(ours);
  return at == std::string::npos ? name : name.replace(at, ours.size(), gone);
}

// A course removed (keeping its folder) while a package unpacks into one of
// its lessons: everything leaves its name at once but the folders the
// unpack works in, with its staging folder; what the unpack then makes goes
// when the removal is finished, never what was made after it was asked,
// and the unpack's folder goes once it stands empty.
TEST_F(Files, ARemovalSetsAsideAtOnceSparingAnUnpacksFoldersThenRemovesOnlyWhatTheUnpackMade) {
  const std::string root = path("user");
  const std::string lesson = "course/1002/sco01";
  const std::string staging = files::stagingMark("unzip") + "Ab12Cd";
  write("user/" + lesson + "/data/old.xml", "the earlier copy");
  write("user/" + lesson + "/data.zip", "the package");
  write("user/" + lesson + "/1.mp3", "voice");
  write("user/" + lesson + "/" + staging + "/new.xml", "being unpacked");
  write("user/course/1002/sco02/1.mp3", "another lesson");
  write("user/course/1002/imsmanifest.xml", "manifest");
  const std::vector<std::string> outputs = {lesson + "/data"};

  auto aside = files::setAsideToRemove(root, "course/1002", true, outputs);
  ASSERT_TRUE(aside);
  EXPECT_TRUE(aside->whole);
  const std::string holder = files::lastComponent(aside->holder);
  EXPECT_EQ(aside->holder, "course/" + holder);
  EXPECT_EQ(holder.rfind(".1002" + files::stagingMark("removed"), 0), 0u) << holder;
  EXPECT_EQ(files::listDirectory(path("user/course")), (std::vector<std::string>{holder, "1002"}));
  EXPECT_EQ(files::listDirectory(path("user/course/1002")), std::vector<std::string>{"sco01"});
  EXPECT_EQ(files::listDirectory(path("user/" + lesson)), std::vector<std::string>{staging});

  // The unpack puts its copy in place; then a fetch asked after the removal
  // writes into the lesson folder.
  ASSERT_EQ(::rename(path("user/" + lesson + "/" + staging).c_str(), path("user/" + lesson + "/data").c_str()), 0);
  write("user/" + lesson + "/later.zip", "asked for after the removal");
  EXPECT_EQ(files::finishSetAsideToRemove(root, "course/1002", true, aside->holder, outputs), aside->holder);
  EXPECT_EQ(files::listDirectory(path("user/" + lesson)), std::vector<std::string>{"later.zip"});
  ASSERT_TRUE(files::removeBelow(root, aside->holder));
  EXPECT_EQ(files::listDirectory(path("user/course")), std::vector<std::string>{"1002"});
  EXPECT_EQ(files::readFile(path("user/" + lesson + "/later.zip")), "asked for after the removal");

  // With nothing made there since, the unpack's folder goes with what it
  // made, and so does the lesson removed whole.
  write("user/course/1003/sco01/data.zip", "the package");
  aside = files::setAsideToRemove(root, "course/1003/sco01", false, {"course/1003/sco01/data"});
  ASSERT_TRUE(aside);
  write("user/course/1003/sco01/data/data.xml", "unpacked");
  ASSERT_TRUE(files::removeBelow(root, files::finishSetAsideToRemove(root, "course/1003/sco01", false, aside->holder,
                                                             {"course/1003/sco01/data"})));
  EXPECT_EQ(files::listDirectory(path("user/course/1003")), std::vector<std::string>{});
}

// A removal whose unpack the end of a run cut off: its holder keeps a note,
// and the sweep of the next run removes what the unpack made before it, and
// the folders on the way that stand empty then (their leftovers too).
TEST_F(Files, ARemovalARunLeftUnfinishedIsFinishedByTheNextRunsSweep) {
  for (const bool keepFolder : {false, true}) {
    SCOPED_TRACE(keepFolder ? "keeping the lesson folder" : "the whole lesson");
    const std::string root = path(keepFolder ? "keep" : "whole");
    const std::string lesson = "course/1002/sco01";
    write(files::join(root, lesson + "/data.zip").substr(dir_.path().size() + 1), "the package");
    auto aside = files::setAsideToRemove(root, lesson, keepFolder, {lesson + "/data"});
    ASSERT_TRUE(aside);
    // The unpack put its copy in place and left its staging folder; the run
    // ended before the removal was finished.
    const std::string stagingLeft = ofAGoneRun(files::stagingMark("unzip") + "Ab12Cd", "unzip");
    for (const std::string& made : {lesson + "/data/data.xml", lesson + "/" + stagingLeft + "/x"})
      write(files::join(root, made).substr(dir_.path().size() + 1), "made by the unpack");
    const std::string holder = ofAGoneRun(aside->holder, "removed");
    ASSERT_EQ(::rename(files::join(root, aside->holder).c_str(), files::join(root, holder).c_str()), 0);

    std::vector<std::string> handed;
    std::vector<std::string> asked;
    files::sweepLeftovers(
        root, 3, [&](const std::string& p) { handed.push_back(p); },
        [&](const std::string& folder, const std::string& target, const std::vector<std::string>& outputs) {
          asked.push_back(folder + " " + target + " " + (outputs.empty() ? "" : outputs[0]));
          return true;
        });
    EXPECT_EQ(asked, std::vector<std::string>{files::join(root, "course/1002") + " sco01 sco01/data"});
    // Kept, the lesson folder's own leftover is the sweep's as any is;
    // removed whole, it went with the folder into the holder.
    std::vector<std::string> expected = {files::join(root, holder)};
    if (keepFolder) expected.push_back(files::join(root, lesson + "/" + stagingLeft));
    EXPECT_EQ(handed, expected);
    for (const std::string& p : handed) ASSERT_TRUE(files::removeAll(p));
    EXPECT_EQ(files::listDirectory(files::join(root, "course/1002")),
              keepFolder ? std::vector<std::string>{"sco01"} : std::vector<std::string>{});
    if (keepFolder) EXPECT_EQ(files::listDirectory(files::join(root, lesson)), std::vector<std::string>{});
  }

  // A note is followed only for the target its holder is named after.
  const std::string root = path("other");
  write("other/course/1002/sco02/1.mp3", "not the removal's");
  write("other/course/1002/sco01/data.zip", "the package");
  auto aside = files::setAsideToRemove(root, "course/1002/sco01", false, {"course/1002/sco01/data"});
  ASSERT_TRUE(aside);
  ASSERT_TRUE(files::writeFileAtomically(files::join(root, aside->holder + "/note"), "whole\nsco02\n.\n"));
  const std::string holder = ofAGoneRun(aside->holder, "removed");
  ASSERT_EQ(::rename(files::join(root, aside->holder).c_str(), files::join(root, holder).c_str()), 0);
  EXPECT_EQ(files::sweepLeftovers(root, 3, {}, [](auto&, auto&, auto&) { return true; }), 1u);
  EXPECT_EQ(files::readFile(path("other/course/1002/sco02/1.mp3")), "not the removal's");
}

// A holder's note is read only where the sweep's caller says its removals
// leave them, and only for what they could name: a holder planted anywhere
// else (the top of a home, naming the folder of every member) goes with
// what it holds, and nothing outside it. Neither a removal nor a move's put
// back ever follows or brings back a link.
TEST_F(Files, ANoteIsFollowedOnlyWhereItsCallerSaysAndNoLinkIsFollowedOrPutBack) {
  const std::string home = path("home");
  const std::string gone = ofAGoneRun(files::stagingMark("removed"), "removed");
  write("home/Documents/10001/course/1002/sco01/data/data.xml", "a member's lesson");
  write("home/Documents/10001/resource/1002/sco01/1.pdf", "a member's notes");
  // Planted at the top: a holder named after "Documents" whose note names
  // it, what it would remove and a member's lesson as an unpack's output.
  const std::string planted = ".Documents" + gone + "Ab12Cd";
  write("home/" + planted + "/note", "whole\nDocuments\n.\n10001\n10001/course/1002/sco01/data\n");
  write("home/" + planted + "/0/x", "what it holds");
  // Only holders in Documents are the caller's.
  std::vector<std::string> asked;
  const files::MayFinish onlyInDocuments = [&](const std::string& folder, const std::string& target,
                                               const std::vector<std::string>&) {
    asked.push_back(target);
    return folder == files::join(home, "Documents");
  };
  EXPECT_EQ(files::sweepLeftovers(home, 2, {}, onlyInDocuments), 1u);
  EXPECT_EQ(asked, std::vector<std::string>{"Documents"});
  EXPECT_EQ(files::listDirectory(home), std::vector<std::string>{"Documents"});
  EXPECT_EQ(files::readFile(path("home/Documents/10001/course/1002/sco01/data/data.xml")), "a member's lesson");
  EXPECT_EQ(files::readFile(path("home/Documents/10001/resource/1002/sco01/1.pdf")), "a member's notes");

  // Without a rule no note is read at all.
  write("home/Documents/.10001" + gone + "Ab12Cd/note", "whole\n10001\n10001/course/1002/sco01/data\n");
  EXPECT_EQ(files::sweepLeftovers(home, 2), 1u);
  EXPECT_EQ(files::readFile(path("home/Documents/10001/course/1002/sco01/data/data.xml")), "a member's lesson");

  // A note naming a link beside its holder is not followed.
  write("outside/course/1002/sco01/data/data.xml", "someone else's");
  std::filesystem::create_directory_symlink(path("outside"), path("home/Documents/20002"));
  write("home/Documents/.20002" + gone + "Ab12Cd/note", "whole\n20002\ncourse/1002/sco01/data\n");
  asked.clear();
  EXPECT_EQ(files::sweepLeftovers(home, 2, {}, onlyInDocuments), 1u);
  EXPECT_EQ(asked, std::vector<std::string>{});
  EXPECT_EQ(files::readFile(path("outside/course/1002/sco01/data/data.xml")), "someone else's");
  EXPECT_TRUE(std::filesystem::is_symlink(path("home/Documents/20002")));

  // A link a move's holder keeps is never put back in its place.
  const std::string lesson = "home/Documents/10001/course/1002";
  const std::string moved = ".sco02" + ofAGoneRun(files::stagingMark("replaced"), "replaced") + "Qw56Er";
  ASSERT_TRUE(files::createDirectories(path(lesson + "/" + moved)));
  std::filesystem::create_directory_symlink(path("outside"), path(lesson + "/" + moved + "/sco02"));
  EXPECT_EQ(files::sweepLeftovers(path(lesson)), 1u);
  EXPECT_EQ(files::listDirectory(path(lesson)), std::vector<std::string>{"sco01"});
  EXPECT_EQ(files::readFile(path("outside/course/1002/sco01/data/data.xml")), "someone else's");
}

// A working name keeps at most the first 100 bytes of the name it is made
// from, cut between two characters: the working name is UTF-8 text, and a
// folder a move set aside under such a name is still put back.
TEST_F(Files, AWorkingNameCutsALongNameBetweenTwoCharacters) {
  auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::pair<std::string, std::string> cases[] = {
      // name, the part of it the working name keeps
      {std::string(120, 'a'), std::string(100, 'a')},
      {repeated("课", 40), repeated("课", 33)},                // 99 bytes: the 34th would end at 102
      {"a" + repeated("课", 40), "a" + repeated("课", 33)},    // 100 bytes, a boundary
      {"ab" + repeated("课", 40), "ab" + repeated("课", 32)},  // 98 bytes
      {repeated("é", 60), repeated("é", 50)},                  // 2-byte characters
      {"a" + repeated("😀", 30), "a" + repeated("😀", 24)},    // 4-byte characters: 97 bytes
      {repeated("😀", 30), repeated("😀", 25)},                // 100 bytes, a boundary
  };
  for (const auto& [name, kept] : cases) {
    SCOPED_TRACE(name);
    auto file = files::createWorkingFile(dir_.path(), name);
    ASSERT_TRUE(file);
    ::close(file->fd);
    const std::string made = files::lastComponent(file->path);
    EXPECT_EQ(made.substr(0, made.find(files::stagingMark("part"))), "." + kept);
    EXPECT_TRUE(base::strings::isValidUtf8(made));
    ::unlink(file->path.c_str());
  }

  // A lesson folder of a long name, replaced by a move that a kill cut
  // before the new one took its place: the sweep of the next run puts the
  // old one back.
  const std::string name = repeated("课", 40);
  const std::string holder = setAsideByAGoneRun(path("lesson"), name);
  ASSERT_FALSE(holder.empty());
  EXPECT_TRUE(base::strings::isValidUtf8(holder)) << holder;
  write("cut/" + holder + "/" + name + "/x", "old");
  EXPECT_EQ(files::sweepLeftovers(path("cut")), 1u);
  EXPECT_EQ(files::listDirectory(path("cut")), std::vector<std::string>{name});
  EXPECT_EQ(files::readFile(path("cut/" + name + "/x")), "old");
}

// Writing the failure's log line may change errno (a terminal's writer
// does); the caller still reads why the step failed.
TEST(FilesErrno, AFailureLeavesErrnoTellingWhyWhateverWritingTheLineDid) {
  testsupport::TempDir dir;
  base::log::setWriter([](const std::string&) { errno = EBADF; });
  const std::string missing = dir.path() + "/missing";
  EXPECT_FALSE(files::writeFileAtomically(missing + "/a", "x"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(files::moveReplacing(missing, dir.path() + "/b"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(files::syncFile(missing));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(files::makeTempDirectory(missing, "x"));
  EXPECT_EQ(errno, ENOENT);
  base::log::setWriter({});
}

TEST_F(Files, BelowAFolderNoLinkIsFollowed) {
  // Links planted in a user's folder where a course, a partial download or
  // a notes copy goes lead outside it.
  write("outside/sco01/1.mp4", "someone else's");
  write("home/course/1001/sco01/1.mp4", "the lesson's");
  const std::string home = path("home");
  for (const char* top : {"course", "temporary", "resource"}) {
    SCOPED_TRACE(top);
    if (std::string(top) != "course") {
      ASSERT_TRUE(files::createDirectories(path("home/") + top));
    }
    std::filesystem::create_directory_symlink(path("outside"), path("home/") + top + "/9001");
    const std::string lesson = std::string(top) + "/9001/sco01";
    EXPECT_FALSE(files::removeBelow(home, lesson));
    EXPECT_FALSE(files::removeBelow(home, lesson, true));
    EXPECT_FALSE(files::removeBelow(home, lesson + "/1.mp4"));
    EXPECT_FALSE(files::createBelow(home, lesson + "/data"));
    EXPECT_FALSE(files::renameBelow(home, lesson + "/1.mp4", "1.old.mp4"));
    EXPECT_EQ(files::readFile(path("outside/sco01/1.mp4")), "someone else's");
    EXPECT_EQ(files::listDirectory(path("outside/sco01")), std::vector<std::string>{"1.mp4"});
    // The link itself is the user's: removing the course's folder takes
    // the link, not what it leads to.
    EXPECT_TRUE(files::removeBelow(home, std::string(top) + "/9001", true));
    EXPECT_FALSE(files::exists(path("home/") + top + "/9001"));
    EXPECT_EQ(files::readFile(path("outside/sco01/1.mp4")), "someone else's");
  }
  // Without links both work, and nothing outside the path is touched.
  EXPECT_TRUE(files::createBelow(home, "course/1001/sco01/data/slides"));
  EXPECT_TRUE(files::isDirectory(path("home/course/1001/sco01/data/slides")));
  std::filesystem::create_symlink(path("outside/sco01/1.mp4"), path("home/course/1001/sco01/data/link.mp4"));
  EXPECT_TRUE(files::removeBelow(home, "course/1001", true));
  EXPECT_EQ(files::listDirectory(path("home/course/1001")), std::vector<std::string>{});
  EXPECT_TRUE(files::removeBelow(home, "course/1001"));
  EXPECT_FALSE(files::exists(path("home/course/1001")));
  EXPECT_TRUE(files::removeBelow(home, "course/1001/absent"));
  EXPECT_FALSE(files::removeBelow(home, "course/../outside"));
  EXPECT_EQ(files::readFile(path("outside/sco01/1.mp4")), "someone else's");
}

TEST_F(Files, ARenameBelowAFolderNeverReplacesWhatIsThere) {
  write("home/resource/1001/sco01/1.pdf", "unreadable notes");
  write("home/resource/1001/sco01/1.unreadable.pdf", "notes set aside before");
  const std::string home = path("home");
  EXPECT_FALSE(files::renameBelow(home, "resource/1001/sco01/1.pdf", "1.unreadable.pdf"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(files::readFile(path("home/resource/1001/sco01/1.unreadable.pdf")), "notes set aside before");
  EXPECT_EQ(files::readFile(path("home/resource/1001/sco01/1.pdf")), "unreadable notes");
  for (const char* name : {"..", "a/b", ""}) EXPECT_FALSE(files::renameBelow(home, "resource/1001/sco01/1.pdf", name));
  EXPECT_FALSE(files::renameBelow(home, "resource/../1001/sco01/1.pdf", "x.pdf"));

  ASSERT_TRUE(files::renameBelow(home, "resource/1001/sco01/1.pdf", "1.unreadable-2.pdf"));
  EXPECT_EQ(files::listDirectory(path("home/resource/1001/sco01")),
            (std::vector<std::string>{"1.unreadable-2.pdf", "1.unreadable.pdf"}));
  EXPECT_EQ(files::readFile(path("home/resource/1001/sco01/1.unreadable-2.pdf")), "unreadable notes");
  EXPECT_FALSE(files::renameBelow(home, "resource/1001/sco01/1.pdf", "1.unreadable-3.pdf")) << "nothing there";
}

TEST_F(Files, CopyFile) {
  write("a", "content");
  ASSERT_TRUE(files::copyFile(path("a"), path("b")));
  write("c", "other");
  ASSERT_TRUE(files::copyFile(path("a"), path("c")));  // overwrites
  EXPECT_EQ(files::readFile(path("c")), "content");
  EXPECT_FALSE(files::copyFile(path("missing"), path("d")));
  EXPECT_FALSE(files::exists(path("d")));
}

TEST_F(Files, PathPieces) {
  const std::tuple<std::string, std::string, std::string> joins[] = {
      {"a", "b", "a/b"},   {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a//", "//b", "a/b"},
      {"/", "b", "/b"},    {"", "b", "b"},     {"a", "", "a"},     {"/docs", "课程.pdf", "/docs/课程.pdf"},
  };
  for (const auto& [a, b, joined] : joins) EXPECT_EQ(files::join(a, b), joined) << a << " + " << b;

  const std::tuple<std::string, std::string, std::string> pieces[] = {
      // path, lastComponent, parentPath
      {"a/b/c.mp4", "c.mp4", "a/b"}, {"/a/b", "b", "/a"}, {"/a", "a", "/"}, {"a", "a", ""},
      {"a/b/", "b", "a"},            {"/", "/", "/"},     {"", "", ""},     {"a//b", "b", "a"},
  };
  for (const auto& [p, last, parent] : pieces) {
    EXPECT_EQ(files::lastComponent(p), last) << p;
    EXPECT_EQ(files::parentPath(p), parent) << p;
  }
}

TEST_F(Files, OneValidatorForNamesFromOutside) {
  const std::pair<std::string, bool> names[] = {
      {"course.mp4", true},
      {"课程 第一讲.pdf", true},
      {".hidden", true},
      {"...", true},
      {"a b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {"a\\b", false},
      {"..\\x", false},
      {std::string("a\0b", 3), false},
      // Control characters: a line break in a course number, a tab, an
      // escape, DEL.
      {"1001\n", false},
      {"10\r01", false},
      {"a\tb", false},
      {"\x1b[31m", false},
      {"a\x7f", false},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
      // 85 Chinese characters are 255 bytes; one more is too long.
      {[] { std::string s; for (int i = 0; i < 85; ++i) s += "课"; return s; }(), true},
      {[] { std::string s; for (int i = 0; i < 86; ++i) s += "课"; return s; }(), false},
  };
  for (const auto& [name, safe] : names) {
    EXPECT_EQ(files::isSafeComponent(name), safe) << testing::PrintToString(name);
  }

  const std::pair<std::string, bool> paths[] = {
      {"a/b/c.xml", true}, {"课程/data.xml", true}, {"a", true},      {"", false},
      {"/etc/passwd", false}, {"a/../b", false},  {"a//b", false},    {"a/b/", false},
      {"./a", false},      {"a\\b/c", false},     {"..", false},    {"1001\n/sco01", false},
  };
  for (const auto& [p, safe] : paths) EXPECT_EQ(files::isSafeRelativePath(p), safe) << p;
}

TEST_F(Files, SafeLongNamesCanBeWrittenAtomically) {
  // The temporary sibling must stay within the name limit too.
  std::string name(255, 'n');
  ASSERT_TRUE(files::isSafeComponent(name));
  ASSERT_TRUE(files::writeFileAtomically(path(name), "x", 0600));
  EXPECT_EQ(files::readFile(path(name)), "x");
}

TEST_F(Files, TemporaryFolders) {
  auto a = files::makeTempDirectory(dir_.path(), "unpack-");
  auto b = files::makeTempDirectory(dir_.path(), "unpack-");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(files::isDirectory(*a));
  EXPECT_EQ(files::parentPath(*a), dir_.path());
  EXPECT_TRUE(files::lastComponent(*a).rfind("unpack-", 0) == 0);
  EXPECT_EQ(files::makeTempDirectory(path("missing"), "x"), std::nullopt);
  EXPECT_EQ(files::makeTempDirectory(dir_.path(), "a/b"), std::nullopt);
}

// A home serves one run at a time. The lock holds while its holder has it;
// another take is turned away naming the holder; looking makes nothing;
// the lock goes with its holder. A descriptor of the lock file that a
// starter locked and handed over passes its lock on.
TEST_F(Files, AHomeIsLockedByOneRunAtATime) {
  using files::HomeLock;
  const std::string home = dir_.path();
  const std::string file = path("run.lock");
  const long self = static_cast<long>(::getpid());
  EXPECT_FALSE(HomeLock::look(home).inUse);
  EXPECT_FALSE(files::exists(file)) << "looking made the lock file";
  {
    HomeLock first = HomeLock::take(home);
    ASSERT_TRUE(first.held()) << std::strerror(first.error());
    EXPECT_EQ(files::readFile(file), std::to_string(self) + "\n");
    EXPECT_EQ(files::permissions(file), 0600);
    HomeLock second = HomeLock::take(home);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error(), EWOULDBLOCK);
    EXPECT_EQ(second.holder(), self);
    const HomeLock::Look look = HomeLock::look(home);
    EXPECT_TRUE(look.inUse);
    EXPECT_EQ(look.holder, self);
    // Moved, it is still held.
    HomeLock moved = std::move(first);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(HomeLock::take(home).held());
  }
  EXPECT_FALSE(HomeLock::look(home).inUse);

  // Another run looking at the lock (look() holds it shared for an
  // instant) turns no run away, whatever process the file names: here the
  // id an earlier run left, now a live process's that holds nothing. The
  // look ends once the run starting is seen waiting for it.
  {
    ASSERT_TRUE(files::writeFileAtomically(file, std::to_string(static_cast<long>(::getppid())) + "\n", 0600));
    const int look = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(look, 0);
    ASSERT_EQ(::flock(look, LOCK_SH | LOCK_NB), 0);
    EXPECT_FALSE(HomeLock::look(home).inUse) << "a look beside a look";
    std::atomic<bool> returned{false};
    std::thread lookEnds([&] {
      while (!returned && !capture_.contains("another run looks at " + file))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::close(look);
    });
    HomeLock taken = HomeLock::take(home);
    returned = true;
    lookEnds.join();
    EXPECT_TRUE(taken.held()) << std::strerror(taken.error()) << ", holder " << taken.holder();
    EXPECT_EQ(files::readFile(file), std::to_string(self) + "\n");
  }

  // Handed over: the lock its starter took passes on, and the descriptor
  // goes to no program this one starts.
  {
    const int starter = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(starter, 0);
    ASSERT_EQ(::flock(starter, LOCK_EX | LOCK_NB), 0);
    HomeLock handed = HomeLock::take(home, starter);
    ASSERT_TRUE(handed.held());
    EXPECT_EQ(::fcntl(starter, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(files::readFile(file), std::to_string(self) + "\n");
    EXPECT_FALSE(HomeLock::take(home).held());
  }
  EXPECT_FALSE(HomeLock::look(home).inUse) << "the handed-over descriptor was let go with the lock";
  // A descriptor of another file is no lock of the home: it is left alone.
  {
    const int other = ::open(path("other").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    HomeLock own = HomeLock::take(home, other);
    EXPECT_TRUE(own.held());
    EXPECT_NE(::fcntl(other, F_GETFD), -1) << "closed a descriptor not its own";
    ::close(other);
  }
  // Nowhere to make it: not held, and why.
  HomeLock nowhere = HomeLock::take(path("missing"));
  EXPECT_FALSE(nowhere.held());
  EXPECT_EQ(nowhere.error(), ENOENT);
  EXPECT_EQ(nowhere.holder(), 0);
}

// Only a regular file of that one name is a home's lock: anything else in
// its place (a hard link to a file elsewhere too) is refused as it stands,
// by a look and by a take (a starter's descriptor opened through it
// included). Nothing is written through a link, a
// dangling one makes nothing, a FIFO is not waited on.
TEST_F(Files, AHomesLockFileThatIsNotARegularFileIsRefused) {
  using files::HomeLock;
  const std::string home = path("home");
  const std::string file = home + "/run.lock";
  const std::string target = path("elsewhere.txt");
  struct Case {
    const char* kind;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a symbolic link", [&] { ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0); }},
      {"a symbolic link", [&] { ASSERT_EQ(::symlink(path("nothing-yet").c_str(), file.c_str()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a folder", [&] { ASSERT_TRUE(files::createDirectories(file)); }},
      // Written through, the process id would truncate the file elsewhere.
      {HomeLock::kHardLink, [&] { ASSERT_EQ(::link(target.c_str(), file.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(files::removeAll(home));
    ASSERT_TRUE(files::removeAll(path("nothing-yet")));
    ASSERT_TRUE(files::createDirectories(home));
    ASSERT_TRUE(files::writeFileAtomically(target, "someone's notes\n"));
    c.plant();
    const HomeLock::Look look = HomeLock::look(home);
    EXPECT_EQ(look.notAFile, c.kind);
    EXPECT_FALSE(look.inUse);
    const HomeLock taken = HomeLock::take(home);
    EXPECT_FALSE(taken.held());
    EXPECT_EQ(taken.notAFile(), c.kind);
    // A starter that opened it anyway hands over no lock.
    const int starter = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
    if (starter >= 0) {
      const HomeLock handed = HomeLock::take(home, starter);
      EXPECT_FALSE(handed.held());
      EXPECT_EQ(handed.notAFile(), c.kind);
      ::close(starter);
    }
    EXPECT_EQ(files::readFile(target), "someone's notes\n");
    EXPECT_FALSE(files::exists(path("nothing-yet"))) << "made through a dangling link";
  }
}

// A relative path names the same place from wherever it is used later.
TEST_F(Files, AbsolutePathsResolveAgainstTheCurrentFolder) {
  const std::string here = std::filesystem::current_path().string();
  const std::string up = files::parentPath(here);
  const std::pair<std::string, std::string> cases[] = {
      {"rel/x", here + "/rel/x"},
      {"rel/x/", here + "/rel/x"},
      {"./rel//x", here + "/rel/x"},
      {"../homes/x", up + "/homes/x"},
      {"a/../b", here + "/b"},
      {"/already/absolute", "/already/absolute"},
      {"", ""},
  };
  for (const auto& [given, absolute] : cases) EXPECT_EQ(files::absolutePath(given), absolute) << given;
}

TEST(FileAddress, ReadsBackTheSamePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/1.pdf", "file:///a/b/1.pdf"},
      {"/a/my notes/100%.html", "file:///a/my%20notes/100%25.html"},
      {"/课程/第一讲.html", "file:///%E8%AF%BE%E7%A8%8B/%E7%AC%AC%E4%B8%80%E8%AE%B2.html"},
      {"/a/q?x#y", "file:///a/q%3Fx%23y"},
  };
  for (const auto& [path, address] : cases) {
    EXPECT_EQ(files::fileAddressOf(path), address);
    EXPECT_EQ(files::pathOfFileAddress(address), path);
  }
}

}  // namespace
