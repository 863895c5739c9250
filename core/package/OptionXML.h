#pragma once
// One option of a test question.

#include <cstdint>
#include <string>

class OptionXML {
 public:
  int32_t ID = 0;  // option number within its question, from 1
  std::string title;
  // The question's answer holds this option's letter ("A" for 1, "B" for 2).
  // Options past the 26th have no letter and are never answers.
  bool isAnswer = false;
};
