// The star rating control: the rating from a finger's position, drags,
// reports when the finger lifts, the pictures, and a control from a nib.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "shell/views/PwStarRatingView.h"
#include "tests/shell/SharedViewTestSupport.h"

namespace sharedviews {
namespace {

// Fixture that hosts one rating control per test and records in `reports` every star count passed
// to its callback. Setup runs in a fixed order: the base fixture's SetUp comes first, then the
// automation, and TearDown drops the automation before the base teardown. `pictures` and `touchAt`
// read and drive the control that `makeRating` last built.
class PwStarRatingViewTest : public SharedViewTest {
 protected:
  void SetUp() override {
    SharedViewTest::SetUp();
    automation = std::make_unique<ui::Automation>();
  }
  void TearDown() override {
    automation.reset();
    SharedViewTest::TearDown();
  }
  // A 200 pt wide control (stars from x = 34) inside a wider window.
  std::shared_ptr<PwStarRatingView> makeRating(ui::View* parent = nullptr) {
    // The five 20 pt stars sit 28 pt apart, so the row spans 4 × 28 + 20 = 132 pt; centred in 200
    // pt, it starts at (200 − 132) / 2 = 34.
    rating = std::make_shared<PwStarRatingView>(ui::Rect{0, 100, 200, 30});
    if (parent) {
      parent->addSubview(rating);
    } else {
      host(rating);
    }
    // Starts every control at zero stars and installs the recorder, so each report the control
    // makes lands in `reports`.
    rating->setStars(0, [this](int32_t stars) { reports.push_back(stars); });
    return rating;
  }
  // "+" for a full star, "-" for an empty one, star 1 first.
  std::string pictures() {
    std::string s;
    for (int i = 1; i <= 5; ++i) {
      auto* star = rating->viewWithTagAs<ui::ImageView>(i);
      // A missing star or a star without a picture ends the string early with "?", so a half-built
      // row can never pass as "-----".
      if (!star || !star->image()) return s + "?";
      s += star->image()->name == PwStarRatingView::kFullStarImage ? "+" : "-";
    }
    return s;
  }
  // One finger down and up at x (y inside the control).
  void touchAt(double x) {
    // A failed touch-down returns a falsy handle, and `lastError` says why the touch missed the
    // control.
    auto t = fingers().touchDown(rating.get(), {x, 15});
    ASSERT_TRUE(t) << fingers().lastError();
    ASSERT_TRUE(fingers().touchUp(t));
  }

