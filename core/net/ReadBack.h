#pragma once
// Actions whose answer did not come. The device interface has no key that
// would make an action safe to send twice, so a request the server may
// have acted on before its answer was lost (the connection cut once it was
// sent, no whole answer in time) is read back from what the server shows
// (the enrolments for an elect, the album for a praise, a deletion or an
// upload, the chat for a message, the board for a topic or a reply, the
// member's comment for a rating, the note for a note save) before the
// member is told. A plain "failed" would invite the action a second time.
//
// A time-out is no answer: when the limit fired the server may still have
// been at work, so a look made at once may not see the action yet. What a
// read-back cannot see is unknown, never "not done": the server is looked
// at again a little later, and what none of the looks sees is told as
// unknown. The action then stays unconfirmed for its member (MemberRecords),
// and the next send of the same content looks first: seen, it is not sent
// again. Only an answer, or a request that never reached the server, is a
// plain failure.
//
//   if (!readback::mayHaveActed(error)) { ... failed ... }
//   readback::confirm([](readback::Told seen) { ... one look: seen(Seen::There) ... },
//                     [](bool seen) { seen ? done() : unknown(); });
//
// The looks belong to the action whose answer was lost (signin::Action):
// each later look is made only while its sign-in stands, for its member,
// and what a look sees is told only then. A look due after the sign-in
// passed is not made and nobody is told: the action stays unsettled
// (MemberRecords) under the member who acted. A look is one plain read
// (read()): it stores nothing.
//
// THREADS: main loop, except mayHaveActed (any thread).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/net/MemberAction.h"
#include "platform/base/Dispatch.h"

namespace net {
struct HttpError;
}

namespace readback {

// Whether the server may have acted on a request that failed with `error`:
// false when it was never sent (nullptr: offline) or never reached the
// server (no connection made, an address or a secure handshake refused).
bool mayHaveActed(const net::HttpError* error);

// What one look at the server saw of an action.
enum class Seen { There, NotThere, NoAnswer };
using Told = std::function<void(Seen seen)>;
using Look = std::function<void(Told told)>;

// The waits between the looks after a lost answer: looked at once, then
// after each of these, while the action is not seen.
inline constexpr double kLookAgain[] = {1.0, 2.0};

// Reads back an action whose answer was lost: `look` at once and, while it
// does not see the action, again after each of kLookAgain. `told` gets
// true when a look saw it, false when none did (its outcome is unknown).
void confirm(Look look, std::function<void(bool seen)> told);

// One look's request: a plain GET of `url` for the action under way
// (signin::Action::current()); `done` gets the body of a 200 answer,
// nullopt without one. Nothing is stored.
void read(const std::string& url, std::function<void(const std::optional<std::string>& body)> done);
// The same, the body mapped by `map` on the background pool (a long list:
// the member's enrolments) before `done` gets it on the main loop, while
// the action stands.
template <typename Mapped>
void read(const std::string& url, std::function<Mapped(std::string body)> map,
          std::function<void(std::optional<Mapped> mapped)> done) {
  const signin::Action action = signin::Action::current();
  read(url, [action, map = std::move(map), done = std::move(done)](const std::optional<std::string>& body) {
    if (!body) return done(std::nullopt);
    auto text = std::make_shared<std::string>(*body);
    dispatch::global([action, text, map, done] {
      auto mapped = std::make_shared<Mapped>(map(std::move(*text)));
      dispatch::main(action.bind("a look's answer", [mapped, done] { done(std::move(*mapped)); }));
    });
  });
}

// What the member is told when the outcome could not be read back.
inline constexpr const char* kUnknownPostText = "未收到服务器应答,无法确认是否已发表";
inline constexpr const char* kUnknownMessageText = "未收到服务器应答,无法确认消息是否已发送";
inline constexpr const char* kUnknownNoticeText = "未收到服务器应答,无法确认通知是否已发布";
inline constexpr const char* kUnknownUploadText = "未收到服务器应答,无法确认照片是否已上传";
inline constexpr const char* kUnknownPraiseText = "未收到服务器应答,无法确认是否已点赞";
inline constexpr const char* kUnknownDeleteText = "未收到服务器应答,无法确认照片是否已删除";
inline constexpr const char* kUnknownExamText = "未收到服务器应答,无法确认试卷是否已提交,请勿重复交卷";

}  // namespace readback
