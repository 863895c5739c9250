#include "core/net/ListMembers.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"

namespace listmembers {

Gate::Gate(std::string list, Keys keys) : list_(std::move(list)), keys_(std::move(keys)) {}

namespace {

bool usable(const nlohmann::json& member, const IDKey& id) {
  switch (id.form) {
    case IDForm::Number:
      return modelfields::hasNumberID(member, id.key);
    case IDForm::Text:
      return modelfields::hasTextID(member, id.key);
    case IDForm::OptionalText:
      // Any value that is no text id reads as none: the member is kept.
      return true;
  }
  return false;
}

}  // namespace

bool Gate::admits(const nlohmann::json& member) {
  ++seen_;
  for (const IDKey& id : keys_)
    if (!usable(member, id)) {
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

bool readMembers(std::string& text, const std::string& key, const Keys& keys,
                 const std::function<void(nlohmann::json&&)>& take, const std::function<void()>& restart,
                 nlohmann::json& answer) {
  Gate gate(key, keys);
  const bool parsed = base::parseJsonTakingMembers(
      text, key,
      [&](nlohmann::json&& member) {
        if (gate.admits(member)) take(std::move(member));
      },
      [&] {
        gate.restart();
        restart();
      },
      answer);
  std::string().swap(text);
  gate.report();
  if (!parsed) base::log::line("json parse failed \r\n");
  return parsed;
}

}  // namespace listmembers
