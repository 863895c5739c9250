#pragma once
// One entry of a course's table of contents: a chapter, or a lesson (one
// playable unit of the package) inside a chapter. Built by the manifest
// reader (ParseManager::loadImsmanifestXML) and, with download and study
// state, from database rows (initWithDictionary).
//
// In a list of chapters (Course::imsList, a manifest reading, a chapter
// query) the outer entries are chapters and the entries of their cellList
// are lessons.
//
// The lesson key names a lesson across tables ("scorm", "scorm_study",
// "download_course"), downloads and players: the course id and the lesson's
// identifierref joined by "_" (course 37, sco_0001 -> "37_sco_0001"); see
// lessonKey().

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class ImsmanifestXML {
 public:
  // Every field empty or 0, isCheck false.
  ImsmanifestXML() = default;

  // Builds an entry from a database row dictionary whose nulls are already
  // the empty text (base::nonull). Keys read: "course_sco_id", "sco_id"
  // (identifierref), "sco_name" (title), "sco_url" (resource), "status",
  // "progress", "reason", "filename", "course_no", "type", "learn_times",
  // "session_time", "lesson_location", "last_learn_time", "datetime". A
  // missing key leaves its field empty or 0. `ID` is never read from rows.
  static std::shared_ptr<ImsmanifestXML> initWithDictionary(const nlohmann::json& row);

  // "%@_%@" of the course id and the identifierref.
  static std::string lessonKey(const std::string& courseID, const std::string& identifierref);
  static std::string lessonKey(int64_t courseID, const std::string& identifierref);

  std::string course_scoID;   // lesson key of a row; empty for chapters
  std::string course_no;      // course number (the course's folder name)
  std::string ID;             // a chapter's identifier from the manifest
  std::string title;
  std::string resource;       // content path inside the course folder, as the manifest gives it
  std::string identifierref;  // lesson identity; a row-built chapter's identifier
  std::string datetime;       // the row's "datetime"; never set by the manifest reader
  bool isvisible = false;     // manifest "isvisible" equals "true" in any case
  bool isCheck = false;       // edit-mode selection mark
  int32_t rowNum = 0;
  int32_t status = 0;         // download status (0 when the lesson has no download row)
  int32_t learn_times = 0;
  int32_t session_time = 0;
  int32_t lesson_location = 0;
  float progress = 0.0f;      // download progress 0..1
  std::string downloadReason; // why its download stopped, as its row keeps it ("存储空间不足"...; "" when not said)
  std::string last_learnTime;
  std::string duration;
  std::string type;           // "1" chapter, "2" lesson (rows); empty from the manifest
  std::vector<std::shared_ptr<ImsmanifestXML>> cellList;  // a chapter's lessons

  // The lesson's media file name; reading it while empty stores and answers
  // "1.mp4". Not thread-safe against a concurrent write of the same entry.
  const std::string& filename();
  // The stored name as it is, without the default (for diagnostics and tests).
  const std::string& storedFilename() const { return filename_; }
  void setFilename(std::string name) { filename_ = std::move(name); }

  // The lesson folder: the first "/"-separated component of `resource`.
  std::string lessonFolder() const;

 private:
  std::string filename_;
};
