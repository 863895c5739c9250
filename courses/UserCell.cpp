/*
 * Builds the comment cell's views in code, then fills them from one Comment: round avatar, name,
 * right-aligned time, a comment label grown to its text, and five star images that showScoreStars
 * sets by tag.
 */
#include "courses/UserCell.h"

#include "core/model/Comment.h"
#include "core/util/UtilManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

UserCell::UserCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  // The nib's layout.
  const double w = ui::Screen::main().size().width;
  auto& content = contentView();
  headIcon = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 40, 40});
  headIcon->name = "headIcon";
  content.addSubview(headIcon);
  realnameLabel = std::make_shared<ui::Label>(ui::Rect{60, 8, 100, 18});
  realnameLabel->font = ui::Font::system(14);
  content.addSubview(realnameLabel);
  // Ends 10 points short of the screen's right edge, since x = w - 150 and the width is 140.
  timeLabel = std::make_shared<ui::Label>(ui::Rect{w - 150, 8, 140, 18});
  timeLabel->font = ui::Font::system(12);
  timeLabel->textColor = ui::Color::grayColor();
  timeLabel->textAlignment = ui::TextAlignment::Right;
  content.addSubview(timeLabel);
  for (int i = 0; i < 5; ++i) {
    // Stars sit at x 60, 74, 88, 102 and 116, tagged 10 to 14.
    auto star = std::make_shared<ui::ImageView>(ui::Rect{60.0 + 14 * i, 28, 12, 12});
    star->tag = kFirstStarTag + i;
    content.addSubview(star);
  }
  contentLabel = std::make_shared<ui::Label>(ui::Rect{60, 44, 240, 20});
  contentLabel->font = ui::Font::system(13);
  contentLabel->numberOfLines = 0;
  content.addSubview(contentLabel);
  answerLabel = std::make_shared<ui::Label>(ui::Rect{60, 44, 240, 0});
  answerLabel->font = ui::Font::system(13);
  answerLabel->textColor = ui::Color::grayColor();
  content.addSubview(answerLabel);
}

void UserCell::setComment(const std::shared_ptr<Comment>& comment) {
  // A null comment leaves whatever a reused cell showed before.
  if (!comment) return;
  // The avatar is 40 by 40, so a radius of 20 makes it a circle.
  headIcon->layer().cornerRadius = headIcon->bounds().height() / 2;
  headIcon->clipsToBounds = true;
  UtilManager::showPicture(*headIcon, comment->avatar, ui::Image::named("nullpic"));
  realnameLabel->setText(comment->realname);
  timeLabel->setText(comment->create_time);
  contentLabel->setText(comment->comment);
  ui::Rect f = contentLabel->frame();
  // Keeps the width and takes the fitted height, measured up to 1000 points.
  contentLabel->setFrame({f.x(), f.y(), f.width(), contentLabel->sizeThatFits({f.width(), 1000}).height});
  showScoreStars(contentView(), kFirstStarTag, comment->score);
}

void showScoreStars(ui::View& container, int64_t firstTag, int32_t score) {
  // For a score of 3, tags 10 to 12 get full stars and 13 and 14 empty ones. A missing tag is
  // skipped.
  for (int i = 0; i < 5; ++i)
    if (auto* star = container.viewWithTagAs<ui::ImageView>(firstTag + i))
      star->setImage(ui::Image::named(i < score ? "large_star_full" : "large_star_empty"));
}