  // Made once the application exists.
  std::unique_ptr<ui::Automation> automation;
  ui::Automation& fingers() { return *automation; }
  std::shared_ptr<PwStarRatingView> rating;
  std::vector<int32_t> reports;
};

TEST_F(PwStarRatingViewTest, StarsAreACentredRowOfFive) {
  makeRating();
  EXPECT_EQ(rating->originX, 34);
  for (int i = 1; i <= 5; ++i) {
    auto* star = rating->viewWithTagAs<ui::ImageView>(i);
    ASSERT_NE(star, nullptr) << i;
    // The left edges fall at 34, 62, 90, 118 and 146.
    EXPECT_EQ(star->frame(), (ui::Rect{34 + 28.0 * (i - 1), 4, 20, 20})) << i;
  }
  EXPECT_EQ(pictures(), "-----");
  rating->setStars(5);
  EXPECT_EQ(pictures(), "+++++");
  rating->setStars(2);
  EXPECT_EQ(pictures(), "++---");
  // Three calls to setStars still leave exactly five subviews.
  EXPECT_EQ(rating->subviews().size(), 5u) << "built once, then only the pictures change";
  EXPECT_NE(fingers().describe().find("stars 2/5"), std::string::npos) << fingers().describe();
}

struct TouchCase {
  double x;
  int32_t stars;
  int32_t withLowStar;
};

TEST_F(PwStarRatingViewTest, ATouchRatesByItsPosition) {
  makeRating();
  // The rating counts the star left edges (34, 62, 90, 118, 146) that lie strictly left of the
  // finger. For example, x = 63 passes 34 and 62, giving 2 stars, while x = 34 passes none and
  // gives 0. A low star of 1 only changes the touches at or left of 34, raising them from 0 to 1.
  const std::vector<TouchCase> cases = {
      {1, 0, 1},   {34, 0, 1},  {35, 1, 1},  {62, 1, 1},  {63, 2, 2},  {90, 2, 2},
      {91, 3, 3},  {100, 3, 3}, {118, 3, 3}, {119, 4, 4}, {146, 4, 4}, {147, 5, 5},
      {199, 5, 5},
  };
  for (const auto& c : cases) {
    rating->setLowStar(0);
    reports.clear();
    touchAt(c.x);
    EXPECT_EQ(rating->stars, c.stars) << "x = " << c.x;
    EXPECT_EQ(reports, (std::vector<int32_t>{c.stars})) << "reported once when the finger lifts, x = " << c.x;
    rating->setLowStar(1);
    touchAt(c.x);
    EXPECT_EQ(rating->stars, c.withLowStar) << "low star, x = " << c.x;
  }
  // The last case, x = 199, left all five stars full.
  EXPECT_EQ(pictures(), "+++++");
}

TEST_F(PwStarRatingViewTest, ADragThatLeavesKeepsTheLastRatingInside) {
  makeRating();
  // The rating follows the finger as soon as it goes down: x = 40 is past the edge at 34, which
  // gives 1 star.
  auto t = fingers().touchDown(rating.get(), {40, 15});
  ASSERT_TRUE(t);
  EXPECT_EQ(rating->stars, 1);
  EXPECT_TRUE(reports.empty()) << "nothing reported while the finger is down";
  fingers().touchMove(t, rating.get(), {100, 15});
  EXPECT_EQ(rating->stars, 3);
  EXPECT_EQ(pictures(), "+++--");
  // x = 260 lies past the 200 pt width and y = 80 lies below the 30 pt height, so both moves fall
  // outside the control.
  fingers().touchMove(t, rating.get(), {260, 15});
  fingers().touchMove(t, rating.get(), {100, 80});
  EXPECT_EQ(rating->stars, 3) << "outside the control nothing changes";
  fingers().touchUp(t);
  EXPECT_EQ(reports, (std::vector<int32_t>{3}));

  // A cancelled touch reports what it reached.
  t = fingers().touchDown(rating.get(), {150, 15});
  // x = 150 is past every left edge, so the touch reached 5 stars, and the cancel reports that
  // count just as a lift would.
  fingers().touchCancel(t);
  EXPECT_EQ(reports, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(pictures(), "+++++");
}

TEST_F(PwStarRatingViewTest, ADragAcrossItRatesInsteadOfScrollingTheList) {
  // The content is three times the list's width, so the list could scroll sideways if its pan won
  // the drag.
  auto list = host(std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 400}));
  list->setContentSize({960, 400});
  makeRating(list.get());
  window().layoutIfNeeded();
  // The drag starts at the control's middle, x = 100, and moves 40 pt to x = 140. That passes the
  // edges at 34, 62, 90 and 118, which gives 4 stars.
  ASSERT_TRUE(fingers().drag(rating.get(), {40, 0})) << fingers().lastError();
  EXPECT_EQ(list->contentOffset().x, 0) << "the list's pan never started";
  EXPECT_EQ(rating->stars, 4) << "from the middle (x = 100) to x = 140";
  EXPECT_EQ(reports, (std::vector<int32_t>{4}));
}

TEST_F(PwStarRatingViewTest, TheTargetHearsFirstWhileItLives) {
  makeRating();
  std::vector<std::string> heard;
  auto target = std::make_shared<int>(0);
  // The target is only a lifetime token: its handler is called only while the shared_ptr still
  // owns it.
  rating->setStars(0, target, [&](int32_t stars) { heard.push_back("target " + std::to_string(stars)); });
  rating->callBackBlock = [&](int32_t stars) { heard.push_back("block " + std::to_string(stars)); };
  touchAt(100);
  EXPECT_EQ(heard, (std::vector<std::string>{"target 3", "block 3"}));
  // Destroying the target's last owner silences its handler, while the block is still called.
  target.reset();
  heard.clear();
  touchAt(150);
  EXPECT_EQ(heard, (std::vector<std::string>{"block 5"}));
}

TEST_F(PwStarRatingViewTest, AControlFromANibShowsItsStarsATenthOfASecondAfterWaking) {
  // The factory builds a 320 pt wide control with a low star of 1 and tag 10. The nib is
  // unregistered right after loading, so later tests do not see it.
  ui::Nib::registerNib("StarRatingTestNib", [](ui::Responder*) {
    auto v = std::make_shared<PwStarRatingView>(ui::Rect{0, 100, 320, 30});
    v->lowStar = 1;
    v->tag = 10;
    return ui::Nib::Objects{v};
  });
  rating = ui::Nib::loadFirst<PwStarRatingView>("StarRatingTestNib", nullptr);
  ui::Nib::unregisterNib("StarRatingTestNib");
  ASSERT_NE(rating, nullptr);
  host(rating);
  // The control built from the nib has a low star of 0 here, even though the factory set 1.
  EXPECT_EQ(rating->lowStar, 0);
  EXPECT_TRUE(rating->subviews().empty());
  // Until its stars are built, the control adds no "stars" entry to the automation's description.
  EXPECT_EQ(fingers().describe().find("stars"), std::string::npos);
  // At 0.09 s the stars are still absent, and 0.01 s later they are built, so the delay is a tenth
  // of a second.
  loop().runFor(0.09);
  EXPECT_TRUE(rating->subviews().empty());
  loop().runFor(0.01);
  EXPECT_EQ(rating->subviews().size(), 5u);
  // Centred in 320 pt, the 132 pt row starts at (320 − 132) / 2 = 94.
  EXPECT_EQ(rating->originX, 94);
  EXPECT_EQ(pictures(), "-----");
  // Once built, the description also carries the control's tag, #10.
  EXPECT_NE(fingers().describe().find("stars #10 0/5"), std::string::npos) << fingers().describe();
}

}  // namespace
}  // namespace sharedviews
