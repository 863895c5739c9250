/*
 * Makes two GET calls to device addresses built from the app's base URL: the urgent notices, which
 * are handed to UrgentNoticeDao, and the stat counts, which are passed on as parsed JSON. Each
 * call first sets the model's address with initWithURLStr and then reads urlStr, so the request
 * uses the address just set. On every path, whether a parse failure, a bad status or a network
 * error, the completion is called once if it is set.
 */
#include "community/NoticeModel.h"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/UrgentNoticeEntity.h"
#include "core/net/GetModel.h"
#include "core/net/HttpManager.h"
#include "core/package/ParseManager.h"
#include "core/store/UrgentNoticeDao.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "platform/net/HttpResponse.h"

namespace {

// For example, action "stat" gives the base URL followed by "/device/stat.do".
std::string deviceAddress(const char* action) {
  return base::AppContext::current().settings().baseUrl() + "/device/" + action + ".do";
}

}  // namespace

void NoticeModel::doGetUrgentNoticeWith(BoolBlock completion) {
  initWithURLStr(deviceAddress("info!pop"));
  HttpManager::sharedManager().doGetJson(
      GetModel::plainRead(urlStr),
      [completion](const std::string& body) {
        nlohmann::json answer;
        // A body that fails to parse, or any "status" other than 1, ends with false before the
        // store is touched.
        if (!ParseManager::sharedManager().parseJsonToDict(body, answer) ||
            base::intValue(base::objectWithKey(answer, "status")) != 1) {
          if (completion) completion(false);
          return;
        }
        // The read marks are read back before the table is replaced.
        std::vector<std::shared_ptr<UrgentNoticeEntity>> notices;
        nlohmann::json info = base::objectWithKey(answer, "info");
        // An "info" that is not an array leaves the list empty, and the empty list is still passed
        // to the store.
        if (info.is_array())
          for (const auto& item : info) notices.push_back(UrgentNoticeEntity::initWithDictionary(item));
        UrgentNoticeDao::sharedInstance().insertUrgentNoticeWith(notices);
        if (completion) completion(true);
      },
      [completion](const net::HttpError* error) {
        // A network failure is logged under the call's name and then reported as false.
        HttpManager::logFailure("urgent notices (info!pop)", error);
        if (completion) completion(false);
      });
}

void NoticeModel::doGetCourseAndPeopleCount(CountBlock completion) {
  initWithURLStr(deviceAddress("stat"));
  HttpManager::sharedManager().doGetJson(
      GetModel::plainRead(urlStr),
      [completion](const std::string& body) {
        nlohmann::json answer;
        // Only a JSON object is handed on; an array or a scalar answer gives nullopt, just as a
        // parse failure does.
        if (!ParseManager::sharedManager().parseJsonToDict(body, answer) || !answer.is_object()) {
          if (completion) completion(std::nullopt);
          return;
        }
        if (completion) completion(answer);
      },
      [completion](const net::HttpError* error) {
        HttpManager::logFailure("course and people count (stat)", error);
        if (completion) completion(std::nullopt);
      });
}
