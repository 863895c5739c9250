#pragma once
// One outline entry of a lesson's "data/course.xml": a top-level "nav" with
// its child entries.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CourseXML {
 public:
  // Top level: position among all "nav" elements, from 0, counting the
  // dropped "exit" entries too. Child: position among its nav's element
  // children, from 0.
  int32_t ID = 0;
  std::string title;   // top level: "name"; child: "title"
  std::string src;     // a file inside the lesson's "data" folder
  std::string action;  // "play" for the entry that plays the lesson
  int32_t level = 0;   // always 0
  std::vector<std::shared_ptr<CourseXML>> cellList;
};
