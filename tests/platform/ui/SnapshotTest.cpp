// What views draw as a PNG (read back with cairo), and the terminal's
// snapshot command that writes one into the home folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Terminal.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/PngPixels.h"

namespace uitest {
namespace {

using testsupport::PngRgb;
using testsupport::pngPixel;

// Draws a filled square of its colour at (10, 10), 20 points a side.
class SquareView : public ui::View {
 public:
  using ui::View::View;
  ui::Color colour = ui::Color::redColor();
  void drawRect(const ui::Rect&) override {
    auto* ctx = ui::currentGraphicsContext();
    ctx->setFillColor(colour);
    ctx->fillRect({10, 10, 20, 20});
  }
};

class SnapshotTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen = std::make_shared<ui::ViewController>();
    window = show(screen);
  }
  // The PNG written at 1 pixel a point, and its pixel at (x, y).
  std::optional<PngRgb> at(ui::View& view, int x, int y) {
    const std::string path = app().ctx().home() + "/view.png";
    EXPECT_TRUE(base::files::writeFileAtomically(path, ui::snapshotPng(view, 1)));
    return pngPixel(path, x, y);
  }
  std::shared_ptr<ui::ViewController> screen;
  std::shared_ptr<ui::Window> window;
};

TEST_F(SnapshotTest, AViewIsDrawnWithItsBackgroundItsDrawingItsPictureAndItsSubviewsInPlace) {
  auto panel = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 100});
  panel->setBackgroundColor(ui::Color::greenColor());
  auto square = std::make_shared<SquareView>(ui::Rect{100, 50, 40, 40});
  panel->addSubview(square);
  // A picture of 4 x 1 pixels (blue, blue, yellow, yellow) stretched over
  // 40 x 20.
  auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 60, 40, 20});
  picture->setImage(ui::Image::withPixels(4, 1, {0, 0, 255, 0, 0, 255, 255, 255, 0, 255, 255, 0}));
  panel->addSubview(picture);
  // A downloaded picture: JPEG bytes, decoded.
  auto photo = std::make_shared<ui::ImageView>(ui::Rect{60, 60, 20, 20});
  photo->setImage(ui::Image::withData(ui::Image::filled({16, 16}, ui::Color::redColor())->jpegData(0.9)));
  ASSERT_TRUE(photo->image());
  panel->addSubview(photo);
  // PNG bytes cut short: the picture's place, in light grey.
  std::string cutPng = ui::snapshotPng(*photo, 1);
  ASSERT_GT(cutPng.size(), 60u);
  cutPng.resize(60);
  auto broken = std::make_shared<ui::ImageView>(ui::Rect{160, 60, 20, 20});
  broken->setImage(ui::Image::withData(cutPng));
  ASSERT_TRUE(broken->image()) << "the header tells its size";
  panel->addSubview(broken);
  auto hidden = std::make_shared<SquareView>(ui::Rect{150, 0, 40, 40});
  hidden->colour = ui::Color::blueColor();
  hidden->setHidden(true);
  panel->addSubview(hidden);
  // A clipping box: the square inside it lies half outside.
  auto box = std::make_shared<ui::View>(ui::Rect{40, 0, 20, 40});
  box->clipsToBounds = true;
  auto cut = std::make_shared<SquareView>(ui::Rect{0, 0, 40, 40});
  box->addSubview(cut);
  panel->addSubview(box);
  screen->view()->addSubview(panel);

  struct Case {
    int x, y;
    PngRgb colour;
    const char* what;
  };
  const PngRgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
  const Case cases[] = {
      {5, 5, green, "the background"},
      {115, 65, red, "the subview's drawing, at its place"},
      {105, 55, green, "beside the drawing"},
      {5, 70, blue, "the picture's left half"},
      {35, 70, yellow, "the picture's right half"},
      {165, 15, green, "a hidden view draws nothing"},
      {55, 15, red, "inside the clipping box"},
      {65, 15, green, "clipped away"},
      {170, 70, PngRgb{217, 217, 217}, "a picture that cannot be decoded"},
  };
  for (const auto& c : cases) EXPECT_EQ(at(*panel, c.x, c.y), c.colour) << c.what;
  EXPECT_FALSE(at(*panel, 200, 50)) << "200 x 100 points at 1 pixel a point";
  const auto photoPixel = at(*panel, 70, 70);
  ASSERT_TRUE(photoPixel);
  EXPECT_GT(std::get<0>(*photoPixel), 200) << "the JPEG's red, within its loss";
  EXPECT_LT(std::get<1>(*photoPixel), 60);
  EXPECT_LT(std::get<2>(*photoPixel), 60);
  // The whole screen: the panel at its place in the window.
  EXPECT_EQ(at(*window, 115, 65), red);
  // No picture of a view without a size, nor of one no screen is as large as.
  EXPECT_EQ(ui::snapshotPng(*std::make_shared<ui::View>(ui::Rect{0, 0, 0, 10}), 1), "");
  EXPECT_EQ(ui::snapshotPng(*std::make_shared<ui::View>(ui::Rect{0, 0, 20000, 1}), 1), "");
}

TEST_F(SnapshotTest, TheCommandWritesAPngInTheHomeFolderUnderANameAndNowhereElse) {
  auto square = std::make_shared<SquareView>(ui::Rect{0, 100, 40, 40});
  square->name = "square";
  screen->view()->addSubview(square);
  const std::string home = app().ctx().home();
  std::ostringstream out;
  ui::Terminal terminal(out);
  terminal.keepGoing = true;
  std::istringstream script(
      "snapshot @square mine\n"
      "snapshot whole.png\n"
      "snapshot @square ../outside.png\n"
      "snapshot @square /tmp/outside.png\n"
      "snapshot nowhere\n"
      "snapshot @square mine.png more\n");
  EXPECT_EQ(terminal.runScript(script), 4) << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("(@square drawn into " + home + "/snapshots/mine.png)"), std::string::npos) << text;
  EXPECT_NE(text.find("(the screen drawn into " + home + "/snapshots/whole.png)"), std::string::npos) << text;
  // Two pixels a point.
  EXPECT_EQ(pngPixel(home + "/snapshots/mine.png", 40, 40), PngRgb(255, 0, 0));
  EXPECT_EQ(pngPixel(home + "/snapshots/whole.png", 40, 240), PngRgb(255, 0, 0));
  EXPECT_NE(text.find("! \"../outside.png\" is not a file name"), std::string::npos) << text;
  EXPECT_NE(text.find("! \"/tmp/outside.png\" is not a file name"), std::string::npos) << text;
  EXPECT_FALSE(base::files::exists(home + "/outside.png"));
  EXPECT_FALSE(base::files::exists("/tmp/outside.png"));
  EXPECT_NE(text.find("! nothing on screen matches \"nowhere\" (a FILE given alone ends in .png"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("! snapshot [TARGET] [FILE] (a text with spaces goes in quotes)"), std::string::npos) << text;
  EXPECT_EQ(std::filesystem::status(home + "/snapshots").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace uitest
