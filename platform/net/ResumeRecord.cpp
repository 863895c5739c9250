/*
 * Reads and writes the small text record kept beside a partial download file: one "key: value"
 * line for each validator that is known. The same record gives the If-Range value for a resumed
 * request and checks whether an answer still matches. removePartialDownload() deletes the partial
 * file together with its record.
 */
#include "platform/net/ResumeRecord.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpRequest.h"

namespace net::internal {

namespace {

// The prefixes include the trailing space, and load() strips exactly these.
constexpr const char* kEtag = "etag: ";
constexpr const char* kLastModified = "last-modified: ";
constexpr const char* kLength = "length: ";

// A header value fit to be written on one line of the record.
std::string oneLine(const std::string& value) {
  // A value containing CR or LF is dropped whole, since it would split into extra record lines.
  return value.find_first_of("\r\n") == std::string::npos ? value : std::string();
}

}  // namespace

ResumeRecord ResumeRecord::fromAnswer(const HttpResponse& answer, int64_t length) {
  ResumeRecord r;
  std::string etag = oneLine(answer.header("ETag").value_or(""));
  // Weak entity tags begin with "W/" and are not kept.
  if (!etag.empty() && !base::strings::startsWith(etag, "W/")) r.etag = etag;
  r.lastModified = oneLine(answer.header("Last-Modified").value_or(""));
  r.length = length;
  return r;
}

std::string ResumeRecord::pathFor(const std::string& partialPath) { return partialPath + ".resume"; }

std::optional<ResumeRecord> ResumeRecord::load(const std::string& partialPath) {
  if (!base::files::isFile(pathFor(partialPath))) return std::nullopt;
  auto text = base::files::readFile(pathFor(partialPath));
  if (!text) return std::nullopt;
  ResumeRecord r;
  // Unknown lines are ignored, and a repeated key keeps its last value.
  for (const std::string& line : base::strings::split(*text, "\n")) {
    if (base::strings::startsWith(line, kEtag)) {
      r.etag = line.substr(std::char_traits<char>::length(kEtag));
    } else if (base::strings::startsWith(line, kLastModified)) {
      r.lastModified = line.substr(std::char_traits<char>::length(kLastModified));
    } else if (base::strings::startsWith(line, kLength)) {
      char* end = nullptr;
      std::string digits = line.substr(std::char_traits<char>::length(kLength));
      long long n = std::strtoll(digits.c_str(), &end, 10);
      // Text such as "12x", an empty value or a negative number leaves length at -1.
      if (!digits.empty() && end && *end == '\0' && n >= 0) r.length = n;
    }
  }
  return r;
}

bool ResumeRecord::save(const std::string& partialPath) const {
  std::string text;
  // Empty fields and a length of -1 are not written, so load() gives back the same defaults.
  if (!etag.empty()) text += kEtag + etag + "\n";
  if (!lastModified.empty()) text += kLastModified + lastModified + "\n";
  if (length >= 0) text += kLength + std::to_string(length) + "\n";
  return base::files::writeFileAtomically(pathFor(partialPath), text);
}

void ResumeRecord::remove(const std::string& partialPath) { ::unlink(pathFor(partialPath).c_str()); }

// The entity tag wins over the date when both are present.
std::string ResumeRecord::ifRange() const { return !etag.empty() ? etag : lastModified; }

bool ResumeRecord::matches(const HttpResponse& answer, int64_t totalLength) const {
  // Compared only when both sizes are known: a record of 1000 against a total of 1200 fails.
  if (length >= 0 && totalLength >= 0 && totalLength != length) return false;
  auto answerEtag = answer.header("ETag");
  // A missing header in the answer does not fail the check.
  if (!etag.empty() && answerEtag && *answerEtag != etag) return false;
  auto answerDate = answer.header("Last-Modified");
  // The date is checked only when there is no entity tag.
  if (etag.empty() && !lastModified.empty() && answerDate && *answerDate != lastModified) return false;
  return true;
}

}  // namespace net::internal

namespace net {

void removePartialDownload(const std::string& temporaryPath) {
  // An empty path means there is no partial file, so nothing is removed.
  if (temporaryPath.empty()) return;
  ::unlink(temporaryPath.c_str());
  internal::ResumeRecord::remove(temporaryPath);
}

}  // namespace net
