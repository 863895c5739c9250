#pragma once
// Reads the course-package XML files into models, and answer bodies into
// JSON or text.
//
//   auto chapters = ParseManager::sharedManager().loadImsmanifestXML(bytes);
//   for (auto& chapter : chapters) for (auto& lesson : chapter->cellList) ...
//
// XML is parsed from memory with network access off and without entity
// substitution or DTD loading. Bytes that do not parse are read as a
// document without elements (and logged): the manifest gives only the
// wrapper chapter, the outline an empty list, the data file empty lists and
// a blank ExamXML. Element and attribute names match exactly, letter case
// included; a missing attribute reads as the empty text (0 for integers).
//
// THREADS: any thread; the readers keep no state (loadImsmanifestXML sets
// the service hub's isHaveChild).

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ImsmanifestXML.h"
#include "core/package/CourseXML.h"
#include "core/package/ExamXML.h"
#include "core/package/PageXML.h"
#include "core/package/QuestionXML.h"
#include "core/package/SectionXML.h"

class ParseManager {
 public:
  // What loadDataXML answers: the lists under the keys "PAGE", "SECTION"
  // (top-level sections with their children) and "QUESTION", and "EXAM".
  struct DataXML {
    std::vector<std::shared_ptr<PageXML>> PAGE;
    std::vector<std::shared_ptr<SectionXML>> SECTION;
    std::vector<std::shared_ptr<QuestionXML>> QUESTION;
    std::shared_ptr<ExamXML> EXAM;
  };

  ParseManager();
  static ParseManager& sharedManager();

  // "imsmanifest.xml" into chapters with their lessons in cellList. A
  // manifest with one level of items gives one chapter (ID from the
  // organizations' "default", empty title) holding every item as a lesson.
  // Sets DataManager::isHaveChild: true when the manifest nests lessons in
  // chapters. Entries get the "href" of the resource their identifierref
  // names (identifiers compared case-blind, the path kept as written); an
  // item without one is no lesson and is left out (chapters stay).
  std::vector<std::shared_ptr<ImsmanifestXML>> loadImsmanifestXML(const std::string& bytes);

  // "data/course.xml" into the top-level outline entries ("exit" navs left
  // out).
  std::vector<std::shared_ptr<CourseXML>> loadCourseXML(const std::string& bytes);

  // "data/data.xml" into pages, sections, questions and the test settings.
  DataXML loadDataXML(const std::string& bytes);

  // The JSON value of an answer body into `out`; as the platform's default
  // reading, the top level must be an object or an array. No bytes: logs "data is nil"; bytes that are not
  // JSON: logs "parse json failure"; both answer false and leave `out`.
  bool parseJsonToDict(const std::optional<std::string>& bytes, nlohmann::json& out);

  // The body as UTF-8 text; nullopt for no bytes or bytes that are not
  // valid UTF-8.
  std::optional<std::string> parseJsonToStr(const std::optional<std::string>& bytes);

  // The shared reader's holds the service hub's isHaveChild:
  // DataManager::isHaveChild refers to it, and every loadImsmanifestXML of
  // the current context writes it. It lives here so that reading packages
  // needs no service hub (nor the network it brings).
  std::atomic<bool> isHaveChild{false};
};
