#pragma once
// File-system helpers used throughout the client. Paths are UTF-8 text.
// Failures are reported by return value (false, -1 or nullopt) and logged,
// with errno left telling why (writing the line never changes it); nothing
// here throws.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base::files {

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isFile(const std::string& path);

// Creates the folder and every missing parent. True when it exists afterwards.
bool createDirectories(const std::string& path);

// Removes a file or a folder with everything in it. True when nothing is
// left at the path (including when nothing was there).
bool removeAll(const std::string& path);

// Removes everything inside the folder, keeping the folder itself.
bool emptyDirectory(const std::string& path);

// Size of one file in bytes, or -1 when it is not a readable file.
int64_t fileSize(const std::string& path);

// Total size of every regular file below the folder (links are not followed);
// 0 for a missing folder.
int64_t directorySize(const std::string& path);

// Free bytes on the file system holding the path, or -1.
int64_t freeSpace(const std::string& path);
// Size in bytes of the file system holding the path, or -1.
int64_t totalSpace(const std::string& path);

// Names (not paths) of the entries directly inside a folder, sorted.
std::vector<std::string> listDirectory(const std::string& path);

std::optional<std::string> readFile(const std::string& path);

// The regular file at the path, read whole: never through a link, never
// waiting on a FIFO. nullopt when there is none to read, with errno telling
// why (ENOENT: nothing there); `notAFile`, when given, then names what
// stands at the path instead ("a symbolic link", "a FIFO", "a folder", "a
// socket", "a device"), and is emptied otherwise.
std::optional<std::string> readRegularFile(const std::string& path, std::string* notAFile = nullptr);
// What stands at the path when it is neither a regular file nor nothing (a
// link is not followed): "a symbolic link", "a FIFO"...; empty otherwise.
std::string notAFileAt(const std::string& path);

// Writes through a working file beside the path (createWorkingFile) and
// renames it over the path, so a reader never sees a half-written file.
// `mode` sets the permissions of the new file (for example 0600 for
// owner-only files).
bool writeFileAtomically(const std::string& path, const std::string& data, unsigned mode = 0644);
// The same in two steps, for a file that must pass a check before it takes
// the place of the one there: writeAside writes the data, flushed, into a
// working file beside the path and answers that file's path (nullopt,
// logged, when it cannot); putInPlace renames it over the path, or
// discardAside removes it.
std::optional<std::string> writeAside(const std::string& path, const std::string& data, unsigned mode = 0644);
// writeAside, with `meanwhile` run (on the calling thread) while the data
// are flushed on a thread of its own: the data are written before it
// starts, so it may let them go (a long answer parsed as it is stored).
// `meanwhile` runs also when nothing could be written.
std::optional<std::string> writeAside(const std::string& path, const std::string& data,
                                      const std::function<void()>& meanwhile, unsigned mode = 0644);
bool putInPlace(const std::string& aside, const std::string& path);
// putInPlace for a thread that must not wait (the main loop): what the
// replacement costs in time, letting the replaced file's blocks go (tens of
// megabytes of a long answer) and flushing the folder's names, is handed to
// `later` (the background pool) to run. The name holds the old file or the
// new one throughout, and the new one's data are flushed before it takes
// the name, as with putInPlace.
bool putInPlace(const std::string& aside, const std::string& path,
                const std::function<void(std::function<void()>)>& later);
void discardAside(const std::string& aside);

// Writes the whole buffer to the descriptor, going on after short writes
// and interrupted calls. False, with errno telling why, when a write fails.
bool writeAll(int fd, const char* data, size_t size);

// A new file for one step to write before it takes its place: made in
// `folder` under a name no other step has, "." + `name` (at most its first
// 100 bytes, cut between two characters) + stagingMark("part") + six random
// characters, so that one a killed run left is swept. Created exclusively (never an existing file or
// a link) with the permissions `mode`, open for writing; the caller closes
// the descriptor. nullopt, with errno telling why, when it cannot be made
// (not logged: the caller says what failed).
struct WorkingFile {
  int fd = -1;
  std::string path;
};
std::optional<WorkingFile> createWorkingFile(const std::string& folder, const std::string& name, unsigned mode = 0600);

