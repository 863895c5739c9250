#include "courses/ActionAnswer.h"

#include <nlohmann/json.hpp>

#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/GetModel.h"
#include "core/net/HttpManager.h"
#include "core/package/ParseManager.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "platform/net/HttpResponse.h"

namespace courses {

bool isAcceptedOne(const std::string& body, int status) { return answerInteger(body, status) == 1; }

std::optional<int64_t> answerInteger(const std::string& body, int status) {
  if (status != 200) return std::nullopt;
  auto text = ParseManager::sharedManager().parseJsonToStr(body);
  if (!text) return std::nullopt;
  return base::intValue(nlohmann::json(*text));
}

bool mayHaveActed(const net::HttpError* error) { return error && error->mayHaveArrived(); }

void readBack(const std::string& url, const std::string& member,
              std::function<void(const std::optional<std::string>& body)> done, std::function<void()> left) {
  auto stillThere = [member, url] {
    if (DataManager::sharedManager().isSignedIn() && device::userID() == member) return true;
    base::log::line("reading back " + url + ": its member is no longer signed in, nobody is told");
    return false;
  };
  if (!stillThere()) {
    left();
    return;
  }
  HttpManager::sharedManager().doGetJson(
      GetModel::plainRead(url),
      [done, left, stillThere](const std::string& body, int status) {
        if (!stillThere()) return left();
        done(status == 200 ? std::optional<std::string>(body) : std::nullopt);
      },
      [done, left, stillThere, url](const net::HttpError* error) {
        HttpManager::logFailure("reading back " + url, error);
        if (!stillThere()) return left();
        done(std::nullopt);
      });
}

}  // namespace courses
