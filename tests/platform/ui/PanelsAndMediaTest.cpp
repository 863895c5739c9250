// The status overlay, popovers, collection views, picture pickers, the
// address book and JPEG encoding.
#include <turbojpeg.h>

#include "platform/ui/AddressBook.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/MultiImagePicker.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/StatusOverlayView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class PanelsAndMediaTest : public UiTest {
 protected:
  // The base setup runs first; the window that show returns is kept so overlays can be added to it
  // directly, while popovers are hosted by the screen's view.
  void SetUp() override {
    UiTest::SetUp();
    screen = std::make_shared<ui::ViewController>();
    window = show(screen);
  }
  std::shared_ptr<ui::ViewController> screen;
  std::shared_ptr<ui::Window> window;
};

TEST_F(PanelsAndMediaTest, OverlayRecordsWhatWasUpAndWhen) {
  // Counts hide callbacks, so the test can check the delegate is told exactly once, and only after
  // the delayed hide has run.
  class Hidden : public ui::StatusOverlayDelegate {
   public:
    int count = 0;
    void hudWasHidden(ui::StatusOverlayView&) override { ++count; }
  } hidden;
  ui::Automation ui;
  // The clock is read before the overlay appears, so shownAt can be compared with it; nothing
  // advances the loop between these two lines.
  double t0 = loop().now();
  auto hud = ui::StatusOverlayView::showAddedTo(window.get(), true);
  hud->mode = ui::OverlayMode::Text;
  hud->labelText = "提交成功！";
  hud->delegate = &hidden;
  // Asks for an animated hide 2.0 seconds from now; the overlay must stay up until the clock
  // reaches that delay.
  hud->hide(true, 2.0);
  EXPECT_NE(ui.describe().find("overlay text \"提交成功！\""), std::string::npos);
  // Runs the clock to 0.01 short of the delay: the overlay must still be showing, and the next
  // 0.01 hides it.
  loop().runFor(1.99);
  EXPECT_TRUE(hud->isShowing());
  loop().runFor(0.01);
  EXPECT_FALSE(hud->isShowing());
  EXPECT_EQ(hidden.count, 1);
  // The interval from shown to hidden equals the delay, 2.0, and once hidden the overlay has been
  // taken out of the window.
  EXPECT_DOUBLE_EQ(hud->hiddenAt() - hud->shownAt(), 2.0);
  EXPECT_DOUBLE_EQ(hud->shownAt(), t0);
  EXPECT_EQ(hud->superview(), nullptr);

  auto progress = ui::StatusOverlayView::showAddedTo(window.get(), true);
  progress->mode = ui::OverlayMode::Determinate;
  progress->progress = 0.5;
  progress->labelText = "上传中...";
  // A progress of 0.5 is described as "50%", followed by the label text.
  EXPECT_NE(ui.describe().find("overlay progress 50% \"上传中...\""), std::string::npos) << ui.describe();
  // hideFrom reports whether it found an overlay in the window; the second call finds none left,
  // because the first removed the only one.
  EXPECT_TRUE(ui::StatusOverlayView::hideFrom(window.get(), true));
  EXPECT_FALSE(ui::StatusOverlayView::hideFrom(window.get(), true));
}

TEST_F(PanelsAndMediaTest, PopoverShowsBelowItsPointAndGoesOnAnOutsideTap) {
  class Dismissed : public ui::PopoverViewDelegate {
   public:
    int count = 0;
    void popoverViewDidDismiss(ui::PopoverView&) override { ++count; }
  } dismissed;
  auto content = std::make_shared<ui::Label>(ui::Rect{0, 0, 240, 284});
  content->setText("Choose");
  auto popover = std::make_shared<ui::PopoverView>();
  popover->delegate = &dismissed;
  popover->showAtPoint({160, 110}, ui::PopoverArrowDirection::Up, content, screen->view().get());
  EXPECT_TRUE(popover->isShown());
  // The content is centred on the point and placed below it: x = 160 - 240 / 2 = 40, and y = 110 +
  // 10 = 120.
  EXPECT_EQ(content->frame().origin, (ui::Point{40, 120}));
  ui::Automation ui;
  EXPECT_NE(ui.describe().find("popover:\n  label \"Choose\""), std::string::npos) << ui.describe();
  // (10, 10) lies outside the content, which spans 40 to 280 across and 120 to 404 down, so the
  // tap dismisses the popover and tells the delegate once.
  ASSERT_TRUE(ui.tapAt({10, 10}));
  EXPECT_FALSE(popover->isShown());
  EXPECT_EQ(dismissed.count, 1);
}