// Moves a file or folder; an existing destination is replaced. A file over
// a file (or over nothing) is one rename, so the destination's name always
// holds the old file or the new one; the file is flushed to disk first, and
// the rename after it. A folder, or a move between a file and a folder,
// sets the old destination aside until the new one is in place.
bool moveReplacing(const std::string& from, const std::string& to);

// Flushes a file's data to disk (fsync). False when it cannot be opened or
// flushed (logged).
bool syncFile(const std::string& path);

bool copyFile(const std::string& from, const std::string& to);

// Permission bits of a file (for example 0600), or -1.
int permissions(const std::string& path);

// Narrows an existing path to its owner: 0700 for a folder, 0600 for
// anything else. False when it is missing, is a symbolic link (never
// followed) or cannot be changed (logged).
bool restrictToOwner(const std::string& path);

// Creates the folder and every missing parent, then narrows it to its owner
// (0700). True when it exists afterwards with those permissions.
bool createPrivateDirectory(const std::string& path);

// Joins two path pieces with exactly one "/" between them.
std::string join(const std::string& a, const std::string& b);

// Last component of a path ("a/b/c.mp4" gives "c.mp4").
std::string lastComponent(const std::string& path);

// Folder part of a path ("a/b/c.mp4" gives "a/b").
std::string parentPath(const std::string& path);

// The one validator for names that come from outside (server, package, user)
// and become a single path component: non-empty, not "." or "..", no "/",
// "\\" or control character (NUL, a line break, DEL...), at most 255
// bytes. A name that fails makes the operation fail; it is never rewritten.
bool isSafeComponent(const std::string& name);

// A relative path from outside, each of whose "/"-separated components passes
// isSafeComponent (no absolute paths, no empty components).
bool isSafeRelativePath(const std::string& path);

// The local path a file address names: "file:///a/b%20c.pdf" (percent
// escapes decoded, any "?query" or "#fragment" dropped) or a bare "/a/b";
// nullopt for any other address.
std::optional<std::string> pathOfFileAddress(const std::string& address);
// The file address of an absolute path: "file://" and the path with every
// byte but letters, digits, "-._~" and "/" percent-encoded, so that
// pathOfFileAddress reads the same path back.
std::string fileAddressOf(const std::string& path);

// The running program's own file (/proc/self/exe), or "" when unknown.
std::string executablePath();

// Where an installed program keeps its files: `relative` below the
// installation prefix, the parent of the folder holding the executable
// ("<prefix>/bin/orvane" gives "<prefix>/<relative>"). "" when nothing is
// there, as for a program run from its build folder.
std::string installedPath(const std::string& relative);

// True when the folder exists (or can be made) and a file can be created in it.
bool isWritableDirectory(const std::string& path);

// A fresh, empty temporary folder under `parent` (mkdtemp).
std::optional<std::string> makeTempDirectory(const std::string& parent, const std::string& prefix = "tmp");

// Working names. A step that works beside its target (an unpack's staging
// folder, a file written under another name until it is whole, an old copy
// set aside, what a removal set aside) names what it makes with
// stagingMark(kind): "." + kind + "-", then a mark of this run of the
// program and "-" (".unzip-3f09c2a17b4e-"). A step cut off by the end of
// its process leaves such names behind; a home serves one run at a time
// (HomeLock), so every working name of another mark is an earlier run's
// and sweepLeftovers removes it, never one of this run, whose step may own
// it. Kinds: "unzip", "replaced", "part", "removed".
//
// A working name is known by its whole shape, never by a mark somewhere
// in it (a name from a server may hold one): ".unzip-<mark>-XXXXXX" (an
// unpack's staging folder or the copy it set aside),
// ".<name>.part-<mark>-XXXXXX" (createWorkingFile; a database made there
// keeps its "-journal", "-wal" or "-shm" beside it under that name too),
// ".<name>.replaced-<mark>-XXXXXX" (moveReplacing's old copy) and
// ".<name>.removed-<mark>-XXXXXX" (a removal's holder), where <name> is at
// most the first 100 bytes of the target's name, <mark> twelve hex digits
// and XXXXXX six letters or digits.
std::string stagingMark(const std::string& kind);

