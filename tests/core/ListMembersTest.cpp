// A long list read in parts on several threads gives what it gives read in
// one: the same members, in order, the same rest of the answer, the same
// members left out, and no list at all when any of the text does not read.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/net/ListMembers.h"
#include "platform/base/Log.h"

namespace {

using json = nlohmann::json;

struct Read {
  bool parsed = false;
  std::vector<json> members;
  json rest;
};

// Read in one (readMembers), as the loader did before lists were read in parts.
Read inOne(std::string text) {
  Read r;
  r.parsed = listmembers::readMembers(
      text, "course", listmembers::kNumberIDKeys, [&](json&& m) { r.members.push_back(std::move(m)); },
      [&] { r.members.clear(); }, r.rest);
  return r;
}

Read inParts(std::string text, size_t partsFrom = listmembers::kPartsFrom) {
  Read r;
  r.parsed = listmembers::mapMembers(text, "course", listmembers::kNumberIDKeys, [](json&& m) { return m; },
                                     r.members, r.rest, partsFrom);
  EXPECT_TRUE(text.empty()) << "the text is let go once read";
  return r;
}

// Members enough to make the text long (read in parts), each with texts
// that hold what a scanner could mistake for the list's own marks.
std::string members(int count, const std::string& between = ",") {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) out += between;
    json m = {{"id", i},
              {"course_name", "课程 [" + std::to_string(i) + "] {\"x\": \"],\"}"},
              {"tags", {{"a", "\\\\"}, {"b", {1, 2, {{"c", nullptr}}}}}},
              {"lecturer_introduction", std::string(200, 'x')}};
    if (i % 97 == 0) m.erase("id");  // left out: no id
    out += m.dump();
  }
  return out;
}

TEST(ListMembers, AListReadInPartsGivesWhatItGivesReadInOne) {
  base::log::Capture quiet;
  const std::string list = members(3000);
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"plain", R"({"status":1,"course":[)" + list + "]}", true},
      {"spaces and the list first", " \n{ \"course\" :\t[ " + members(3000, " ,\r\n ") + " ] , \"status\" : 1 }\n",
       true},
      {"numbers and texts as members", R"({"course":[)" + list + R"(,7,"x",null,[1]],"status":1})", true},
      {"the key twice: the last list counts", R"({"course":[)" + list + R"(],"status":1,"course":[{"id":5}]})",
       true},
      {"the key written with an escape", R"({"status":1,"cours\u0065":[)" + list + "]}", true},
      {"the list not an array", R"({"status":1,"course":{"id":1},"pad":")" + std::string(600000, 'p') + "\"}",
       true},
      {"a member that does not read", R"({"status":1,"course":[)" + list + R"(,{"id":1,}]})", false},
      {"a comma missing", R"({"status":1,"course":[)" + list + R"( {"id":1}]})", false},
      {"the rest does not read", R"({"status":1,"course":[)" + list + R"(],"other":[1,]})", false},
      {"cut short", R"({"status":1,"course":[)" + list, false},
      {"text after the end", R"({"status":1,"course":[)" + list + "]} x", false},
      {"short", R"({"course":[{"id":1},{"id":2,"n":"]"}],"status":1})", true},
      {"an empty list", R"({"course":[ ],"status":1})", true},
      {"a list of one", R"({"course":[{"id":3}]})", true},
      {"short and cut", R"({"course":[{"id":1},{"id":2})", false},
  };
  for (const Case& c : cases) {
    const Read one = inOne(c.text);
    // As long texts are, and (however short) as if every text were long.
    for (size_t partsFrom : {listmembers::kPartsFrom, size_t{0}}) {
      SCOPED_TRACE(std::string(c.name) + (partsFrom ? "" : ", in parts whatever its length"));
      const Read parts = inParts(c.text, partsFrom);
      EXPECT_EQ(one.parsed, c.reads);
      EXPECT_EQ(parts.parsed, one.parsed);
      if (!one.parsed) continue;
      EXPECT_EQ(parts.rest, one.rest);
      ASSERT_EQ(parts.members.size(), one.members.size());
      EXPECT_TRUE(parts.members == one.members);
    }
  }
}

}  // namespace
