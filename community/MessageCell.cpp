/*
 * Lays out one chat row and reports its height. The constructor builds every subview once. setup
 * fills those subviews from a Message and places them for the row width. heightOfCellWithContent
 * measures the text the same way setup does, so the row height and the bubble agree. Both bubble
 * images come from one BubbleImages per application context. The play buttons call playVoice,
 * which animates the voice icon in place, or playVideo, which posts kPlayMedia so that another
 * object plays the medium.
 */
#include "community/MessageCell.h"

#include <algorithm>

#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dates.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextMetrics.h"

namespace {

const ui::Font kNameFont = ui::Font::system(12);

// The bubble pictures of the application, stretched at 40 points from the
// left and 30 from the top.
struct BubbleImages {
  std::shared_ptr<ui::Image> left = stretched("left.png");
  std::shared_ptr<ui::Image> right = stretched("right.png");

  // Cap insets are top 30, left 40, bottom height - 31 and right width - 41, which leaves one
  // stretchable point in each direction. For an 80 by 60 picture they are 30, 40, 29 and 39. A
  // picture smaller than 41 by 31 gets 0 on the far sides instead of a negative inset, and a
  // missing file gives a null bubble.
  static std::shared_ptr<ui::Image> stretched(const std::string& name) {
    auto image = ui::Image::named(name);
    if (!image) return nullptr;
    return image->resizable({30, 40, std::max(0.0, image->size.height - 31), std::max(0.0, image->size.width - 41)});
  }
};

std::shared_ptr<ui::Label> makeLabel(double fontSize, bool bold = false) {
  auto label = std::make_shared<ui::Label>();
  label->font = bold ? ui::Font::boldSystem(fontSize) : ui::Font::system(fontSize);
  return label;
}

}  // namespace

// The first call in an application context builds BubbleImages and loads both pictures; later
// calls return the same two images.
std::shared_ptr<ui::Image> MessageCell::leftBubble() { return base::AppContext::current().single<BubbleImages>().left; }

std::shared_ptr<ui::Image> MessageCell::rightBubble() {
  return base::AppContext::current().single<BubbleImages>().right;
}

// Every subview is made here once. setup only changes their content, frames and visibility, so a
// reused cell keeps all of them.
MessageCell::MessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
  photo = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kPhotoSize, kPhotoSize});
  photo->name = "photo";
  realnameLabel = makeLabel(12);
  realnameLabel->name = "realname";
  realnameLabel->setBackgroundColor(ui::Color::clearColor());
  realnameLabel->numberOfLines = 0;
  realnameLabel->textColor = ui::Color::rgb(100, 100, 100);
  dateLabel = makeLabel(12);
  dateLabel->name = "date";
  dateLabel->setBackgroundColor(ui::Color::white(210.0 / 255.0));
  dateLabel->textColor = ui::Color::whiteColor();
  dateLabel->textAlignment = ui::TextAlignment::Center;
  dateLabel->layer().cornerRadius = 4;
  dateLabel->clipsToBounds = true;
  cellBackgroundImage = std::make_shared<ui::ImageView>();
  contentLabel = makeLabel(16);
  contentLabel->name = "content";
  contentLabel->setBackgroundColor(ui::Color::clearColor());
  contentLabel->numberOfLines = 0;
  image = std::make_shared<BubbleImageView>();
  animateImage = std::make_shared<ui::ImageView>();
  voicePlayButton = std::make_shared<Button>();
  videoPlayButton = std::make_shared<Button>();
  progressLabel = makeLabel(12, true);
  progressLabel->textColor = ui::Color::whiteColor();
  progressLabel->textAlignment = ui::TextAlignment::Center;
  progressLabel->setHidden(true);
  indicatorView = std::make_shared<ui::ActivityIndicatorView>();
  indicatorView->setHidden(true);
  received = makeLabel(12);
  received->textColor = ui::Color::grayColor();
  received->setText(ui::Bundle::main().localizedString("Received"));
  received->setHidden(true);

  // The play buttons act as soon as they are touched down.
  auto* self = this;
  // The cast limits the handler to Button senders, the type that carries the mediaURL and the tag
  // that playVoice and playVideo read.
  voicePlayButton->addTarget(ui::TouchDown, [self](ui::Control& sender) {
    if (auto* b = dynamic_cast<Button*>(&sender)) self->playVoice(*b);
  });
  videoPlayButton->addTarget(ui::TouchDown, [self](ui::Control& sender) {
    if (auto* b = dynamic_cast<Button*>(&sender)) self->playVideo(*b);
  });

  // Subviews stack in this order, so the bubble background lies under the photo, the text and the
  // media views.
  for (const std::shared_ptr<ui::View>& v :
       std::initializer_list<std::shared_ptr<ui::View>>{cellBackgroundImage, photo, realnameLabel, dateLabel,
                                                         contentLabel, image, animateImage, voicePlayButton,
                                                         videoPlayButton, progressLabel, indicatorView, received})
    contentView().addSubview(v);
}