// True when the name is a working name of another run (an earlier one).
bool isLeftover(const std::string& name);
// True when the name is a working name of any run, this one included: no
// content of its own (sizes leave it out).
bool isWorkingName(const std::string& name);
// Which removals an earlier run left unfinished a sweep may finish: the
// folder (a path) a removal's holder lies in, the target its note names
// there and what the note says the steps at work made (paths below that
// folder, each at or below the target). A removal notes only what an
// unpack makes, so only its caller knows where that can be.
using MayFinish = std::function<bool(const std::string& folder, const std::string& target,
                                     const std::vector<std::string>& outputs)>;
// Removes the leftovers directly inside the folder and, `depth` levels
// down, in the folders below it (links in their place are removed, never
// followed or looked into); answers how many went. An old copy that a move
// had set aside (".<name>.replaced-...", holding <name>: a folder or a
// file, never a link) is put back in its place when the move was cut
// before the new one took it; a removal that an earlier run left
// unfinished (setAsideToRemove: its holder keeps a note) is finished first
// when `mayFinish` answers for it (none without it): any other holder goes
// as the leftover it is, with what it holds and nothing outside it. With
// `removeLater`, each leftover is handed to it rather than removed here
// (to remove on another thread: no step of this run uses an earlier run's
// name), once put back or finished.
size_t sweepLeftovers(const std::string& folder, int depth = 0,
                      const std::function<void(const std::string& path)>& removeLater = {},
                      const MayFinish& mayFinish = {});

// Removing in two steps. What a removal removes leaves its name at once,
// moved into a holder: a folder beside the removal's target, named
// ".<target>" + stagingMark("removed") + six random characters, each
// thing in it under a number. Deleting the holder (removeBelow) may then
// come later and on any thread: nothing of this run uses it, and one an
// earlier run left is swept. Below `root` nothing is followed through a
// link (as removeBelow).
//
// setAsideToRemove sets `relative` aside whole, or with keepFolder what is
// inside it (a link or a file there goes itself). Steps of this run still
// at work there (an unpack) are to make `outputs` (paths below `root`, at
// or below `relative`; an unpack's "data"): the folders holding them and
// those on the way there stay, with this run's unpack staging folders and
// removal holders in them, and everything else in them is set aside, an
// earlier copy at an output's name too. What those steps make is set
// aside by finishSetAsideToRemove once they have ended; until then the
// holder keeps a note of the outputs, so that should this run end first,
// the sweep of a later one removes them (and the folders on the way left
// empty) before it removes the holder.
struct SetAside {
  std::string holder;  // below `root`; empty when nothing was set aside
  bool whole = true;   // false when something could not be moved (logged)
};
// nullopt (logged, errno telling why) for a path that is not safe or
// passes through a link, or a holder that cannot be made.
std::optional<SetAside> setAsideToRemove(const std::string& root, const std::string& relative, bool keepFolder,
                                      const std::vector<std::string>& outputs = {});
// Once the steps have ended: sets their outputs aside into `holder` (made
// now when empty and there is something to move), removes the folders on
// the way to them that stand empty, from an output's folder up to
// `relative` (`relative` itself only without keepFolder), and drops the
// note. Answers the holder below `root` (empty: nothing to delete).
std::string finishSetAsideToRemove(const std::string& root, const std::string& relative, bool keepFolder,
                           const std::string& holder, const std::vector<std::string>& outputs);

