#pragma once
// The signed-in user's folder tree under Documents and the few file
// operations the screens and services share.
//
//   Documents/<user id>/          QoDownloadPath()
//     db/Orvane.sqlite            databasePath()
//     json/ json/subject/         cached server answers
//     course/<course no>/...      course packages and lesson folders
//     resource/ temporary/ upload/ file/ temp/
//
// Each user who signs in gets a tree of their own; a second sign-in points
// QoDownloadPath at the new user's folder and leaves the first one alone.
// A user id that is blank or not a safe path component
// (base::files::isSafeComponent) gives no folder: nothing is created and
// QoDownloadPath keeps its value.
//
// THREADS: called from the main thread and from background queues.
// QoDownloadPath is written only at sign-in and restore; reads and writes are
// guarded so a reader never sees a torn value. Operations report no errors:
// what cannot be made or removed is left as it is; sizes of missing items
// are 0.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace base {
class AppContext;
}

class FileManager {
 public:
  static constexpr const char* kDatabaseFileName = "Orvane.sqlite";

  // Logs "filepath = <Documents path>".
  explicit FileManager(base::AppContext& context);

  // The single instance of the current application context.
  static FileManager& sharedManager();

  // The user's folder: Documents/<userID>, or nullopt when the id is blank
  // or not a safe path component.
  std::optional<std::string> userFolderFor(const std::string& userID) const;

  // After a sign-in, with the signed-in user's id (Login::ID): sets
  // QoDownloadPath to the user's folder, stores 1 under "DownDefinition" and
  // "ChangeDefinition" where they hold no value (written to disk at once),
  // and creates "db", "json/subject", "course", "resource", "temporary",
  // "upload", "file" and "temp". False (nothing changed) for a refused id;
  // false too when a folder of the tree could not be made (every one is
  // tried; errno tells why the first failed).
  bool createAllDirectory(const std::string& userID);
  // The tree of createAllDirectory at the user folder `folder`, made
  // without making it the current one (a sign-in builds its member's files
  // before it commits). False as createAllDirectory.
  bool createUserTree(const std::string& folder);

  // Creates QoDownloadPath/<relativePath> with missing parents unless
  // a folder exists there. Nothing below the user folder is followed: a
  // link (or a file) on the way refuses the path. True when it is a folder
  // reached without a link afterwards; false (logged) without a user
  // folder, for a relative path not made of safe components, or a refused
  // one. Writers make their folder through it before they write there.
  bool createDirectory(const std::string& relativePath);

  // True when a file or folder exists at the absolute path.
  bool fileExists(const std::string& path) const;
  // Removes the file or the whole folder at the path, if any. Below the
  // user folder as deleteBelowUserFolder (no link followed). Elsewhere the
  // same way (what it removes leaves its name at once, beside it), and
  // never the folder of the user signed in when it is asked, nor a folder
  // holding it.
  void deleteFolderPath(const std::string& path);

  // Removes QoDownloadPath/<relativePath>, or with keepFolder only what is
  // inside it. The path must be made of safe components
  // (base::files::isSafeRelativePath), and no link on the way is followed
  // (a link at the end is removed itself, one on the way refuses the path),
  // so nothing outside the user's folder is ever removed; a refused path
  // (or no user folder) is logged and gives false.
  // What it removes leaves its name at once, set aside beside it
  // (base::files::setAsideToRemove), and is deleted on the background pool:
  // the main loop never waits for a large tree, and should the run end
  // first the next one sweeps it. A package being unpacked there (or
  // waiting to be, UnpackQueue) keeps the folders it works in, and what it
  // makes goes once it has ended (UnpackQueue::afterUnpacks); anything
  // made there after the removal was asked stays. True when nothing (or,
  // keepFolder, nothing inside) is left standing.
  bool deleteBelowUserFolder(const std::string& relativePath, bool keepFolder = false);
  // Whether deleteBelowUserFolder would reach the path (no user folder, an
  // unsafe path or a link on the way: false).
  bool canDeleteBelowUserFolder(const std::string& relativePath) const;

  // The part of an absolute path below the user folder ("course/1001/x"),
  // or nullopt when the path does not lie below it.
  std::optional<std::string> belowUserFolder(const std::string& path) const;

  // Removes what steps cut off by the end of an earlier run left in the
  // user's tree (base::files::sweepLeftovers): unpack staging folders,
  // files written under a working name, old copies set aside, removals
  // not finished (finished now). Folders are looked at down to the lesson
  // folders ("course/<no>/<lesson>"), and in Documents beside and at the
  // top of every member's folder; links are not followed; what is found is
  // deleted on the background pool. A removal is finished from its
  // holder's note only where the client's removals leave one (in
  // Documents, a member's "course" or a course's folder) and only when the
  // note names lessons' "data" folders (all an unpack makes): any other
  // holder goes with what it holds and nothing else. Run whenever a user
  // folder comes into use (sign-in and restore); what a step of this run
  // is making is never touched.
  void sweepLeftovers();

