#include "core/model/Notice.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/store/SqliteManager.h"
#include "platform/base/Value.h"

std::shared_ptr<Notice> Notice::initWithDictionary(const nlohmann::json& dict) {
  auto n = std::make_shared<Notice>();
  n->ID = modelfields::idField(dict, "id");
  n->uuid = modelfields::textField(dict, "uuid");
  n->content = modelfields::textField(dict, "content");
  n->createTime = modelfields::textField(dict, "create_time");

  // The read flag lives only in the local table; the last matching row wins,
  // none leaves the notice unread.
  int32_t isRead = 0;
  SqliteManager::sharedManager().executeQueryWithSql(
      {"select is_read from notice where id = ?", {n->ID}},
      [&isRead](const nlohmann::json& row) {
        isRead = static_cast<int32_t>(base::intValue(base::objectWithKey(row, "is_read")));
      });
  n->isRead = isRead;
  return n;
}
