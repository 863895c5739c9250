// The zoomable picture: fitted into the view (down, never up), centred,
// zoomed by pinching up to twice its size and kept centred, with the zoom
// flag following the last zoom's end.
#include <memory>

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "shell/views/SingalImageScrollView.h"
#include "tests/shell/SharedViewTestSupport.h"

namespace sharedviews {
namespace {

struct FitCase {
  ui::Size picture;
  ui::Rect shown;
};

class SingalImageScrollViewTest : public SharedViewTest {
 protected:
  std::shared_ptr<SingalImageScrollView> makeViewer() {
    viewer = host(std::make_shared<SingalImageScrollView>(ui::Rect{0, 0, 320, 480}));
    return viewer;
  }
  std::shared_ptr<SingalImageScrollView> viewer;
};

TEST_F(SingalImageScrollViewTest, APictureIsFittedDownNeverUpAndCentred) {
  makeViewer();
  EXPECT_EQ(viewer->minimumZoomScale, 1.0);
  EXPECT_EQ(viewer->maximumZoomScale, 2.0);
  EXPECT_FALSE(viewer->showsHorizontalScrollIndicator);
  EXPECT_FALSE(viewer->showsVerticalScrollIndicator);
  const FitCase cases[] = {
      {{1000, 500}, {0, 160, 320, 160}},  // wider in proportion: the width decides
      {{100, 100}, {110, 190, 100, 100}}, // fits: its own size
      {{300, 960}, {85, 0, 150, 480}},    // taller: the height decides
      {{640, 960}, {0, 0, 320, 480}},     // the view's own proportion
      {{400, 200}, {0, 160, 320, 160}},
      {{200, 600}, {80, 0, 160, 480}},
  };
  for (const auto& c : cases) {
    auto picture = ui::Image::filled(c.picture);
    viewer->setImageWith(picture);
    EXPECT_EQ(viewer->imageView->frame(), c.shown) << ui::toString(c.picture);
    EXPECT_EQ(viewer->imageView->image(), picture);
  }
}

TEST_F(SingalImageScrollViewTest, PinchingZoomsUpToTwiceAndKeepsThePictureCentred) {
  makeViewer();
  viewer->setImageWith(ui::Image::filled({1000, 500}));
  ui::Automation ui;
  ASSERT_TRUE(ui.pinch(viewer.get(), 3.0)) << ui.lastError();
  EXPECT_EQ(viewer->zoomScale(), 2.0) << "no further than twice";
  EXPECT_TRUE(viewer->isZoom);
  EXPECT_EQ(viewer->contentSize(), (ui::Size{640, 320}));
  EXPECT_EQ(viewer->imageView->frame(), (ui::Rect{0, 80, 640, 320}))
      << "as wide as the content, centred in the height it does not fill";

  viewer->setIsZoom(false);
  EXPECT_FALSE(viewer->isZoom) << "the owner may clear it";
  ASSERT_TRUE(ui.pinch(viewer.get(), 1.5));
  EXPECT_TRUE(viewer->isZoom) << "still zoomed";

  ASSERT_TRUE(ui.pinch(viewer.get(), 0.25));
  EXPECT_EQ(viewer->zoomScale(), 1.0);
  EXPECT_FALSE(viewer->isZoom) << "back at the minimum";
  EXPECT_EQ(viewer->imageView->frame(), (ui::Rect{0, 160, 320, 160}));
}

// At the terminal the viewer says which picture it shows: the placeholder
// until the photo arrives, then the photo's size, and whether it is zoomed.
TEST_F(SingalImageScrollViewTest, TheDescriptionSaysWhichPictureShowsAndWhetherItIsZoomed) {
  makeViewer()->name = "photo";
  auto described = [this] {
    ui::DescribeContext context;
    viewer->describe(context);
    return context.text();
  };
  EXPECT_EQ(described(), "picture @photo []\n");
  auto placeholder = ui::Image::named("photo");
  ASSERT_NE(placeholder, nullptr);
  viewer->setImageWith(placeholder);
  EXPECT_EQ(described(), "picture @photo [photo]\n");
  viewer->setImageWith(ui::Image::filled({1000, 500}));
  EXPECT_EQ(described(), "picture @photo [1000x500]\n");
  ui::Automation ui;
  ASSERT_TRUE(ui.pinch(viewer.get(), 2.0)) << ui.lastError();
  EXPECT_EQ(described(), "picture @photo [1000x500] (zoomed)\n");
}

}  // namespace
}  // namespace sharedviews
