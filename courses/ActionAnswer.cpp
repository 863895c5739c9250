/*
 * Reads an action call's answer as an integer and tests whether it equals 1.
 */
#include "courses/ActionAnswer.h"

#include <nlohmann/json.hpp>

#include "core/package/ParseManager.h"
#include "platform/base/Value.h"

namespace courses {

bool isAcceptedOne(const std::string& body, int status) { return answerInteger(body, status) == 1; }

std::optional<int64_t> answerInteger(const std::string& body, int status) {
  // Any other status gives nullopt even when the body holds a number, so isAcceptedOne is then
  // false.
  if (status != 200) return std::nullopt;
  auto text = ParseManager::sharedManager().parseJsonToStr(body);
  if (!text) return std::nullopt;
  return base::intValue(nlohmann::json(*text));
}

}  // namespace courses
