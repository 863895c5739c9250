/*
 * Schedules package unzips and folder removals on the main loop so that no two steps at
 * overlapping folders run at once. unpack and afterUnpacks either start a step at once or append
 * it to waiting_; a started unzip sits in running_ while the pool works and is found again by its
 * id when the result comes back. ended then drains waiting_ in two passes, removals before the
 * caller's callback and unzips after it, and each pass admits a waiting step only when nothing
 * running or queued earlier overlaps its folder.
 */
#include "core/store/UnpackQueue.h"

#include <algorithm>
#include <utility>

#include "core/store/FileManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"

namespace {

// Trailing slashes are dropped but a lone "/" is kept; e.g. "/c/l1/data//" becomes "/c/l1/data".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether one of the folders is the other or lies below it.
bool overlaps(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  if (longer.compare(0, shorter.size(), shorter) != 0) return false;
  // A shared prefix alone is not enough: "/c/l1" and "/c/l10" share one, but the character after
  // it is '1', not '/', so they do not overlap; "/c/l1" and "/c/l1/data" do, and "/" overlaps
  // every absolute path.
  return longer.size() == shorter.size() || shorter == "/" || longer[shorter.size()] == '/';
}

}  // namespace

UnpackQueue& UnpackQueue::shared() { return base::AppContext::current().single<UnpackQueue>(); }

void UnpackQueue::unpack(const std::string& zip, const std::string& destination, Done done) {
  Step step;
  step.id = ++lastID_;
  // The unpack works in the destination's parent: "/c/l1/data/" gives "/c/l1".
  step.folder = base::files::parentPath(withoutTrailingSlashes(destination));
  // An empty parent becomes ".", so the step still has a folder to compare.
  if (step.folder.empty()) step.folder = ".";
  step.zip = zip;
  step.destination = destination;
  step.done = std::move(done);
  // Waiting steps count as busy too, so a new unpack never overtakes one asked for earlier at an
  // overlapping folder.
  if (busy(step.folder))
    waiting_.push_back(std::move(step));
  else
    start(std::move(step));
}

bool UnpackQueue::busy(const std::string& path) const {
  const std::string folder = withoutTrailingSlashes(path);
  auto at = [&](const Step& s) { return overlaps(s.folder, folder); };
  return std::any_of(running_.begin(), running_.end(), at) || std::any_of(waiting_.begin(), waiting_.end(), at);
}

std::vector<std::string> UnpackQueue::destinationsAt(const std::string& path) const {
  const std::string folder = withoutTrailingSlashes(path);
  std::vector<std::string> found;
  auto note = [&](const Step& s) {
    if (!s.destination.empty() && overlaps(s.folder, folder)) found.push_back(withoutTrailingSlashes(s.destination));
  };
  std::for_each(running_.begin(), running_.end(), note);
  std::for_each(waiting_.begin(), waiting_.end(), note);
  return found;
}

bool UnpackQueue::afterUnpacks(const std::string& path, std::function<void()> step) {
  if (!busy(path)) {
    if (step) step();
    return true;
  }
  Step waiting;
  waiting.id = ++lastID_;
  // A removal works at `path` itself, not at its parent, and carries only `run`, which is how
  // runWaiting tells it from an unpack.
  waiting.folder = withoutTrailingSlashes(path);
  waiting.run = std::move(step);
  waiting_.push_back(std::move(waiting));
  return false;
}

bool UnpackQueue::mustWait(size_t index) const {
  const std::string& folder = waiting_[index].folder;
  auto at = [&](const Step& s) { return overlaps(s.folder, folder); };
  return std::any_of(running_.begin(), running_.end(), at) ||
         std::any_of(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(index), at);
}

void UnpackQueue::start(Step step) {
  // Only the id travels with the work: the result is matched back to its step by it, since
  // running_ may have changed meanwhile.
  const uint64_t id = step.id;
  // The lesson's folder changes from now on (a size counted before is no
  // longer kept), and again when the unpack has ended.
  FileManager::sharedManager().courseFoldersChanged(step.destination);
  // Copied before the step is moved into running_, for the pool's lambda.
  std::string zip = step.zip, destination = step.destination;
  running_.push_back(std::move(step));
  // Names a package's zip tool wrote in its own code page are read in the
  // one the settings name.
  std::string charset = base::AppContext::current().settings().zipNameCharset();
  dispatch::global([id, zip = std::move(zip), destination = std::move(destination), charset = std::move(charset)] {
    archive::UnzipResult result = archive::unzipFile(zip, destination, {}, charset);
    // The result is handed back on the main loop, the only thread that touches running_ and
    // waiting_.
    dispatch::main([id, result = std::move(result)] { UnpackQueue::shared().ended(id, result); });
  });
}

void UnpackQueue::ended(uint64_t id, const archive::UnzipResult& result) {
  auto it = std::find_if(running_.begin(), running_.end(), [id](const Step& s) { return s.id == id; });
  // A result whose id is no longer running is ignored.
  if (it == running_.end()) return;
  // The callback is taken out before erase invalidates the iterator.
  Done done = std::move(it->done);
  FileManager::sharedManager().courseFoldersChanged(it->destination);
  running_.erase(it);
  // Removals first, then the callback, then unpacks: the callback sees the removals already done,
  // and an unpack it asks for at the same folder queues behind the waiting ones.
  runWaiting(false);
  if (done) done(result);
  runWaiting(true);
}

void UnpackQueue::runWaiting(bool startUnpacks) {
  for (size_t i = 0; i < waiting_.size();) {
    // With startUnpacks false an unpack stays in place and, through mustWait, still holds back
    // overlapping steps behind it.
    if (mustWait(i) || (!waiting_[i].run && !startUnpacks)) {
      ++i;
      continue;
    }
    Step step = std::move(waiting_[i]);
    // i is not advanced: the next step moves into slot i. A started unpack now sits in running_
    // and blocks overlapping steps later in this pass, and a step that run adds to waiting_ is
    // reached because the size is read again each round.
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    if (step.run)
      step.run();
    else
      start(std::move(step));
  }
}
