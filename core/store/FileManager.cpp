#include "core/store/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "core/store/UnpackQueue.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// The sub-folders of a user's tree, in the order they are made ("json" comes
// into being as the parent of "json/subject").
constexpr const char* kTree[] = {"db", "json/subject", "course", "resource", "temporary", "upload", "file", "temp"};

// Stores 1 under a quality default that holds no value; true when it wrote.
bool fillQualityDefault(base::UserDefaults& defaults, const char* key) {
  if (defaults.has(key)) return false;
  defaults.setInteger(key, 1);
  return true;
}

// Deletes a holder of what a removal set aside, on the background pool:
// its name is a working one of this run, so nothing else reaches it, and
// should the run end first the next one sweeps it.
void deleteLater(const std::string& root, const std::string& holder) {
  if (holder.empty()) return;
  dispatch::global([root, holder] { base::files::removeBelow(root, holder); });
}

// Removes `relative` below `root` (keepFolder: what is inside it): what
// stands there leaves its name at once (base::files::setAsideToRemove) and
// is deleted on the background pool, so the main loop never waits on a
// large tree. Unpacks at work there (or waiting to) keep the folders they work
// in, and what they make goes once they have ended, in their turn
// (UnpackQueue::afterUnpacks), never what was made after the removal was
// asked. True when nothing (keepFolder: nothing inside) is left standing.
bool removeInTurn(const std::string& root, const std::string& relative, bool keepFolder) {
  auto& unpacks = UnpackQueue::shared();
  const std::string target = base::files::join(root, relative);
  std::vector<std::string> outputs;
  for (const std::string& destination : unpacks.destinationsAt(target))
    if (destination == target || destination.rfind(target + "/", 0) == 0)
      outputs.push_back(destination.substr(root.size() + 1));
  auto aside = base::files::setAsideToRemove(root, relative, keepFolder, outputs);
  if (!aside) return false;
  if (outputs.empty()) {
    deleteLater(root, aside->holder);
    return aside->whole;
  }
  base::log::format("FileManager: %s is being unpacked into: what the unpack makes goes once it has ended",
                    target.c_str());
  unpacks.afterUnpacks(target, [root, relative, keepFolder, holder = aside->holder, outputs, target] {
    deleteLater(root, base::files::finishSetAsideToRemove(root, relative, keepFolder, holder, outputs));
    FileManager::sharedManager().courseFoldersChanged(target);
  });
  return aside->whole;
}

// How a folder stands, for a size counted of it: the names, kinds, sizes
// and times of the entries in it and in the folders directly inside it
// (working names left out). A file or folder made, moved or removed there
// changes it, and so does one deeper in a lesson's package: an unpack
// moves the package's folder. A file system stamps times by a coarse
// clock, so a change in the same tick as an earlier one may leave them as
// they were: a state whose newest time is that recent is not `settled`,
// and a count made of it is not kept.
struct FolderState {
  std::string text;
  bool settled = false;
};

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Two ticks of the clock the file system stamps times by, and at least 20 ms.
int64_t settlingNanoseconds() {
  static const int64_t margin = [] {
    struct timespec tick {};
    const int64_t ns = ::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0 ? nanoseconds(tick) : 10000000;
    return std::max<int64_t>(20000000, 2 * ns);
  }();
  return margin;
}

// nullopt when the folder is not one (or a link).
std::optional<FolderState> stateOf(const std::string& folder) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FolderState state;
  int64_t newest = 0;
  auto stamp = [&](const struct stat& st) {
    const int64_t figures[] = {static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_mode),
                               static_cast<int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    state.text.append(reinterpret_cast<const char*>(figures), sizeof figures);
    newest = std::max({newest, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)});
  };
  // The open folder and each of its entries, in name order; `inner` looks
  // into a folder among them too.
  std::function<void(int, bool)> look = [&](int dir, bool inner) {
    struct stat self {};
    if (::fstat(dir, &self) == 0) stamp(self);
    const int listed = ::dup(dir);
    DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!d) {
      if (listed >= 0) ::close(listed);
      return;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && !base::files::isWorkingName(e->d_name))
        names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      struct stat st {};
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      state.text += name;
      state.text += '\0';
      stamp(st);
      if (inner && S_ISDIR(st.st_mode)) {
        const int below = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
          look(below, false);
          ::close(below);
        }
      }
    }
  };
  look(fd, true);
  ::close(fd);
  state.settled = newest < nanoseconds(now) - settlingNanoseconds();
  return state;
}

// Whether a count made between the two states may be kept: the folder
// stood still, settled, the while.
bool stoodStill(const std::optional<FolderState>& before, const std::optional<FolderState>& after) {
  return before && after && before->settled && before->text == after->text;
}