ui::Size MessageCell::calcContenSize(const ui::AttributedString& text, double width) {
  ui::Size size = text.boundingSize(width - 40, 2000);
  return {size.width, std::max(20.0, size.height)};
}

double MessageCell::getStringWidth(const std::string& text, const ui::Font& font) {
  return ui::TextMetrics::width(text, font) + 10;
}

// Picture, video and audio rows are a fixed 160 high. Text, voice and any other kind take the text
// height plus 72: the bubble starts at 39 and is 24 taller than the text, so it ends 9 points
// above the row's bottom. For example, one line in a 320-wide row gives 20 + 72 = 92.
double MessageCell::heightOfCellWithContent(const Message& message, double width) {
  switch (message.messageType) {
    case Message::kAnimatedPicture:
    case Message::kVideo:
    case Message::kAudio:
      return kPictureRowHeight;
    default:
      return calcContenSize(message.attributedContent, (width - 60) * 0.9).height + 72;
  }
}

// Every call resets the selection style, the backgrounds, the received label and the frames,
// because a reused cell still holds the last message's layout.
void MessageCell::setup(const Message& message, double width) {
  selectionStyle = ui::TableViewCellSelectionStyle::None;
  setBackgroundColor(ui::Color::clearColor());
  contentView().setBackgroundColor(ui::Color::clearColor());
  received->setHidden(true);

  // The time: the clock time alone on the day it was written.
  const bool today = UtilManager::theDay(message.time, base::dates::now());
  // A message from the current day shows only the clock time and any other shows the month and day
  // too; UtilManager::theDay compares it against now.
  const std::string when = base::dates::format(message.time, today ? "HH:mm:ss" : "MM-dd HH:mm:ss");
  dateLabel->setText(when);
  const double dateWidth = getStringWidth(when, dateLabel->font);
  // The date is centred on the row: a 70-point date in a 320-wide row starts at 125.
  dateLabel->setFrame({(width - dateWidth) / 2, 0, dateWidth, 18});

  contentLabel->setAttributedText(message.attributedContent);
  realnameLabel->setText(message.realname);

  // This uses the same width as heightOfCellWithContent, so the bubble fits the measured row
  // height.
  ui::Size text = calcContenSize(message.attributedContent, (width - 60) * 0.9);
  // A voice bubble is a fixed 60 wide, while its height still follows the text.
  if (message.messageType == Message::kVoice) text.width = 60;
  // Only from == 1 lays the row out on the left; every other value is treated as the member's own.
  const bool other = message.from == 1;
  const double receivedWidth = getStringWidth(received->text(), received->font);
  if (other) {
    photo->setFrame({10, 26, kPhotoSize, kPhotoSize});
    realnameLabel->setFrame({70, 26 - 5 - 20, contentView().bounds().width() - 74, 20});
    realnameLabel->textAlignment = ui::TextAlignment::Left;
    cellBackgroundImage->setImage(leftBubble());
    // The bubble is 36 wider and 24 taller than the text, and the text starts 24 in from its left
    // (the tail side) and 12 down.
    cellBackgroundImage->setFrame({56, 39, text.width + 36, text.height + 24});
    contentLabel->setFrame({56 + 24, 39 + 12, text.width, text.height});
    const ui::Rect b = cellBackgroundImage->frame();
    // The received label sits just right of the bubble, aligned to its bottom; setup keeps it
    // hidden.
    received->setFrame({b.maxX(), b.maxY() - 15, receivedWidth, 15});
  } else {
    // Own rows hang from the photo's left. For W 320 the photo is at 268, and text 100 wide gives
    // a bubble from 124 to 260, 8 points short of the photo. The text starts 12 in from the
    // bubble's left, so the tail gets 24 on the right.
    const double photoX = width - 52;
    photo->setFrame({photoX, 26, kPhotoSize, kPhotoSize});
    realnameLabel->setFrame({4, 26 - 5 - 20, photoX - 24, 20});
    realnameLabel->textAlignment = ui::TextAlignment::Right;
    cellBackgroundImage->setImage(rightBubble());
    cellBackgroundImage->setFrame({photoX - text.width - 44, 39, text.width + 36, text.height + 24});
    const ui::Rect b = cellBackgroundImage->frame();
    contentLabel->setFrame({b.x() + 12, b.y() + 12, text.width, text.height});
    received->setFrame({b.x() - receivedWidth, b.maxY() - 15, receivedWidth, 15});
  }

  // Picture kinds use fixed x positions that do not follow the row width.
  const double pictureX = other ? 60 : 155;
  // This toggles only the seven bubble and media views, showing those passed and hiding the rest.
  // The photo, name, date, indicator and received label are left as they are.
  auto showOnly = [&](std::initializer_list<ui::View*> shown) {
    for (ui::View* v : {static_cast<ui::View*>(cellBackgroundImage.get()), static_cast<ui::View*>(contentLabel.get()),
                        static_cast<ui::View*>(image.get()), static_cast<ui::View*>(animateImage.get()),
                        static_cast<ui::View*>(voicePlayButton.get()), static_cast<ui::View*>(videoPlayButton.get()),
                        static_cast<ui::View*>(progressLabel.get())})
      v->setHidden(std::find(shown.begin(), shown.end(), v) == shown.end());
  };
  switch (message.messageType) {
    case Message::kText:
      showOnly({cellBackgroundImage.get(), contentLabel.get()});
      break;
    case Message::kAnimatedPicture:
      showOnly({animateImage.get()});
      animateImage->setImage(message.contentImage);
      animateImage->setFrame({pictureX, 10, 100, 120});
      break;
    case Message::kVideo:
    case Message::kAudio: {
      showOnly({image.get(), videoPlayButton.get(), progressLabel.get()});
      image->configureMessagePhoto(message.contentImage, "", "",
                                   other ? BubbleImageView::kTailLeft : BubbleImageView::kTailRight);
      image->setFrame({pictureX, 18, 100, 130});
      videoPlayButton->setFrame(image->frame());
      videoPlayButton->mediaURL = message.mediaURL;
      const bool audio = message.messageType == Message::kAudio;
      // Audio gets the music icon and video has no image over its picture. The tag, 5 or 3, equals
      // the message kind and reaches playVideo as MediaType.
      videoPlayButton->setImage(audio ? ui::Image::named("Fav_Cell_Music") : nullptr);
      videoPlayButton->tag = audio ? 5 : 3;
      progressLabel->setFrame({pictureX, 80, 100, 30});
      indicatorView->setFrame({other ? 90.0 : 185.0, 50, 40, 40});
      break;
    }
    case Message::kVoice: {
      showOnly({cellBackgroundImage.get(), contentLabel.get(), voicePlayButton.get()});
      // The voice button takes the bubble's frame, which the layout above must already have set.
      voicePlayButton->setFrame(cellBackgroundImage->frame());
      voicePlayButton->mediaURL = message.mediaURL;
      auto background = ui::Image::named(other ? "ReceiverVoiceNodePlaying" : "SenderVoiceNodePlaying");
      if (background) background = background->resizable(other ? ui::EdgeInsets{19, 19, 0, 0} : ui::EdgeInsets{1, 1, 0, 0});
      voicePlayButton->setBackgroundImage(background);
      // playVoice reads this tag: 1 picks the receiver's frames and position, 0 the sender's.
      voicePlayButton->tag = other ? 1 : 0;
      break;
    }
    case 1:
    default:
      break;
  }
}

