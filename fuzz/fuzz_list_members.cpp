// A device answer's bytes read member by member, a long list's way: the
// members taken out of the list under a top-level key and put back give
// what reading the whole gives, and reading them in parts on several
// threads (as a long text is, whatever its length here) gives the same
// members in the same order, and the same rest of the answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/ListMembers.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* quiet = new base::log::Capture();  // what does not read is logged
  quiet->clear();
  const std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json answer;
  const bool parsed = base::parseJson(text, answer);
  for (const char* key : {"course", "user_course"}) {
    // The members taken out and put back in their list give the whole.
    nlohmann::json rest, members = nlohmann::json::array();
    std::string copy = text;
    const bool taken = base::parseJsonTakingMembers(
        copy, key, [&](nlohmann::json&& m) { members.push_back(std::move(m)); },
        [&] { members = nlohmann::json::array(); }, rest);
    if (taken != parsed) std::abort();
    if (!taken) continue;
    const bool listed = rest.is_object() && rest.contains(key) && rest[key].is_array();
    nlohmann::json whole = rest;
    if (listed) whole[key] = members;
    if (whole != answer) std::abort();
    // In parts, the same members in the same order.
    if (text.find(key) == std::string::npos) continue;
    std::vector<nlohmann::json> inParts;
    nlohmann::json partsRest;
    copy = text;
    if (!listmembers::mapMembers(copy, key, {}, [](nlohmann::json&& m) { return m; }, inParts, partsRest, 0))
      std::abort();
    if (partsRest != rest || nlohmann::json(inParts) != members) std::abort();
  }
  return 0;
}