  // flag true: free space of the file system holding the home folder, in
  // gigabytes (bytes / 1024^3). flag false: the size of "course/<courseNO>"
  // under the user's folder in megabytes (bytes / 1048576), summing the
  // regular files below it (folders, links and working names not
  // counted); 0 when it does not exist, holds nothing, or the course
  // number is not a safe name. A lesson folder is measured as
  // "<courseNO>/<lesson folder>". Counted here unless a count kept since
  // the folder last changed answers (countedCourseSize; looked at here).
  double getFreeStorage(bool flag, const std::string& courseNO) const;
  // The size getFreeStorage(false, courseNO) gives, without making the
  // caller wait and without looking into the folder on the main loop: a
  // count is kept until the client changes the course's folders (its
  // change stamp, courseFoldersChanged: every download, unpack, removal,
  // folder made and sweep), and answered at once; else nullopt, and the
  // folder is counted on the background pool, `counted` running on the
  // main loop once the count is in. A count answered at once is checked
  // on the pool against the folder as it stands (the names, kinds, sizes
  // and times of its entries and of those of the folders directly in it):
  // should something outside the client have changed it, the counts of
  // its course are dropped and `counted` runs, for the caller to ask
  // again. A missing
  // folder (or a link in its place) is 0 at once. Main loop only.
  std::optional<double> countedCourseSize(const std::string& courseNO, std::function<void()> counted = {});
  // The change stamp of the sizes: `path` (absolute), a file or folder in a
  // member's course folders or holding them, changed or is about to. Every
  // step of FileManager that changes them calls it, and so do the steps
  // that change them otherwise (an unpack, a downloaded file or manifest
  // put in place). A change below "course/<no>" stales the counts of that
  // course and its lessons; one holding "course", every count. Any thread.
  void courseFoldersChanged(const std::string& path);

  // Total and free bytes of the file system holding the home folder (-1
  // when unknown), or the figure set with setStorageOverride.
  struct Storage {
    int64_t total = -1;
    int64_t free = -1;
  };
  Storage homeStorage() const;
  // Tests set the figures the storage lines show (nullopt: the real ones).
  void setStorageOverride(std::optional<Storage> storage);

  // Size of the item at the path (its own size attribute; links not
  // followed), 0 when nothing is there.
  uint64_t fileSizeAtPath(const std::string& path) const;

  // The user's root folder; empty before any sign-in or restore. Setting
  // another folder sweeps its leftovers (sweepLeftovers).
  std::string QoDownloadPath() const;
  void setQoDownloadPath(const std::string& path);

  // QoDownloadPath/db/Orvane.sqlite; empty while there is no user folder.
  std::string databasePath() const;

 private:
  // Whether the absolute path is the user folder or a folder holding it.
  bool holdsUserFolder(const std::string& path) const;
  // QoDownloadPath/course/<courseNO>, or "" (no user folder, unsafe path).
  std::string courseFolder(const std::string& courseNO) const;
  // Keeps the bytes of `folder`, counted while it stood as `state` says,
  // from change number `since` on (unless a change came since).
  void keepCount(const std::string& folder, const std::string& state, uint64_t bytes, uint64_t since) const;
  // The number of the last change (courseFoldersChanged).
  uint64_t changeNumber() const;
  // Whether no change of the client's reached `folder` after change number
  // `since`. Under mutex_.
  bool heldSince(const std::string& folder, uint64_t since) const;

  // A folder's size as last counted, by absolute path.
  struct SizeCount {
    std::string state;  // how the folder stood when counted
    uint64_t bytes = 0;
    uint64_t since = 0;  // the change number the count began after
    uint64_t kept = 0;   // which count this is
    bool known = false;
    bool counting = false;
    bool checking = false;  // looked at again on the pool
    std::vector<std::function<void()>> waiting;
    std::vector<std::function<void()>> checkWaiting;
  };

  base::AppContext& context_;
  mutable std::mutex mutex_;
  std::string root_;
  std::optional<Storage> storageOverride_;
  mutable std::map<std::string, SizeCount> sizes_;
  mutable uint64_t keptCounts_ = 0;
  // Changes of the course folders, numbered: the last one of each course
  // folder, and the last one of them all.
  uint64_t changes_ = 0;
  uint64_t everythingChanged_ = 0;
  std::map<std::string, uint64_t> changedCourses_;
};