std::string MessageCell::summary() const {
  // Whose message it is gets read back from the name alignment that setup chose, Right for the
  // member's own. The attributed text is preferred over the plain text when the label has one.
  const bool own = realnameLabel->textAlignment == ui::TextAlignment::Right;
  const std::string text = contentLabel->attributedText() ? contentLabel->attributedText()->describedText()
                                                          : contentLabel->text();
  return std::string(own ? "chat mine " : "chat from ") + realnameLabel->text() + " " + dateLabel->text() + " " +
         ui::DescribeContext::quote(text);
}

void MessageCell::playVoice(Button& button) {
  const bool fromOther = button.tag == 1;
  const std::string stem = fromOther ? "ReceiverVoiceNodePlaying" : "SenderVoiceNodePlaying";
  // Four frames named stem + 000 to 003 play over one second in a 20-point view. The view sits at
  // the button's origin for another's message and at 76, 24 for the member's own; clearing the
  // background image leaves only the animation visible.
  auto frames = std::make_shared<ui::ImageView>(fromOther ? ui::Rect{0, 0, 20, 20} : ui::Rect{76, 24, 20, 20});
  for (int i = 0; i < 4; ++i) frames->animationImages.push_back(ui::Image::named(stem + "00" + std::to_string(i)));
  frames->animationDuration = 1.0;
  frames->startAnimating();
  button.setBackgroundImage(nullptr);
  button.addSubview(frames);
}

void MessageCell::playVideo(Button& button) {
  // Posts kPlayMedia with the cell as object, plus the button's mediaURL and its tag as decimal
  // text such as "3"; the cell plays nothing itself.
  base::Notification note;
  note.name = kPlayMedia;
  note.object = static_cast<const MessageCell*>(this);
  note.userInfo["MediaURL"] = button.mediaURL;
  note.userInfo["MediaType"] = std::to_string(button.tag);
  base::NotificationCenter::defaultCenter().post(note);
}
