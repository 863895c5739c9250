#include "core/model/UrgentNoticeEntity.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/store/UrgentNoticeDao.h"

std::shared_ptr<UrgentNoticeEntity> UrgentNoticeEntity::initWithDictionary(const nlohmann::json& dict) {
  auto e = std::make_shared<UrgentNoticeEntity>();
  e->info_id = modelfields::valueField(dict, "id");
  e->title = modelfields::textField(dict, "title");
  e->pub_date = modelfields::textField(dict, "pub_date");
  e->is_read = UrgentNoticeDao::sharedInstance().selectUrgentNoticeWithID(e->info_id);
  return e;
}
