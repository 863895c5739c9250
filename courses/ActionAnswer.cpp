#include "courses/ActionAnswer.h"

#include <nlohmann/json.hpp>

#include "core/package/ParseManager.h"
#include "platform/base/Value.h"

namespace courses {

bool isAcceptedOne(const std::string& body, int status) {
  if (status != 200) return false;
  auto text = ParseManager::sharedManager().parseJsonToStr(body);
  return text && base::intValue(nlohmann::json(*text)) == 1;
}

}  // namespace courses
