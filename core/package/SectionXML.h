#pragma once
// One outline section of a lesson's "data/data.xml".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SectionXML {
 public:
  int32_t ID = 0;     // running number from 0, a section before its children
  int32_t perID = 0;  // the parent's ID; 0 for a top-level section
  std::string title;
  std::string posString;
  int32_t pos = 0;    // posString in seconds
  int32_t level = 0;  // 0 top level, 1 child
  std::vector<std::shared_ptr<SectionXML>> cellList;
};