TEST_F(PanelsAndMediaTest, CollectionFlowLayoutAndSelection) {
  // One object serves as both data source and delegate: any section has 10 items, and each
  // selection is recorded as "section.item".
  class Grid : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
   public:
    std::vector<std::string> selected;
    int64_t numberOfItemsInSection(ui::CollectionView&, int64_t) override { return 10; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& c, const ui::IndexPath& ip) override {
      // The cell comes from the factory registered below under "PhotoCell"; tag 2 finds the label
      // that factory adds.
      auto cell = c.dequeueReusableCell("PhotoCell", ip);
      auto label = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(2));
      label->setText("photo " + std::to_string(ip.item()));
      return cell;
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override {
      selected.push_back(ip.toString());
    }
  } grid;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  // Three 106-point items and two 1-point gaps fill the 320-point width exactly (3 * 106 + 2 =
  // 320), so each line holds three items.
  layout->itemSize = {106, 106};
  layout->minimumLineSpacing = 1;
  layout->minimumInteritemSpacing = 1;
  auto cv = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, 320, 300}, layout);
  cv->registerCell("PhotoCell", [] {
    auto cell = std::make_shared<ui::CollectionViewCell>(ui::Rect{0, 0, 106, 106});
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 80, 106, 20});
    label->tag = 2;
    cell->contentView().addSubview(label);
    return cell;
  });
  cv->dataSource = &grid;
  cv->delegate = &grid;
  screen->view()->addSubview(cv);
  // Item 4 is the middle of the second line: x = 1 * (106 + 1) = 107, and y = 107 as well.
  EXPECT_EQ(cv->rectForItem({0, 4}), (ui::Rect{107, 107, 106, 106}));
  // Ten items in lines of three make 4 lines: 4 * 106 + 3 gaps = 427.
  EXPECT_EQ(cv->contentSize().height, 4 * 106 + 3);
  // Lines start at y = 0, 107 and 214, which are inside the 300-point height; the fourth starts at
  // 321, outside, so 3 * 3 = 9 cells are made.
  EXPECT_EQ(cv->visibleCells().size(), 9u) << "three lines of three are in view";
  ui::Automation ui;
  ASSERT_TRUE(ui.tap("photo 4"));
  ASSERT_TRUE(ui.selectItem(cv.get(), {0, 9}));
  EXPECT_EQ(grid.selected, (std::vector<std::string>{"0.4", "0.9"}));
  // With interaction off, selecting through automation fails and the delegate records nothing
  // more.
  cv->userInteractionEnabled = false;
  EXPECT_FALSE(ui.selectItem(cv.get(), {0, 1})) << "no taps while interaction is off";
}

TEST_F(PanelsAndMediaTest, PickersAddressBookAndJpeg) {
  class Picked : public ui::ImagePickerControllerDelegate, public ui::MultiImagePickerDelegate {
   public:
    std::vector<std::string> events;
    // Both pickers report into one list, so the order of events across them can be checked; the
    // image picker's delegate dismisses the picker itself.
    void imagePickerDidFinishPickingMedia(ui::ImagePickerController& p, const ui::PickedMedia& info) override {
      events.push_back(info.mediaType + " " + info.originalImage->label());
      p.dismissViewController(true);
    }
    void imagePickerDidCancel(ui::ImagePickerController& p) override {
      events.push_back("cancel");
      p.dismissViewController(true);
    }
    void multiImagePickerDidFinish(ui::MultiImagePicker&, const std::vector<std::shared_ptr<ui::PhotoAsset>>& a) override {
      events.push_back(std::to_string(a.size()) + " photos");
    }
  } picked;
  ui::Automation ui;
  EXPECT_EQ(ui::ImagePickerController::availableMediaTypes(ui::ImagePickerSourceType::PhotoLibrary),
            (std::vector<std::string>{"public.image"}));
  auto camera = std::make_shared<ui::ImagePickerController>();
  camera->sourceType = ui::ImagePickerSourceType::Camera;
  camera->delegate = &picked;
  screen->presentViewController(camera, true);
  // Lets the animated presentation finish before the automation picks; the second settle lets the
  // dismissal finish, so the original screen is visible again.
  ui.settle();
  ASSERT_TRUE(ui.pickImage()) << ui.lastError();
  ui.settle();
  EXPECT_EQ(ui.visibleScreen(), screen.get());

  auto multi = std::make_shared<ui::MultiImagePicker>();
  multi->delegate = &picked;
  screen->presentViewController(multi, false);
  // Eleven indices are refused as a whole, and no finish event is recorded for that call.
  EXPECT_FALSE(multi->choose({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "an eleventh photo is refused";
  ASSERT_TRUE(ui.choosePhotos({3, 1}));
  ui.settle();
  // The camera pick gives the image media type and a 1280x960 picture; the multi-picker reports
  // the count of the two photos chosen.
  EXPECT_EQ(picked.events, (std::vector<std::string>{"public.image 1280x960", "2 photos"}));
  ui::ImagePickerController::setSourceTypeAvailable(ui::ImagePickerSourceType::Camera, false);
  EXPECT_FALSE(ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera));

  auto& book = ui::AddressBook::shared();
  std::atomic<bool> answered{false};
  // The answer is stored in an atomic and awaited by running the loop until it arrives, for at
  // most 20 seconds.
  book.requestAccess([&](bool granted, std::optional<std::string>) { answered = granted; });
  ASSERT_TRUE(loop().runUntil([&] { return answered.load(); }, 20.0));
  ui::AddressBookPerson person;
  person.nickname = "张三";
  person.phones.push_back({ui::kPhoneLabelMobile, "13800000000"});
  ASSERT_TRUE(book.addRecord(person));
  // The flag makes only the next save fail; the save after it succeeds, and the added record is
  // kept.
  book.failNextSave = true;
  EXPECT_FALSE(book.save());
  EXPECT_TRUE(book.save());
  ASSERT_EQ(book.people().size(), 1u);
  EXPECT_EQ(book.people()[0].phones[0].second, "13800000000");

  // A 64x48 sample encoded at quality 0.1; libjpeg-turbo reads its header independently to check
  // the dimensions.
  std::string jpeg = ui::PhotoLibrary::samplePicture(64, 48, 1)->jpegData(0.1);
  ASSERT_GT(jpeg.size(), 100u);
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  // tjDecompressHeader3 returns 0 on success and fills in width, height, subsampling and
  // colourspace.
  EXPECT_EQ(tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &w, &h, &sub, &cs), 0);
  tjDestroy(tj);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // Decoding the same bytes through Image::withData must give the original size back.
  auto back = ui::Image::withData(jpeg);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size, (ui::Size{64, 48}));
}

}  // namespace
}  // namespace uitest
