#pragma once
// One cue of a lesson's caption file; made by UtilManager::loadCaptions.

#include <cstdint>
#include <string>

class Caption {
 public:
  int32_t ID = 0;        // cue number from the file
  int32_t startPos = 0;  // whole seconds
  int32_t endPos = 0;    // whole seconds
  std::string captionText;
};
