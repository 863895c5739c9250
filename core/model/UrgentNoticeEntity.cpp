/*
 * Maps a server answer's "id", "title" and "pub_date" into an urgent notice, then fills its read
 * mark from the stored notices.
 */
#include "core/model/UrgentNoticeEntity.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "core/store/UrgentNoticeDao.h"

std::shared_ptr<UrgentNoticeEntity> UrgentNoticeEntity::initWithDictionary(const nlohmann::json& dict) {
  auto e = std::make_shared<UrgentNoticeEntity>();
  e->info_id = modelfields::valueField(dict, "id");
  e->title = modelfields::textField(dict, "title");
  e->pub_date = modelfields::textField(dict, "pub_date");
  auto& stored = UrgentNoticeDao::sharedInstance();
  // A numeric id looks the notice up by id; otherwise title and pub_date are used to find the
  // stored copy.
  e->is_read = modelfields::numberID(e->info_id.toJson()) ? stored.selectUrgentNoticeWithID(e->info_id)
                                                           : stored.selectUrgentNoticeWithoutID(e->title, e->pub_date);
  return e;
}
