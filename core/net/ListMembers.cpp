/*
 * Reads a server answer whose list of members sits under one key, handing each member that carries
 * its required ids to a callback and keeping the rest of the answer as parsed JSON. readMembers
 * reads the whole text through base::parseJsonTakingMembers, with a Gate counting members seen and
 * left out. readMembersInParts, for large texts, locates the array and each member's bytes with a
 * lexical scan, parses the answer with the list emptied, then parses the members on up to four
 * threads, each part with its own Gate. Any failure on that path falls back to readMembers.
 */
#include "core/net/ListMembers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/ModelFields.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"

namespace listmembers {

Gate::Gate(std::string list, Keys keys) : list_(std::move(list)), keys_(std::move(keys)) {}

namespace {

// Number and Text ids are tested by modelfields; an OptionalText key never rejects a member.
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

// Every member counts as seen; the first key it lacks rejects it, so a member missing two keys is
// left out once.
bool Gate::admits(const nlohmann::json& member) {
  ++seen_;
  for (const IDKey& id : keys_)
    if (!usable(member, id)) {
      ++leftOut_;
      return false;
    }
  return true;
}

// Zeroes both counts; readMembers calls it from the parser's restart callback, so members counted
// before a restart are not counted twice.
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
  // Swapping with an empty string releases the text's buffer, which clear() would keep.
  std::string().swap(text);
  gate.report();
  if (!parsed) base::log::line("json parse failed \r\n");
  return parsed;
}

namespace {

// Where the parts of a text lie, as a scanner that follows JSON's lexical
// rules (strings, escapes, nesting) finds them without building anything:
// the top-level object's array under the key, and each member's bytes in
// it. Anything it does not expect (another shape, the key twice, a key
// written with escapes) finds nothing: the text is then read in one.
struct Layout {
  size_t listBegin = 0, listEnd = 0;  // the array, '[' to past ']'
  std::vector<std::pair<size_t, size_t>> members;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipSpace(const std::string& t, size_t i) {
  while (i < t.size() && isSpace(t[i])) ++i;
  return i;
}

// Past the string starting at i ('"'), or npos.
size_t skipString(const std::string& t, size_t i, bool* escaped = nullptr) {
  // A backslash skips the character after it, so an escaped quote does not end the string; the
  // escaped flag lets layoutOf refuse keys written with escapes.
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') {
      if (escaped) *escaped = true;
      ++i;
    } else if (t[i] == '"') {
      return i + 1;
    }
  }
  return std::string::npos;
}

// Past the value starting at i, or npos.
size_t skipValue(const std::string& t, size_t i) {
  if (i >= t.size()) return std::string::npos;
  if (t[i] == '"') return skipString(t, i);
  if (t[i] == '{' || t[i] == '[') {
    // Opening and closing brackets of either kind share one depth count, and strings are skipped
    // whole so brackets inside them do not count: for {"a":[1]} the depth goes 1, 2, 1, 0 and the
    // end lies past the last brace.
    size_t depth = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '"') {
        i = skipString(t, i);
        if (i == std::string::npos) return i;
        --i;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::string::npos;
  }
  // A number or a literal: up to what ends it.
  while (i < t.size() && !isSpace(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']') ++i;
  return i;
}

std::optional<Layout> layoutOf(const std::string& t, const std::string& key) {
  Layout layout;
  bool found = false;
  size_t i = skipSpace(t, 0);
  // Only a top-level object with at least one member can hold the list.
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') return std::nullopt;
  for (;;) {
    if (i >= t.size() || t[i] != '"') return std::nullopt;
    bool escaped = false;
    const size_t keyEnd = skipString(t, i, &escaped);
    if (keyEnd == std::string::npos || escaped) return std::nullopt;
    const bool isList = t.compare(i + 1, keyEnd - i - 2, key) == 0 && keyEnd - i - 2 == key.size();
    i = skipSpace(t, keyEnd);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    i = skipSpace(t, i + 1);
    const size_t valueEnd = skipValue(t, i);
    if (valueEnd == std::string::npos) return std::nullopt;
    if (isList) {
      // The key seen a second time, or its value not an array, leaves the layout unknown.
      if (found || t[i] != '[') return std::nullopt;
      found = true;
      layout.listBegin = i;
      layout.listEnd = valueEnd;
      size_t m = skipSpace(t, i + 1);
      if (m < valueEnd && t[m] != ']') {
        for (;;) {
          const size_t end = skipValue(t, m);
          if (end == std::string::npos || end >= valueEnd) return std::nullopt;
          layout.members.emplace_back(m, end);
          m = skipSpace(t, end);
          if (m < valueEnd && t[m] == ',') {
            m = skipSpace(t, m + 1);
            continue;
          }
          if (m != valueEnd - 1) return std::nullopt;
          break;
        }
      }
    }
    i = skipSpace(t, valueEnd);
    if (i < t.size() && t[i] == ',') {
      i = skipSpace(t, i + 1);
      continue;
    }
    if (i >= t.size() || t[i] != '}') return std::nullopt;
    break;
  }
  if (!found) return std::nullopt;
  return layout;
}

constexpr size_t kMostParts = 4;

// The members read in parts, each on a thread of its own (the first on the
// caller's); false, with nothing counted, when a member does not read.
bool readParts(const std::string& text, const Layout& layout, const std::string& key, const Keys& keys,
               const std::function<void(size_t)>& begin,
               const std::function<void(size_t, nlohmann::json&&)>& take) {
  const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
  // On 8 cores: 10 members give 4 parts, 2 members give 2, an empty list gives 1.
  const size_t parts = std::min({kMostParts, hardware, std::max<size_t>(1, layout.members.size())});
  begin(parts);
  std::vector<Gate> gates(parts, Gate(key, keys));
  std::atomic<bool> failed{false};
  auto read = [&](size_t part) {
    // Parts split the members evenly by index: 10 members in 4 parts take members 0-1, 2-4, 5-6
    // and 7-9.
    const size_t from = layout.members.size() * part / parts, to = layout.members.size() * (part + 1) / parts;
    for (size_t m = from; m < to && !failed; ++m) {
      const auto [b, e] = layout.members[m];
      // Parsed without exceptions: a member that does not read comes back discarded and stops
      // every part through failed.
      nlohmann::json member = nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(b),
                                                    text.begin() + static_cast<std::ptrdiff_t>(e), nullptr, false);
      if (member.is_discarded()) {
        failed = true;
        return;
      }
      // take runs on several threads at once, told its part; each part counts in a gate of its
      // own.
      if (gates[part].admits(member)) take(part, std::move(member));
    }
  };
  std::vector<std::thread> threads;
  std::exception_ptr thrown;
  std::mutex thrownLock;
  auto guarded = [&](size_t part) {
    try {
      read(part);
    } catch (...) {
      failed = true;
      std::lock_guard<std::mutex> lock(thrownLock);
      if (!thrown) thrown = std::current_exception();
    }
  };
  for (size_t part = 1; part < parts; ++part) threads.emplace_back(guarded, part);
  guarded(0);
  for (std::thread& t : threads) t.join();
  if (thrown) std::rethrow_exception(thrown);
  // On failure nothing is reported: the caller reads the text again in one.
  if (failed) return false;
  Gate gate(key, keys);
  // The parts' counts are combined so that one log line covers the whole list.
  for (const Gate& g : gates) gate.add(g);
  gate.report();
  return true;
}

}  // namespace

bool readMembersInParts(std::string& text, const std::string& key, const Keys& keys,
                        const std::function<void(size_t parts)>& begin,
                        const std::function<void(size_t part, nlohmann::json&& member)>& take,
                        nlohmann::json& answer, size_t partsFrom) {
  if (text.size() >= partsFrom && base::jsonNestingWithin(text)) {
    if (auto layout = layoutOf(text, key)) {
      // The rest of the answer, its list left empty, reads first: then each
      // member on its own.
      std::string rest = text.substr(0, layout->listBegin) + "[]" + text.substr(layout->listEnd);
      nlohmann::json restRead = nlohmann::json::parse(rest, nullptr, false);
      // readParts may already have called begin and take before failing; the fallback's begin(1)
      // then tells the caller to start over.
      if (!restRead.is_discarded() && restRead.is_object() && readParts(text, *layout, key, keys, begin, take)) {
        answer = std::move(restRead);
        // The text is kept until the split path succeeds, since the fallback reads it again.
        std::string().swap(text);
        return true;
      }
    }
  }
  begin(1);
  return readMembers(
      text, key, keys, [&take](nlohmann::json&& member) { take(0, std::move(member)); }, [&begin] { begin(1); },
      answer);
}

}  // namespace listmembers