// Below a folder without following links. `relative` is made of safe
// components (isSafeRelativePath); each of its folders is opened from
// `root` without following a link (O_NOFOLLOW), so a link planted on the
// way never leads the step elsewhere: the path is refused instead (logged).
//
// Creates `relative` and its missing parents as folders. True when it is a
// folder afterwards, reached without a link.
bool createBelow(const std::string& root, const std::string& relative);
// Removes `relative` (with keepFolder, only what is inside it) and
// everything below it, never following a link: a link at the end is
// removed itself, a link on the way refuses the whole removal. True when
// nothing (or, keepFolder, nothing inside) is left.
bool removeBelow(const std::string& root, const std::string& relative, bool keepFolder = false);
// Gives the entry `relative` the name `name` in its own folder, never
// replacing anything there: false with errno EEXIST when the name is
// taken. The rename is flushed to disk. False (logged, errno telling why)
// also for a name that is not a safe component or a link on the way.
bool renameBelow(const std::string& root, const std::string& relative, const std::string& name);
// Sets the entry `relative` below `root`, which does not read, aside beside
// itself (renameBelow) under the first free name of "<stem>.unreadable<ext>",
// "<stem>.unreadable-2<ext>", ... ("1.unreadable.pdf" for "1.pdf"), so that
// nothing is ever written over it and no other file is replaced. The name
// it was given, or nullopt (logged) when none of the first 99 was free or
// the rename failed. With `keepName`, a file keeps its own name as well:
// the set-aside name is a second name of it (a hard link), and the caller
// puts what replaces it over the first in one rename, so that a process
// ended between the two steps leaves the file at its name, never nothing
// there; an entry that takes no second name (a folder, a file system
// without links) is renamed as above.
std::optional<std::string> setAsideBelow(const std::string& root, const std::string& relative,
                                         bool keepName = false);
// Whether removeBelow would reach `relative`: it is a safe relative path and
// no link lies on the way to it (a path with nothing there is reached).
bool reachableBelow(const std::string& root, const std::string& relative);

// A home folder serves one run of the client at a time. The run holds an
// exclusive advisory lock (flock) on "<home>/run.lock" for as long as it
// lasts; the system lets go of it when the process ends however it ends,
// so a killed run leaves no lock behind. The file holds the process id of
// the run that holds it, for a run turned away to name.
//
// Only a regular file there, of that one name, is a lock: anything else (a
// link, a FIFO, a folder, a hard link to a file elsewhere...) is refused as
// it stands, never opened through a link, never written, and never waited
// on.
class HomeLock {
 public:
  static constexpr const char* kFileName = "run.lock";
  static constexpr const char* kHardLink = "a hard link to a file with another name";

  // Takes the lock of the folder `home` (which must exist) for this
  // process, making the file when missing, and writes this process's id
  // into it. `handedOver` is a descriptor of that file which the process
  // that started this one locked and left open to it (scripts/run locks the
  // home before it starts its server): the lock then passes to this process
  // without a moment free. Not held: another run holds it (holder(), and
  // error() is EWOULDBLOCK), something other than a regular file stands in
  // its place (notAFile()), or the file could not be made or locked
  // (error(), an errno; not logged: the caller says what failed).
  static HomeLock take(const std::string& home, int handedOver = -1);

  // How the lock of `home` stands now, looked at without making or
  // writing anything. The look holds the lock shared for an instant, which
  // a run starting then waits out (whatever process id the file names).
  struct Look {
    bool inUse = false;    // another run holds it
    long holder = 0;       // that run's process id (0 when not told)
    std::string notAFile;  // what stands in place of the file (see notAFile())
    // The file is there but a run could not open it as it does (for
    // reading and writing): the errno, else 0.
    int cannotOpen = 0;
  };
  static Look look(const std::string& home);

  HomeLock() = default;
  HomeLock(HomeLock&& other) noexcept;
  HomeLock& operator=(HomeLock&& other) noexcept;
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;
  // Lets the lock go (the end of the process does the same).
  ~HomeLock();

  bool held() const { return fd_ >= 0; }
  // The process id of the run that holds the lock instead (0 when it is
  // not told or when the lock could not be had for another reason).
  long holder() const { return holder_; }
  int error() const { return error_; }
  // What stands at the lock file's name in place of a regular file ("a
  // symbolic link", "a FIFO", "a folder", "a socket", "a device", or
  // kHardLink: a file with another name too, whose other name a write
  // would reach), or empty.
  const std::string& notAFile() const { return notAFile_; }

 private:
  int fd_ = -1;
  long holder_ = 0;
  int error_ = 0;
  std::string notAFile_;
};

// The path made absolute against the current folder (".." and links on the
// way resolved as the system would resolve them now), so that it names the
// same place whatever the current folder later is; an absolute path is
// answered as it is.
std::string absolutePath(const std::string& path);

}  // namespace base::files
