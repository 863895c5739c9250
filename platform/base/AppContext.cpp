#include "platform/base/AppContext.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace base {

namespace {
std::mutex gCurrentMutex;
AppContext* gCurrent = nullptr;
}  // namespace

AppContext::AppContext(Options options) : home_(std::move(options.home)), settings_(std::move(options.settings)) {
  if (home_.empty()) home_ = settings_.get(Settings::kHome);
  if (home_.empty()) {
    std::fprintf(stderr, "AppContext: no home folder given\n");
    std::abort();
  }
  // Every path below the home, and every file address made of one, names
  // the same place whatever the current folder is.
  home_ = files::absolutePath(home_);
  files::createDirectories(documentsDirectory());
  files::createDirectories(libraryDirectory());
  files::createDirectories(files::join(libraryDirectory(), "Preferences"));
  files::createDirectories(tmpDirectory());
  if (options.virtualClock)
    clock_ = std::make_shared<VirtualClock>();
  else
    clock_ = std::make_shared<RealClock>();
  loop_ = std::make_unique<RunLoop>(clock_);
  pool_ = std::make_unique<dispatch::ThreadPool>(options.poolThreads);
  // A home serves one run at a time (the program holds its HomeLock): what
  // an earlier run left in the home's own folders goes now, on the pool,
  // two levels down. Documents holds the members' folders, swept by the
  // file manager when they come into use: only it knows which removals it
  // leaves unfinished there, and none is finished here, nor anywhere else
  // in the home (a holder found here goes with what it holds, and nothing
  // outside it).
  const auto removeLater = [this](const std::string& path) { pool_->submit([path] { files::removeAll(path); }); };
  files::sweepLeftovers(home_, 0, removeLater);
  const std::string documents = documentsDirectory();
  for (const std::string& name : files::listDirectory(home_)) {
    const std::string folder = files::join(home_, name);
    struct stat st {};
    if (folder != documents && !files::isLeftover(name) && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      files::sweepLeftovers(folder, 1, removeLater);
  }
  notifications_ = std::make_unique<NotificationCenter>();
  defaults_ = std::make_unique<UserDefaults>(files::join(files::join(libraryDirectory(), "Preferences"), "orvane.defaults.json"));

  std::lock_guard<std::mutex> lock(gCurrentMutex);
  previous_ = gCurrent;
  gCurrent = this;
}

AppContext::~AppContext() {
  for (auto it = teardown_.rbegin(); it != teardown_.rend(); ++it)
    if (*it) (*it)();
  // Background work may still reach for singles; let it finish first.
  pool_->waitIdle();
  destroySingles();
  pool_.reset();
  defaults_->synchronize();
  defaults_.reset();
  notifications_.reset();
  loop_.reset();
  std::lock_guard<std::mutex> lock(gCurrentMutex);
  if (gCurrent == this) gCurrent = previous_;
}

AppContext& AppContext::current() {
  AppContext* ctx = currentIfAny();
  if (!ctx) {
    std::fprintf(stderr, "AppContext::current() called with no application context alive\n");
    std::abort();
  }
  return *ctx;
}

AppContext* AppContext::currentIfAny() {
  std::lock_guard<std::mutex> lock(gCurrentMutex);
  return gCurrent;
}

std::string AppContext::documentsDirectory() const { return files::join(home_, "Documents"); }
std::string AppContext::libraryDirectory() const { return files::join(home_, "Library"); }
std::string AppContext::tmpDirectory() const { return files::join(home_, "tmp"); }

void AppContext::onTeardown(std::function<void()> fn) {
  std::lock_guard<std::recursive_mutex> lock(singlesMutex_);
  teardown_.push_back(std::move(fn));
}

void AppContext::destroySingles() {
  // Reverse order of making; a single's destructor may still ask for
  // another single, which is then made and destroyed in a later round.
  for (;;) {
    std::shared_ptr<void> victim;
    {
      std::lock_guard<std::recursive_mutex> lock(singlesMutex_);
      if (order_.empty()) break;
      auto key = order_.back();
      order_.pop_back();
      auto it = singles_.find(key);
      if (it != singles_.end()) {
        victim = std::move(it->second);
        singles_.erase(it);
      }
    }
    victim.reset();
  }
}

}  // namespace base
