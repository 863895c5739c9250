#pragma once
// One slide page of a lesson's "data/data.xml".

#include <cstdint>
#include <string>

class PageXML {
 public:
  int32_t ID = 0;         // page number from 1, in document order
  std::string posString;  // "pos": hours:minutes:seconds into the audio
  int32_t pos = 0;        // posString in seconds
};
