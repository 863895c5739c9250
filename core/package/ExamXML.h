#pragma once
// The test settings of a lesson ("exam" of "data/data.xml").

#include <cstdint>

class ExamXML {
 public:
  int32_t ID = 0;               // always 0
  int32_t examPrenumber = 0;    // questions of the test before studying
  bool titlePredisorder = false;
  bool optionPredisorder = false;
  int32_t examNumber = 0;       // questions asked at a question point
  bool titleDisorder = false;
  bool optionDisorder = false;
};
