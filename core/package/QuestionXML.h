#pragma once
// One test question of a lesson's "data/data.xml".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/package/OptionXML.h"

class QuestionXML {
 public:
  int32_t ID = 0;  // question number from 1, in document order
  std::string title;
  std::string posString;  // where in the audio the question is asked
  int32_t pos = 0;
  std::string answer;     // letters of the correct options, upper-cased
  std::string point;      // explanation shown after answering
  bool pre = false;       // part of the test before studying ("pre" not "0")
  std::vector<std::shared_ptr<OptionXML>> optionList;
};
