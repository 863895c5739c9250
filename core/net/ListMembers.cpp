#include "core/net/ListMembers.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "platform/base/Log.h"

namespace listmembers {

Gate::Gate(std::string list, Keys keys) : list_(std::move(list)), keys_(std::move(keys)) {}

bool Gate::admits(const nlohmann::json& member) {
  ++seen_;
  for (const IDKey& id : keys_)
    if (!(id.form == IDForm::Number ? modelfields::hasNumberID(member, id.key)
                                    : modelfields::hasTextID(member, id.key))) {
      ++leftOut_;
      return false;
    }
  return true;
}

void Gate::restart() { seen_ = leftOut_ = 0; }

void Gate::report() const {
  if (leftOut_ == 0) return;
  std::string keys;
  for (const IDKey& id : keys_) keys += std::string(keys.empty() ? "\"" : ", \"") + id.key + "\"";
  base::log::line(base::log::Level::Warning, "left out " + std::to_string(leftOut_) + " of " +
                                                 std::to_string(seen_) + " members of \"" + list_ +
                                                 "\" without a usable id (" + keys + ")");
}

}  // namespace listmembers