// The bytes of the regular files below a folder: folders, links and
// working names (what a step is making or a removal set aside) add
// nothing.
uint64_t bytesBelow(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    const fs::file_status kind = it->symlink_status(kindError);
    if (base::files::isWorkingName(it->path().filename().string())) {
      if (fs::is_directory(kind)) it.disable_recursion_pending();
      continue;
    }
    if (!fs::is_regular_file(kind)) continue;
    std::error_code sizeError;
    const auto size = it->file_size(sizeError);
    if (!sizeError) total += size;
  }
  return total;
}

double megabytes(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

}  // namespace

FileManager::FileManager(base::AppContext& context) : context_(context) {
  base::log::format("filepath = %s", context_.documentsDirectory().c_str());
}

FileManager& FileManager::sharedManager() { return base::AppContext::current().single<FileManager>(); }

std::optional<std::string> FileManager::userFolderFor(const std::string& userID) const {
  if (!base::files::isSafeComponent(userID) || userID.find_first_not_of(" \t\r\n") == std::string::npos) {
    return std::nullopt;
  }
  return base::files::join(context_.documentsDirectory(), userID);
}

bool FileManager::createAllDirectory(const std::string& userID) {
  auto folder = userFolderFor(userID);
  if (!folder) {
    base::log::line("FileManager: refused a user id that cannot name a folder");
    return false;
  }
  setQoDownloadPath(*folder);

  auto& defaults = context_.userDefaults();
  if (fillQualityDefault(defaults, "DownDefinition")) defaults.synchronize();
  if (fillQualityDefault(defaults, "ChangeDefinition")) defaults.synchronize();
  return createUserTree(*folder);
}

bool FileManager::createUserTree(const std::string& folder) {
  // The user's study record, answers and files are the user's alone:
  // owner-only folders, like the defaults and the credential store (an
  // existing tree is narrowed too).
  // Every folder is tried; the answer tells whether the whole tree stands,
  // with errno telling why the first one that failed did.
  bool whole = true;
  int why = 0;
  auto made = [&whole, &why](bool ok) {
    if (!ok && whole) why = errno;
    whole = whole && ok;
  };
  made(base::files::createPrivateDirectory(folder));
  for (const char* relative : kTree) {
    made(base::files::createBelow(folder, relative));
    const std::string path = base::files::join(folder, relative);
    base::files::restrictToOwner(path);
    if (std::string parent = base::files::parentPath(relative); !parent.empty())
      base::files::restrictToOwner(base::files::join(folder, parent));
  }
  errno = why;
  return whole;
}

bool FileManager::createDirectory(const std::string& relativePath) {
  std::string root = QoDownloadPath();
  if (root.empty()) {
    base::log::format("FileManager: no user folder for %s", relativePath.c_str());
    return false;
  }
  if (!base::files::isSafeRelativePath(relativePath)) {
    base::log::format("FileManager: refused folder name %s", relativePath.c_str());
    return false;
  }
  const bool made = base::files::createBelow(root, relativePath);
  const int why = errno;  // a caller tells a full disk apart
  courseFoldersChanged(base::files::join(root, relativePath));
  errno = why;
  return made;
}

bool FileManager::fileExists(const std::string& path) const {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::status(path, ec));
}

std::optional<std::string> FileManager::belowUserFolder(const std::string& path) const {
  const std::string root = QoDownloadPath();
  if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/')
    return std::nullopt;
  std::string relative = path.substr(root.size() + 1);
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  return relative;
}

void FileManager::deleteFolderPath(const std::string& path) {
  if (auto relative = belowUserFolder(path)) {
    deleteBelowUserFolder(*relative);
    return;
  }
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return;
  // The folder in use, database open, is never removed.
  if (holdsUserFolder(path)) {
    base::log::format("FileManager: %s holds the signed-in user's folder: kept", path.c_str());
    return;
  }
  const std::string parent = base::files::parentPath(path);
  const std::string name = base::files::lastComponent(path);
  if (parent.empty() || !base::files::isSafeComponent(name)) {
    base::log::format("FileManager: refused to delete \"%s\"", path.c_str());
    return;
  }
  removeInTurn(parent, name, false);
  courseFoldersChanged(path);
}

bool FileManager::holdsUserFolder(const std::string& path) const {
  const std::string root = QoDownloadPath();
  if (root.empty() || path.empty()) return false;
  // "." for the folder itself, a name for one below it, ".." on the way out.
  const fs::path inside = fs::path(root).lexically_normal().lexically_relative(fs::path(path).lexically_normal());
  return !inside.empty() && *inside.begin() != "..";
}

