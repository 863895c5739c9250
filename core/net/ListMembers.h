#pragma once
// The members of a server list the client can keep: each must carry a
// usable id under every id key of its list, in the form the server gives
// that id (modelfields: a number id a whole number above 0, " 1004" and
// "1004.0" as well; a text id any text that is not empty, never a
// boolean). A member without one cannot be told from the others (lists
// merge, store, page and open their members by id) and no request can be
// built for it, so it is left out. A list whose members the client shows
// without an id (the home page's subject tiles, a class's members, the
// replies of a thread) has no id keys and keeps every member. An
// enrolment may lack its own id (missing, null, "", or a value that is no
// text id: a boolean, an object, an array): it is kept, shows its course
// and reads "-1", and what would need the id refuses. A list logs once how
// many of its members it left out.
//
//   listmembers::Gate gate("user_course", listmembers::kEnrolmentKeys);
//   for (const json& m : members)
//     if (gate.admits(m)) courses.push_back(Course::initWithDictionary(m, 1));
//   gate.report();  // "left out 2 of 5 members of "user_course" without a usable id ("course_id", "id")"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace listmembers {

// How the client reads an id: as a whole number, or as the server's text;
// OptionalText: a text id the member may lack: whatever stands there that
// is no text id (missing, null, "", a boolean, an object, an array) reads
// as none, and the member is kept.
enum class IDForm { Number, Text, OptionalText };

struct IDKey {
  const char* key;
  IDForm form;
};

using Keys = std::vector<IDKey>;

// Members named by a number id: courses, comments, categories, subjects,
// chat messages, photos.
inline const Keys kNumberIDKeys = {{"id", IDForm::Number}};
// Members named by a text id: classes, channels, teachers, discussion
// boards and threads.
inline const Keys kTextIDKeys = {{"id", IDForm::Text}};
// An enrolment names its course (a number id) and, mostly, itself (the
// enrolment id, text: "uc8201" as well as 5002).
inline const Keys kEnrolmentKeys = {{"course_id", IDForm::Number}, {"id", IDForm::OptionalText}};
// A course tile of the home page names only its course.
inline const Keys kCourseTileKeys = {{"course_id", IDForm::Number}};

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
  // Counts what another gate of the same list counted too.
  void add(const Gate& other) {
    seen_ += other.seen_;
    leftOut_ += other.leftOut_;
  }

 private:
  std::string list_;
  Keys keys_;
  size_t seen_ = 0;
  size_t leftOut_ = 0;
};

// Reads the answer `text`, whose list lies under `key`: each member the
// list's gate admits goes to `take` as soon as it is read, so a long answer
// is never held whole as JSON beside its models; `restart` runs when the
// list is given again. The text is let go once read, the rest of the answer
// lands in `answer`, and the gate reports. False when the text does not
// parse (logged).
bool readMembers(std::string& text, const std::string& key, const Keys& keys,
                 const std::function<void(nlohmann::json&&)>& take, const std::function<void()>& restart,
                 nlohmann::json& answer);

// As readMembers, for a list read in parts: `begin(parts)` runs first, and
// again (with 1) when the list is given again or the parts are read once
// more in one; `take(part, member)` gets the members of each part in order,
// the parts in the list's order. A long list's parts are read on several
// threads at once, so `take` is called for different parts at the same time
// (never twice at once for one part). The text as a whole must read, as
// for readMembers, before any of it counts. A text shorter than `partsFrom`
// is read in one (threads cost more than they save).
inline constexpr size_t kPartsFrom = 512 * 1024;
bool readMembersInParts(std::string& text, const std::string& key, const Keys& keys,
                        const std::function<void(size_t parts)>& begin,
                        const std::function<void(size_t part, nlohmann::json&& member)>& take, nlohmann::json& answer,
                        size_t partsFrom = kPartsFrom);

// As readMembers, each member admitted made into a T by `make`, the Ts in
// the list's order. `make` is plain logic on its member, touching nothing
// else: a long list is read and made in parts on several threads at once.
//
//   std::vector<std::shared_ptr<Course>> courses;
//   mapMembers(text, "course", kNumberIDKeys, [](json&& m) { return Course::initWithDictionary(m, 0); },
//              courses, answer);
template <typename T, typename Make>
bool mapMembers(std::string& text, const std::string& key, const Keys& keys, Make make, std::vector<T>& out,
                nlohmann::json& answer, size_t partsFrom = kPartsFrom) {
  std::vector<std::vector<T>> parts;
  const bool parsed = readMembersInParts(
      text, key, keys, [&parts](size_t count) { parts.assign(count, {}); },
      [&parts, &make](size_t part, nlohmann::json&& member) { parts[part].push_back(make(std::move(member))); },
      answer, partsFrom);
  size_t count = 0;
  for (const auto& part : parts) count += part.size();
  out.clear();
  out.reserve(count);
  for (auto& part : parts)
    for (T& made : part) out.push_back(std::move(made));
  return parsed;
}

}  // namespace listmembers
