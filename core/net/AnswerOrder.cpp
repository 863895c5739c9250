#include "core/net/AnswerOrder.h"

#include <set>

#include "platform/base/AppContext.h"

namespace answerorder {

Lanes lanesOf(const std::string& fileName, bool enrolments) {
  Lanes lanes{"json/" + fileName};
  if (enrolments) lanes.emplace_back(kEnrolments);
  return lanes;
}

Turns& Turns::shared() { return base::AppContext::current().single<Turns>(); }

uint64_t Turns::take(const Lanes& lanes) {
  const uint64_t turn = ++taken_;
  Turn& t = turns_[turn];
  for (const std::string& lane : lanes) {
    std::deque<uint64_t>& waiting = lanes_[lane];
    // One place per lane, however often a lane is named.
    if (waiting.empty() || waiting.back() != turn) {
      waiting.push_back(turn);
      t.lanes.push_back(lane);
    }
  }
  return turn;
}

size_t Turns::waiting() const {
  size_t n = 0;
  for (const auto& [turn, t] : turns_) n += t.read ? 1 : 0;
  return n;
}

bool Turns::aheadInEveryLane(uint64_t turn, const Turn& t) const {
  for (const std::string& lane : t.lanes) {
    auto it = lanes_.find(lane);
    if (it == lanes_.end() || it->second.empty() || it->second.front() != turn) return false;
  }
  return true;
}

void Turns::run(uint64_t turn, std::function<void()> work) {
  auto it = turns_.find(turn);
  if (it == turns_.end()) return;
  if (!aheadInEveryLane(turn, it->second)) {
    // Its origin's work goes on until it has run.
    it->second.work = base::carryingOrigin(std::move(work), true, base::OriginWork::MainLoop);
    it->second.read = true;
    return;
  }
  // The turn runs, then every turn that waited only for it (or for those
  // run meanwhile), earliest first.
  std::set<uint64_t> next;
  for (;;) {
    Lanes lanes = std::move(turns_[turn].lanes);
    turns_.erase(turn);
    for (const std::string& lane : lanes) {
      auto waiting = lanes_.find(lane);
      waiting->second.pop_front();
      if (waiting->second.empty())
        lanes_.erase(waiting);
      else
        next.insert(waiting->second.front());
    }
    // The state is whole before the work runs: it may take and run turns.
    if (work) work();
    work = nullptr;
    turn = 0;
    while (!next.empty() && turn == 0) {
      const uint64_t candidate = *next.begin();
      next.erase(next.begin());
      auto found = turns_.find(candidate);
      if (found != turns_.end() && found->second.read && aheadInEveryLane(candidate, found->second)) {
        turn = candidate;
        work = std::move(found->second.work);
      }
    }
    if (turn == 0) return;
  }
}

}  // namespace answerorder
