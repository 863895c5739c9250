#pragma once
// One comment of the course page's comment list: the writer's round avatar,
// name and time, the comment, and the stars given (image views tagged 10 to
// 14). Reuse identifier "UserCell".

#include <memory>
#include <vector>

#include "platform/ui/TableViewCell.h"

class Comment;

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class UserCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "UserCell";
  static constexpr int64_t kFirstStarTag = 10;

  UserCell();

  std::shared_ptr<ui::ImageView> headIcon;
  std::shared_ptr<ui::Label> realnameLabel;
  std::shared_ptr<ui::Label> timeLabel;
  std::shared_ptr<ui::Label> contentLabel;
  std::shared_ptr<ui::Label> answerLabel;

  void setComment(const std::shared_ptr<Comment>& comment);
};

// The five star images of a score: "large_star_full" for each star below the
// score, "large_star_empty" for the others, on the views tagged first..first+4.
void showScoreStars(ui::View& container, int64_t firstTag, int32_t score);
