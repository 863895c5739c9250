#include "core/net/AnswerOrder.h"

#include "platform/base/AppContext.h"

namespace answerorder {

Turns& Turns::shared() { return base::AppContext::current().single<Turns>(); }

void Turns::run(uint64_t turn, std::function<void()> work) {
  if (turn != ran_ + 1) {
    // Its origin's work goes on until it has run.
    waiting_.emplace(turn, base::carryingOrigin(std::move(work), true, base::OriginWork::MainLoop));
    return;
  }
  ran_ = turn;
  if (work) work();
  // Those that were read meanwhile, in their turns.
  for (auto next = waiting_.find(ran_ + 1); next != waiting_.end(); next = waiting_.find(ran_ + 1)) {
    std::function<void()> follow = std::move(next->second);
    waiting_.erase(next);
    ++ran_;
    if (follow) follow();
  }
}

}  // namespace answerorder
