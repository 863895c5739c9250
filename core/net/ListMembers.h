#pragma once
// The members of a server list the client can keep: each must carry a
// usable id (modelfields::hasUsableID) under every id key of its list. A
// member without one cannot be told from the others (lists merge, store,
// page and open their members by id; a missing id reads as 0 for all of
// them) and no request can be built for it, so it is left out. A list logs
// once how many of its members it left out.
//
//   listmembers::Gate gate("user_course", listmembers::kEnrolmentKeys);
//   for (const json& m : members)
//     if (gate.admits(m)) courses.push_back(Course::initWithDictionary(m, 1));
//   gate.report();  // "left out 2 of 5 members of "user_course" without a usable id ("course_id", "id")"

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace listmembers {

using Keys = std::vector<const char*>;

// The id keys of the lists' members.
inline const Keys kIDKeys = {"id"};
// An enrolment names its course and itself (the enrolment id).
inline const Keys kEnrolmentKeys = {"course_id", "id"};
// A tile of the home page names only its course.
inline const Keys kTileKeys = {"course_id"};

class Gate {
 public:
  Gate(std::string list, Keys keys);

  // True when the member has a usable id under every key; otherwise counts
  // it as left out.
  bool admits(const nlohmann::json& member);
  // Forgets what was counted (the list was given again).
  void restart();
  // One warning when any member was left out.
  void report() const;

  size_t leftOut() const { return leftOut_; }

 private:
  std::string list_;
  Keys keys_;
  size_t seen_ = 0;
  size_t leftOut_ = 0;
};

}  // namespace listmembers
