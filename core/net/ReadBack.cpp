/*
 * Reads back actions whose answer was lost. confirm runs a chain of looks, each bound to the
 * action current when confirm was called, so a look and its result are dropped once that sign-in
 * passes.
 */
#include "core/net/ReadBack.h"

#include <iterator>
#include <memory>

#include "core/net/GetModel.h"
#include "core/net/HttpManager.h"
#include "platform/base/Dispatch.h"
#include "platform/net/HttpResponse.h"

namespace readback {

bool mayHaveActed(const net::HttpError* error) { return error && error->mayHaveArrived(); }

namespace {

// The look `after` looks before it (0: the first), for `action`.
void lookFrom(const signin::Action& action, size_t after, Look look, std::function<void(bool seen)> told) {
  look(action.bind("a look after a lost answer", [action, after, look, told](Seen seen) {
    if (seen == Seen::There) {
      told(true);
      return;
    }
    // after counts the waits already used. With two waits in kLookAgain, looks run at about 0, 1
    // and 3 seconds; NoAnswer counts as not seen, and a third miss tells false.
    if (after >= std::size(kLookAgain)) {
      told(false);
      return;
    }
    action.after(kLookAgain[after], "a later look after a lost answer",
                 [action, after, look, told] { lookFrom(action, after + 1, look, told); });
  }));
}

}  // namespace

void confirm(Look look, std::function<void(bool seen)> told) {
  const signin::Action action = signin::Action::current();
  lookFrom(action, 0, std::move(look), action.bind("what the looks saw", std::move(told)));
}

void read(const std::string& url, std::function<void(const std::optional<std::string>& body)> done) {
  // No stored copy: a look tells what the server holds now, for the
  // action alone.
  HttpManager::sharedManager().doGetJson(
      GetModel::plainRead(url),
      [done](const std::string& body, int status) {
        // Any status other than 200 counts as no body, the same as a transport failure.
        done(status == 200 ? std::optional<std::string>(body) : std::nullopt);
      },
      [done, url](const net::HttpError* error) {
        HttpManager::logFailure("reading back " + url, error);
        done(std::nullopt);
      });
}

}  // namespace readback
