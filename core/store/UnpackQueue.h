#pragma once
// Lesson packages unpacked off the main loop, in turn with the removals of
// the folders they unpack into.
//
//   UnpackQueue::shared().unpack(zip, lessonFolder + "/data",
//                                [](const archive::UnzipResult& r) { ... });
//
// An unpack works in the folder that holds its destination (a lesson's
// folder: the package, the staging folder and "data" lie there). From the
// call until its result is handed back, that folder is busy: the unpacking
// itself (archive::unzipFile: inflating, writing, flushing, moving into
// place) runs on the background pool while the main loop goes on, and any
// other step on that folder, on a folder inside it or on one holding it
// waits its turn, in the order asked. A removal there (FileManager's
// deletes) sets aside at once what stands there but the folders the
// unpacks work in, and removes what they make (destinationsAt) in such a
// step (afterUnpacks), so it never races the moves into place nor cuts a
// staging folder short; and two packages never unpack into one folder at
// once.
//
// When an unpack ends, the removals that waited for it run first (on the
// main loop, there and then), then its result is handed to its caller, then
// the unpacks that waited for it start: a caller whose lesson was removed
// meanwhile finds it removed, and what it starts next (a lesson's media
// file, the same lesson fetched again) comes after the removal, never
// before it.
//
// The pool finishes its work before the context's singles go, so an
// unpack under way when the client ends still ends whole (or as a failure
// that leaves no destination); its result is then handed to no one, and a
// removal that waited for it is finished by the next run's sweep.
//
// THREADS: main loop only (the unpacking runs on the pool).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive/Unzip.h"

class UnpackQueue {
 public:
  using Done = std::function<void(const archive::UnzipResult&)>;

  // The single instance of the current application context.
  static UnpackQueue& shared();

  // Unpacks `zip` into `destination` (absolute paths) once nothing else
  // works at the folder holding `destination`; `done` gets the result on
  // the main loop.
  void unpack(const std::string& zip, const std::string& destination, Done done);

  // Whether an unpack works, or waits to, at the absolute `path`, in a
  // folder below it or in one holding it.
  bool busy(const std::string& path) const;

  // The destinations of the unpacks that work, or wait to, at the absolute
  // `path`, in a folder below it or in one holding it.
  std::vector<std::string> destinationsAt(const std::string& path) const;

  // Runs `step` now when `path` is not busy; otherwise on the main loop once
  // every unpack and step asked for there before it has ended. True when it
  // ran now.
  bool afterUnpacks(const std::string& path, std::function<void()> step);

 private:
  struct Step {
    uint64_t id = 0;
    std::string folder;  // where it works
    // An unpack's; a removal has only `run`.
    std::string zip;
    std::string destination;
    Done done;
    std::function<void()> run;
  };
  // Whether the waiting step at `index` must wait on: something that works,
  // or waits ahead of it, at its folder.
  bool mustWait(size_t index) const;
  void start(Step step);
  void ended(uint64_t id, const archive::UnzipResult& result);
  // Runs every waiting removal whose turn has come, in order, and with
  // `startUnpacks` starts the waiting unpacks whose turn has come too (one
  // not started still holds back the steps behind it).
  void runWaiting(bool startUnpacks);

  std::vector<Step> running_;
  std::deque<Step> waiting_;
  uint64_t lastID_ = 0;
};
