/*
 * Builds chapter and lesson entries from null-cleaned database rows, forms the lesson key that
 * ties a lesson across tables, and derives the default media name and the lesson folder from the
 * stored fields. Every field goes through the ModelFields readers, so a missing key leaves it
 * empty or 0.
 */
#include "core/model/ImsmanifestXML.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"

using modelfields::floatField;
using modelfields::intField;
using modelfields::textField;

std::shared_ptr<ImsmanifestXML> ImsmanifestXML::initWithDictionary(const nlohmann::json& row) {
  auto e = std::make_shared<ImsmanifestXML>();
  e->course_scoID = textField(row, "course_sco_id");
  e->identifierref = textField(row, "sco_id");
  e->title = textField(row, "sco_name");
  e->resource = textField(row, "sco_url");
  e->status = intField(row, "status");
  e->progress = floatField(row, "progress");
  e->downloadReason = textField(row, "reason");
  e->filename_ = textField(row, "filename");
  e->course_no = textField(row, "course_no");
  e->type = textField(row, "type");
  e->learn_times = intField(row, "learn_times");
  e->session_time = intField(row, "session_time");
  e->lesson_location = intField(row, "lesson_location");
  e->last_learnTime = textField(row, "last_learn_time");
  e->datetime = textField(row, "datetime");
  e->isCheck = false;
  return e;
}

std::string ImsmanifestXML::lessonKey(const std::string& courseID, const std::string& identifierref) {
  return courseID + "_" + identifierref;
}

// The numeric form matches the text form only when the text is plain decimal digits: 37 gives
// "37_sco_0001", while the text "037" gives "037_sco_0001".
std::string ImsmanifestXML::lessonKey(int64_t courseID, const std::string& identifierref) {
  return std::to_string(courseID) + "_" + identifierref;
}

const std::string& ImsmanifestXML::filename() {
  // The default is written into the entry, so storedFilename also reports "1.mp4" after the first
  // read.
  if (filename_.empty()) filename_ = "1.mp4";
  return filename_;
}

std::string ImsmanifestXML::lessonFolder() const {
  // "lesson01/index.html" gives "lesson01"; a resource without "/" is its own folder; a leading
  // "/" gives "".
  auto slash = resource.find('/');
  return slash == std::string::npos ? resource : resource.substr(0, slash);
}
