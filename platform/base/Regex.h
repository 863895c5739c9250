#pragma once
// Regular expressions over UTF-16 text (ICU's engine and syntax), with the
// places of the matches counted in UTF-16 units, as the platform counted
// text ranges.
//
//   auto codes = base::Regex::compile(u"\\[[^\\[\\]]*\\]");
//   for (const base::Regex::Match& m : codes->matches(u"好[微笑]"))
//     ...  // m.location == 1, m.length == 4
//
// A pattern that does not compile gives nullopt (logged). Matching a text
// that is not well-formed UTF-16 still works: ICU treats a lone surrogate as
// one character.
//
// THREADS: a compiled expression may be used from several threads at once;
// each call matches on its own copy of the engine.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {

class Regex {
 public:
  struct Match {
    size_t location = 0;  // UTF-16 index of the first unit
    size_t length = 0;    // in UTF-16 units
    bool operator==(const Match&) const = default;
  };

  // The expression, or nullopt when the pattern is not valid.
  static std::optional<Regex> compile(const std::u16string& pattern);
  // The same for a UTF-8 pattern.
  static std::optional<Regex> compile(const std::string& pattern);

  Regex(const Regex&);
  Regex& operator=(const Regex&);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // Every match, from the start, without overlap; an empty match moves the
  // search on by one character.
  std::vector<Match> matches(const std::u16string& text) const;
  // The first match, or nullopt.
  std::optional<Match> firstMatch(const std::u16string& text) const;

 private:
  struct Impl;
  explicit Regex(std::shared_ptr<const Impl> impl);
  std::vector<Match> find(const std::u16string& text, size_t limit) const;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace base
