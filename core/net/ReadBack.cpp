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

// The look `after` looks before it (0: the first).
void lookFrom(size_t after, Look look, std::function<void(bool seen)> told) {
  look([after, look, told](Seen seen) {
    if (seen == Seen::There) {
      told(true);
      return;
    }
    if (after >= std::size(kLookAgain)) {
      told(false);
      return;
    }
    dispatch::after(kLookAgain[after], [after, look, told] { lookFrom(after + 1, look, told); });
  });
}

}  // namespace

void confirm(Look look, std::function<void(bool seen)> told) { lookFrom(0, std::move(look), std::move(told)); }

void read(const std::string& url, std::function<void(const std::optional<std::string>& body)> done) {
  HttpManager::sharedManager().doGetJson(
      GetModel::plainRead(url),
      [done](const std::string& body, int status) {
        done(status == 200 ? std::optional<std::string>(body) : std::nullopt);
      },
      [done, url](const net::HttpError* error) {
        HttpManager::logFailure("reading back " + url, error);
        done(std::nullopt);
      });
}

}  // namespace readback
