#pragma once
// Private to platform/net: what a resumable download keeps beside its
// partial file so a later attempt can tell whether the file on the server is
// still the one the partial file started from.
//
//   <partial>.resume   "etag: ...", "last-modified: ...", "length: N" lines
//
// The record is written when a download starts from 0 and removed with the
// partial file (completed, or dropped as unusable). A partial file without a
// record, or with a record holding no usable validator, is never continued:
// appending to it could mix two versions of the file.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/HttpResponse.h"

namespace net::internal {

struct ResumeRecord {
  std::string etag;          // a strong entity tag, as the server sent it
  std::string lastModified;  // the Last-Modified date, as the server sent it
  int64_t length = -1;       // the whole file's size, -1 when not known

  // The validators of a 200 answer to a download starting from 0. A weak
  // entity tag is left out: it cannot make a range request conditional.
  static ResumeRecord fromAnswer(const HttpResponse& answer, int64_t length);

  static std::string pathFor(const std::string& partialPath);
  // The record kept beside the partial file, or nullopt.
  static std::optional<ResumeRecord> load(const std::string& partialPath);
  bool save(const std::string& partialPath) const;
  static void remove(const std::string& partialPath);

  // The value of the If-Range header (the entity tag, else the date), or ""
  // when the record cannot make a range request conditional.
  std::string ifRange() const;
  // False when an answer to a conditional range request plainly belongs to
  // another version of the file (another entity tag, date or length).
  bool matches(const HttpResponse& answer, int64_t totalLength) const;
};

}  // namespace net::internal
