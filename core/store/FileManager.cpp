#include "core/store/FileManager.h"

#include <cerrno>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "core/store/UnpackQueue.h"
#include "platform/base/AppContext.h"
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

// Removes what `remove` removes at `path`, or, while a package is being
// unpacked there (or below or above it), once that unpack has ended: a
// removal never races the files moving into place, and never leaves half a
// folder behind. The removal then counts as done (true).
bool removeInTurn(const std::string& path, std::function<bool()> remove) {
  auto& unpacks = UnpackQueue::shared();
  if (!unpacks.busy(path)) return remove();
  base::log::format("FileManager: %s is being unpacked: removed once that has ended", path.c_str());
  unpacks.afterUnpacks(path, [remove = std::move(remove)] { remove(); });
  return true;
}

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
  return base::files::createBelow(root, relativePath);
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
  removeInTurn(path, [this, path] {
    // Checked when it runs: held back behind an unpack, the removal of
    // another member's folder (the cache clearing) may come after that
    // member has signed in again, and the folder in use, database open, is
    // never removed.
    if (holdsUserFolder(path)) {
      base::log::format("FileManager: %s holds the signed-in user's folder: kept", path.c_str());
      return false;
    }
    std::error_code removeError;
    fs::remove_all(path, removeError);
    return !removeError;
  });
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
  return removeInTurn(base::files::join(root, relativePath),
                     [root, relativePath, keepFolder] { return base::files::removeBelow(root, relativePath, keepFolder); });
}

bool FileManager::canDeleteBelowUserFolder(const std::string& relativePath) const {
  const std::string root = QoDownloadPath();
  return !root.empty() && base::files::reachableBelow(root, relativePath);
}

void FileManager::sweepLeftovers() {
  const std::string root = QoDownloadPath();
  std::error_code ec;
  if (root.empty() || !fs::is_directory(fs::symlink_status(root, ec))) return;
  // Down to "course/<no>/<lesson>": the lesson folder holds the unpack's
  // staging folders; its "data" is the package's own.
  base::files::sweepLeftovers(root, 3);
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
  std::string root = QoDownloadPath();
  if (root.empty() || !base::files::isSafeRelativePath(courseNO)) return 0.0;
  std::string folder = base::files::join(base::files::join(root, "course"), courseNO);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0.0;
  // The files' bytes only: a folder's own size is its list of names, no
  // downloaded content (a 2 KB lesson must not read as 7 KB).
  uint64_t total = 0;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    if (it->is_regular_file(kindError) && !it->is_symlink(kindError)) total += fileSizeAtPath(it->path().string());
  }
  return static_cast<double>(total) / 1048576.0;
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
