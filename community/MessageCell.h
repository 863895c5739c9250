#pragma once
// A row of the class chat: the writer's picture, name and the time over a
// speech bubble holding the text; another member's message on the left
// ("left.png"), the member's own on the right ("right.png"). Picture, video,
// voice and audio kinds place their own views (the chat builds text only).
//
//   cell->setup(message, tableWidth);          // fills and lays out
//   double h = MessageCell::heightOfCellWithContent(message, tableWidth);
//
// Heights follow the text measurement of the toolkit: the text is measured
// for lines of ((W - 60) x 0.9 - 40) points, up to 2000 points, at least 20
// points high; a row is that height + 72 (160 for picture kinds).
//
// THREADS: main thread.

#include <memory>
#include <string>

#include "community/BubbleImageView.h"
#include "community/Message.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "shell/views/Button.h"

namespace ui {
class Image;
}

class MessageCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "MessageCell";
  static constexpr const char* kPlayMedia = "playMedia";
  static constexpr double kPhotoSize = 40;
  static constexpr double kPictureRowHeight = 160;

  MessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

  std::shared_ptr<ui::ImageView> photo;
  std::shared_ptr<ui::Label> realnameLabel;
  std::shared_ptr<ui::Label> dateLabel;
  std::shared_ptr<ui::ImageView> cellBackgroundImage;
  std::shared_ptr<ui::Label> contentLabel;
  std::shared_ptr<BubbleImageView> image;
  std::shared_ptr<ui::ImageView> animateImage;
  std::shared_ptr<Button> voicePlayButton;
  std::shared_ptr<Button> videoPlayButton;
  std::shared_ptr<ui::Label> progressLabel;
  std::shared_ptr<ui::ActivityIndicatorView> indicatorView;
  std::shared_ptr<ui::Label> received;

  // Fills the cell from the message and lays it out for a row of width W.
  void setup(const Message& message, double width);
  static double heightOfCellWithContent(const Message& message, double width);
  // The size of the text for the width: measured for lines 40 points
  // narrower, up to 2000 points high; the height is at least 20.
  static ui::Size calcContenSize(const ui::AttributedString& text, double width);
  // One line's width in the font plus 10 points.
  static double getStringWidth(const std::string& text, const ui::Font& font);

  void playVoice(Button& button);
  void playVideo(Button& button);

  // One line: whose message, the name, the time and the text as shown.
  std::string summary() const override;

  // The two stretched bubble images, made once per application.
  static std::shared_ptr<ui::Image> leftBubble();
  static std::shared_ptr<ui::Image> rightBubble();
};