bool FileManager::deleteBelowUserFolder(const std::string& relativePath, bool keepFolder) {
  const std::string root = QoDownloadPath();
  if (root.empty() || !base::files::isSafeRelativePath(relativePath)) {
    base::log::format("FileManager: refused to delete \"%s\"", relativePath.c_str());
    return false;
  }
  const bool removed = removeInTurn(root, relativePath, keepFolder);
  courseFoldersChanged(base::files::join(root, relativePath));
  return removed;
}

bool FileManager::canDeleteBelowUserFolder(const std::string& relativePath) const {
  const std::string root = QoDownloadPath();
  return !root.empty() && base::files::reachableBelow(root, relativePath);
}

namespace {

std::vector<std::string> componentsOf(const std::string& relative) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= relative.size();) {
    const size_t slash = std::min(relative.find('/', start), relative.size());
    parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The removals a sweep of the members' folders may finish: a removal keeps
// a note only of what an unpack at work made, and an unpack makes only a
// lesson's package folder, "<Documents>/<member>/course/<no>/<lesson>/data".
// The removals that reach one remove a member's folder (the cache
// clearing's: its holder lies in Documents), a course (in the member's
// "course") or a lesson (in its course's folder); a note anywhere else, or
// naming anything else, is no removal of the client's.
base::files::MayFinish unpackRemovals(const std::string& documents) {
  return [documents](const std::string& folder, const std::string&, const std::vector<std::string>& outputs) {
    std::vector<std::string> at;
    if (folder != documents) {
      if (!folder.starts_with(documents + "/")) return false;
      at = componentsOf(folder.substr(documents.size() + 1));
    }
    const bool holderPlace = at.empty() || ((at.size() == 2 || at.size() == 3) && at[1] == "course");
    if (!holderPlace || outputs.empty()) return false;
    return std::all_of(outputs.begin(), outputs.end(), [&](const std::string& output) {
      std::vector<std::string> path = at;
      for (std::string& part : componentsOf(output)) path.push_back(std::move(part));
      return path.size() == 5 && path[1] == "course" && path[4] == "data" &&
             std::none_of(path.begin(), path.end(), [](const std::string& part) {
               return !base::files::isSafeComponent(part) || base::files::isWorkingName(part);
             });
    });
  };
}

}  // namespace

void FileManager::sweepLeftovers() {
  const std::string root = QoDownloadPath();
  std::error_code ec;
  if (root.empty() || !fs::is_directory(fs::symlink_status(root, ec))) return;
  // What it finds goes on the background pool: nothing of this run uses
  // an earlier run's names.
  auto removeLater = [](const std::string& path) { dispatch::global([path] { base::files::removeAll(path); }); };
  const std::string documents = context_.documentsDirectory();
  const auto mayFinish = unpackRemovals(documents);
  // What lies beside the members' folders (a member's folder the cache
  // clearing removed leaves its holder there) and at their tops...
  base::files::sweepLeftovers(documents, 0, removeLater, mayFinish);
  for (const std::string& name : base::files::listDirectory(documents)) {
    const std::string folder = base::files::join(documents, name);
    if (folder != root && !base::files::isLeftover(name) && fs::is_directory(fs::symlink_status(folder, ec)))
      base::files::sweepLeftovers(folder, 0, removeLater, mayFinish);
  }
  // ...and this member's, down to "course/<no>/<lesson>": the lesson folder
  // holds the unpack's staging folders; its "data" is the package's own.
  base::files::sweepLeftovers(root, 3, removeLater, mayFinish);
  courseFoldersChanged(root);
}

FileManager::Storage FileManager::homeStorage() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (storageOverride_) return *storageOverride_;
  }
  return Storage{base::files::totalSpace(context_.home()), base::files::freeSpace(context_.home())};
}

void FileManager::setStorageOverride(std::optional<Storage> storage) {
  std::lock_guard<std::mutex> lock(mutex_);
  storageOverride_ = storage;
}

double FileManager::getFreeStorage(bool flag, const std::string& courseNO) const {
  if (flag) {
    int64_t bytes = homeStorage().free;
    if (bytes < 0) return 0.0;
    return static_cast<double>(bytes) / 1024.0 / 1024.0 / 1024.0;
  }
  const std::string folder = courseFolder(courseNO);
  const auto state = folder.empty() ? std::nullopt : stateOf(folder);
  if (!state) return 0.0;
  const uint64_t since = changeNumber();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sizes_.find(folder);
    if (it != sizes_.end() && it->second.known && it->second.state == state->text && heldSince(folder, it->second.since))
      return megabytes(it->second.bytes);
  }
  const uint64_t bytes = bytesBelow(folder);
  if (stoodStill(state, stateOf(folder))) keepCount(folder, state->text, bytes, since);
  return megabytes(bytes);
}

