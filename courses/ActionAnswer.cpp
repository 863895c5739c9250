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

void readBack(const std::string& url, std::function<void(const std::optional<std::string>& body)> done) {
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

}  // namespace courses
