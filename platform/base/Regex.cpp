/*
 * Wraps ICU's C regex API. compile opens a URegularExpression and keeps it in a shared, immutable
 * Impl, so copies of a Regex share one compiled pattern. Each search clones that pattern, gives
 * the clone the text, and gathers the start and length of each uregex_findNext hit in UTF-16 units
 * until it reaches a limit. matches asks for every hit and firstMatch for one. The UTF-8 compile
 * first converts the pattern to UTF-16, with U+FFFD in place of bytes that are not valid.
 */
#include "platform/base/Regex.h"

#include <cstdint>

#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include "platform/base/Log.h"

namespace base {

namespace {

// An ICU text pointer over a UTF-16 string (char16_t and UChar share a layout).
const UChar* uchars(const std::u16string& text) { return reinterpret_cast<const UChar*>(text.data()); }

struct CloseRegex {
  void operator()(URegularExpression* expression) const { uregex_close(expression); }
};
using Owned = std::unique_ptr<URegularExpression, CloseRegex>;

}  // namespace

struct Regex::Impl {
  Owned pattern;
};

// The defaulted copies share impl_, so copying never recompiles the pattern.
Regex::Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<Regex> Regex::compile(const std::u16string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  // The length is passed, so the pattern needs no terminating NUL. Flags of 0 leave every ICU
  // option off.
  Owned compiled(uregex_open(uchars(pattern), static_cast<int32_t>(pattern.size()), 0, &where, &status));
  if (U_FAILURE(status) || !compiled) {
    base::log::format("regex: pattern refused at offset %d (%s)", where.offset, u_errorName(status));
    return std::nullopt;
  }
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::move(compiled);
  return Regex(std::move(impl));
}

std::optional<Regex> Regex::compile(const std::string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  // A preflight with a null buffer only measures the pattern. U_BUFFER_OVERFLOW_ERROR is the
  // expected status here and is not a failure.
  u_strFromUTF8WithSub(nullptr, 0, &needed, pattern.data(), static_cast<int32_t>(pattern.size()), 0xFFFD, nullptr,
                       &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  // The status is reset because ICU calls do nothing when handed a status that already shows
  // failure.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide.data()), needed, nullptr, pattern.data(),
                       static_cast<int32_t>(pattern.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return compile(wide);
}

// SIZE_MAX serves as no limit.
std::vector<Regex::Match> Regex::matches(const std::u16string& text) const { return find(text, SIZE_MAX); }

std::vector<Regex::Match> Regex::find(const std::u16string& text, size_t limit) const {
  std::vector<Match> found;
  // A moved-from Regex holds a null impl_ and finds nothing.
  if (!impl_) return found;
  UErrorCode status = U_ZERO_ERROR;
  // The engine keeps its position in the object: each call works on a clone.
  Owned engine(uregex_clone(impl_->pattern.get(), &status));
  if (U_FAILURE(status)) return found;
  // ICU keeps a pointer to the text rather than a copy, which holds here because the string
  // outlives the engine within this call.
  uregex_setText(engine.get(), uchars(text), static_cast<int32_t>(text.size()), &status);
  while (found.size() < limit && U_SUCCESS(status) && uregex_findNext(engine.get(), &status)) {
    const int32_t start = uregex_start(engine.get(), 0, &status);
    const int32_t end = uregex_end(engine.get(), 0, &status);
    if (U_FAILURE(status) || start < 0 || end < start) break;
    found.push_back({static_cast<size_t>(start), static_cast<size_t>(end - start)});
  }
  return found;
}

std::optional<Regex::Match> Regex::firstMatch(const std::u16string& text) const {
  // A limit of 1 ends the search after the first hit.
  std::vector<Match> all = find(text, 1);
  if (all.empty()) return std::nullopt;
  return all.front();
}

}  // namespace base
