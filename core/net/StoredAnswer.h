#pragma once
// An answer that came, kept for offline reads: the one way the loaders (the
// hub's answer loader, UserModel) store a list's answer.
//
// The answer is written aside beside its stored copy and mapped, both on
// the background pool (a list can be tens of megabytes; the copy is flushed
// on a thread of its own while the text is mapped); on the main loop, in
// the answer's turn in its lanes (AnswerOrder.h), it takes the stored
// copy's place (the copy it replaces let go, and the folder flushed, on the
// pool),
// and only when it read: an answer cut short, an error page or one of the
// wrong shape never costs the last good copy. Answers to one name so take
// its place in the order they came. An answer that cannot be kept (a full
// disk, a name the file system refuses) is still handed on as it came.
//
//   storedanswer::keep<Mapped>(answerorder::lanesOf("course_1.json"), std::move(body), path, "course_1.json", asked,
//       [](std::string text) { return map(std::move(text)); },        // pool
//       [](const Mapped& m) { return m.reads; },                       // pool
//       [](Mapped&& m, bool stored) { ... });                          // main loop, in turn
//
// `path` is the stored copy's, fixed when the request went out (the asking
// member's folder); nullopt keeps nothing. An answer that comes after the
// action it was asked for has passed (`asked`, signin::Action) keeps
// nothing either: it would put an older copy over what the member signed
// in since has stored.
//
// THREADS: called on the main loop; `map` and `reads` run on the pool and
// must touch no single of the application context.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/net/AnswerOrder.h"
#include "core/net/MemberAction.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"

namespace storedanswer {

// Logged when an answer that reads could not become the stored copy.
void logNotStored(const std::string& fileName);
// Logged when an answer does not read, so the stored copy stays.
void logDoesNotRead(const std::string& fileName);

template <typename Mapped, typename Map, typename Reads, typename Done>
void keep(const answerorder::Lanes& lanes, std::string body, std::optional<std::string> path, std::string fileName,
          const signin::Action& asked, Map map, Reads reads, Done done) {
  struct Kept {
    Mapped mapped;
    std::optional<std::string> aside;
  };
  answerorder::offMainLoop<Kept>(
      lanes, [body = std::move(body), path, fileName, map = std::move(map), reads = std::move(reads)]() mutable {
        Kept kept;
        // Written aside first, then mapped while it is flushed: the text is
        // let go as it is mapped.
        auto mapIt = [&kept, &body, &map] { kept.mapped = map(std::move(body)); };
        if (path) {
          base::files::createDirectories(base::files::parentPath(*path));
          kept.aside = base::files::writeAside(*path, body, mapIt);
        } else {
          mapIt();
        }
        if (!reads(kept.mapped)) {
          logDoesNotRead(fileName);
          if (kept.aside) base::files::discardAside(*kept.aside);
          kept.aside.reset();
        } else if (!kept.aside) {
          logNotStored(fileName);
        }
        return kept;
      },
      [path, fileName, asked, done = std::move(done)](Kept&& kept) mutable {
        bool stored = false;
        if (kept.aside && path && !asked.stands()) {
          base::files::discardAside(*kept.aside);
        } else if (kept.aside && path) {
          stored = base::files::putInPlace(*kept.aside, *path,
                                           [](std::function<void()> rest) { dispatch::global(std::move(rest)); });
          if (!stored) logNotStored(fileName);
        }
        done(std::move(kept.mapped), stored);
      });
}

}  // namespace storedanswer
