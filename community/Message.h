#pragma once
// One row of the class chat as the cell draws it: who wrote it, when, its
// text and (for kinds the chat does not build) its picture or medium.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/AttributedString.h"

namespace ui {
class Image;
}

class Message {
 public:
  // Kinds of message.
  static constexpr int32_t kText = 0;
  static constexpr int32_t kAnimatedPicture = 2;
  static constexpr int32_t kVideo = 3;
  static constexpr int32_t kVoice = 4;
  static constexpr int32_t kAudio = 5;

  int32_t from = 0;          // 0 the member's own (bubble on the right), 1 another's (left)
  bool isNew = false;
  bool isReceived = false;   // another member's message
  int32_t messageType = kText;
  int64_t messageID = 0;
  std::string content;       // as stored, emoticon codes included
  std::string peer;          // "receiver" (own) or "sender"
  double time = 0;           // when it was written (seconds since the epoch)
  std::shared_ptr<ui::Image> photo;
  std::shared_ptr<ui::Image> contentImage;  // kinds 2, 3 and 5
  ui::AttributedString attributedContent;   // the text as shown
  std::string mediaURL;      // kinds 3, 4 and 5
  std::string realname;
};