std::optional<double> FileManager::countedCourseSize(const std::string& courseNO, std::function<void()> counted) {
  const std::string folder = courseFolder(courseNO);
  // The folder itself is looked at (no link, no file), never what is in it.
  struct stat st {};
  if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0.0;
  std::lock_guard<std::mutex> lock(mutex_);
  SizeCount& count = sizes_[folder];
  if (count.known && heldSince(folder, count.since)) {
    // Nothing the client did changed it since it was counted. A change made
    // outside the client changes no stamp: the folder is looked at again
    // on the background pool, and should it stand otherwise now, the
    // course's counts are dropped and the caller told, to ask again.
    if (counted) count.checkWaiting.push_back(std::move(counted));
    if (!count.checking) {
      count.checking = true;
      dispatch::global([this, folder, kept = count.kept, state = count.state] {
        const auto now = stateOf(folder);
        dispatch::main([this, folder, kept, changed = !now || now->text != state] {
          std::vector<std::function<void()>> waiting;
          bool dropped = false;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            SizeCount& count = sizes_[folder];
            count.checking = false;
            waiting.swap(count.checkWaiting);
            if (changed && count.known && count.kept == kept) {
              count.known = false;
              dropped = true;
              base::log::format("FileManager: %s changed outside the client; counted again", folder.c_str());
            }
          }
          if (!dropped) return;
          // Whatever changed it may have changed the course's other
          // folders too: none of its counts is answered any more.
          courseFoldersChanged(folder);
          for (auto& told : waiting) told();
        });
      });
    }
    return megabytes(count.bytes);
  }
  if (counted) count.waiting.push_back(std::move(counted));
  if (!count.counting) {
    count.counting = true;
    const uint64_t since = changes_;
    dispatch::global([this, folder, since] {
      const auto before = stateOf(folder);
      const uint64_t bytes = bytesBelow(folder);
      const auto after = stateOf(folder);
      dispatch::main([this, folder, before, after, bytes, since] {
        std::vector<std::function<void()>> waiting;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          SizeCount& count = sizes_[folder];
          count.counting = false;
          waiting.swap(count.waiting);
        }
        // A folder that changed while it was counted, or too lately to
        // tell, is counted again at the next look.
        if (stoodStill(before, after)) keepCount(folder, before->text, bytes, since);
        for (auto& told : waiting) told();
      });
    });
  }
  return std::nullopt;
}

void FileManager::courseFoldersChanged(const std::string& path) {
  const std::string root = QoDownloadPath();
  if (root.empty() || path.empty()) return;
  const std::string courses = base::files::join(root, "course");
  std::lock_guard<std::mutex> lock(mutex_);
  if (path.starts_with(courses + "/")) {
    const std::string inside = path.substr(courses.size() + 1);
    changedCourses_[base::files::join(courses, inside.substr(0, inside.find('/')))] = ++changes_;
  } else if (path == courses || courses.starts_with(path + "/") || path == "/") {
    everythingChanged_ = ++changes_;
  }
}

uint64_t FileManager::changeNumber() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_;
}

bool FileManager::heldSince(const std::string& folder, uint64_t since) const {
  if (everythingChanged_ > since) return false;
  const std::string courses = base::files::join(root_, "course");
  if (!folder.starts_with(courses + "/")) return false;
  const std::string inside = folder.substr(courses.size() + 1);
  auto it = changedCourses_.find(base::files::join(courses, inside.substr(0, inside.find('/'))));
  return it == changedCourses_.end() || it->second <= since;
}

std::string FileManager::courseFolder(const std::string& courseNO) const {
  const std::string root = QoDownloadPath();
  if (root.empty() || !base::files::isSafeRelativePath(courseNO)) return "";
  return base::files::join(base::files::join(root, "course"), courseNO);
}

void FileManager::keepCount(const std::string& folder, const std::string& state, uint64_t bytes, uint64_t since) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A change the client made since the count began leaves it unkept.
  if (!heldSince(folder, since)) return;
  SizeCount& count = sizes_[folder];
  count.known = true;
  count.state = state;
  count.bytes = bytes;
  count.since = since;
  count.kept = ++keptCounts_;
}

uint64_t FileManager::fileSizeAtPath(const std::string& path) const {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::string FileManager::QoDownloadPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return root_;
}

void FileManager::setQoDownloadPath(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (root_ == path) return;
    root_ = path;
  }
  // A folder coming into use: what killed steps of earlier runs left there goes.
  sweepLeftovers();
}

std::string FileManager::databasePath() const {
  std::string root = QoDownloadPath();
  if (root.empty()) return "";
  return base::files::join(base::files::join(root, "db"), kDatabaseFileName);
}
