// The settings screen: the profile refreshed by the silent sign-in, the
// avatar upload, the download quality chooser, clearing the cache and the
// about screen.
#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/UnpackQueue.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/TableView.h"
#include "shell/DemoCell.h"
#include "shell/DemoView.h"
#include "shell/MainViewController.h"
#include "shell/SettingViewController.h"
#include "shell/VerViewController.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/HeldPool.h"
#include "tests/support/HomeOnSmallDisk.h"

namespace shelltest {
namespace {

class SettingsTest : public ShellTest {
 protected:
  // Returns true only when the row yields a DemoCell whose sign image is named "button_tick". A
  // row that yields no DemoCell counts as not ticked.
  bool tickedRow(DemoView& chooser, int64_t row) {
    auto* cell = dynamic_cast<DemoCell*>(chooser._tableView->cellForRow(ui::IndexPath{0, row}));
    return cell && cell->signImageView->image() && cell->signImageView->image()->name == "button_tick";
  }
};

TEST_F(SettingsTest, TheProfileComesFromTheSilentSignIn) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->nickname->text(), "张伟");
  // Two sign-ins in total: the test's own, and one that opening the settings screen made in the
  // background.
  EXPECT_EQ(server().requestsFor("login").size(), 2u) << "signed in again in the background";
  // A corner radius of half the height makes the head icon a circle.
  EXPECT_EQ(settings->headIcon->layer().cornerRadius, settings->headIcon->bounds().height() / 2);
  EXPECT_TRUE(ui().visibleScreen()->hidesBottomBarWhenPushed);
}

TEST_F(SettingsTest, TheSilentSignInWithAStalePasswordShowsNothingAndKeepsTheRecord) {
  signIn();
  // From here on, every sign-in is refused with status 0, so the background sign-in fails.
  server().handle("login", [](const sample::RecordedRequest&) { return sample::jsonResponse(R"({"status":0})"); });
  auto* settings = openSettingsFromLauncher();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->nickname->text(), "张伟");
  // The wait gives a delayed text time to appear; none does, and the remembered nickname stays.
  loop().runFor(0.6);
  EXPECT_EQ(overlayText(), "");
}

TEST_F(SettingsTest, OfflineTheRememberedProfileShowsWithoutAText) {
  signIn();
  offline();
  auto* settings = openSettingsFromLauncher();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->nickname->text(), "张伟");
  loop().runFor(0.6);
  EXPECT_EQ(overlayText(), "");
  // Offline, the settings screen makes no background sign-in: only the test's own login request
  // was sent.
  EXPECT_EQ(server().requestsFor("login").size(), 1u);
}

TEST(SettingsAvatarAddress, FullAddressesStayPathsFollowTheBaseAddress) {
  // Builds the avatar address without a running server, using only the base URL set in the
  // settings.
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  app.ctx().settings().set(base::Settings::kBaseUrl, "http://host/tm");
  // A full address keeps its host, and only its space is percent-encoded.
  EXPECT_EQ(SettingViewController::avatarAddress("http://cdn/a b.jpg"), "http://cdn/a%20b.jpg");
  EXPECT_EQ(SettingViewController::avatarAddress("/upload/头像.jpg"),
            "http://host/tm/upload/%E5%A4%B4%E5%83%8F.jpg");
  // An https address that needs no encoding comes back unchanged.
  EXPECT_EQ(SettingViewController::avatarAddress("https://x/y.jpg"), "https://x/y.jpg");
}

TEST_F(SettingsTest, AnEmptyAvatarShowsThePlaceholderAndAsksForNothing) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  ASSERT_EQ(hub().login->iconUrl.textValue(), "") << "the demo user has no avatar";
  waitForNetwork();
  ASSERT_TRUE(settings->headIcon->image());
  EXPECT_EQ(settings->headIcon->image()->name, "nullpic");
  EXPECT_FALSE(settings->headIcon->imageURL());
  // An empty avatar must not be joined to the base address, or the client would request "/tm"
  // itself.
  for (const auto& r : server().requests())
    EXPECT_TRUE(r.path != "/tm" && r.path != "/tm/") << "the base address itself was asked for";
}

TEST_F(SettingsTest, ANewAvatarIsUploadedShownAndRemembered) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(ui().tap("更换头像"));
  auto* sheet = ui::Application::shared().frontActionSheet();
  ASSERT_NE(sheet, nullptr);
  // The sheet offers the camera, the photo library and cancel, in that order.
  EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"拍照", "从手机相册选择", "取消"}));
  ASSERT_TRUE(ui().answerSheet("从手机相册选择"));
  ui().settle();
  ASSERT_TRUE(settings->imagePicker);
  EXPECT_TRUE(settings->imagePicker->allowsEditing);
  // Picks a 200 × 100 red image, as if it came from the library.
  ASSERT_TRUE(ui().pickImage(ui::Image::filled({200, 100}, ui::Color::redColor())));
  ASSERT_TRUE(waitFor([&] { return overlayText() == "上传成功!"; }));

  auto uploads = server().requestsFor("upload_avatar");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].param("user_id"), kUserID);
  ASSERT_NE(uploads[0].file("image"), nullptr);
  const std::string avatar = hub().login->iconUrl.textValue();
  // The remembered avatar is stored as an absolute http address, not as a path.
  EXPECT_EQ(avatar.rfind("http://", 0), 0u);
  EXPECT_EQ(settings->headIcon->imageURL(), avatar);
  nlohmann::json record;
  // The avatar is also written into the remembered record for user 10001, and the real name in
  // that record is kept.
  ASSERT_TRUE(defaults().getValue("user_10001", record));
  EXPECT_EQ(record["avatar"], avatar);
  EXPECT_EQ(record["realname"], "张伟");
}

TEST_F(SettingsTest, APictureSourceTheDeviceLacksOpensNoPicker) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  using Source = ui::ImagePickerSourceType;
  struct Case {
    bool camera, library;
    const char* choice;
    bool opens;
  };
  // The camera choice opens a picker only when both sources exist. The library choice opens one
  // only when the library exists.
  const Case cases[] = {
      {false, true, "拍照", false},
      {false, true, "从手机相册选择", true},
      {true, false, "拍照", false},  // no library: no pictures at all
      {true, false, "从手机相册选择", false},
      {true, true, "拍照", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.choice) + (c.camera ? " camera" : " no camera") + (c.library ? " library" : " no library"));
    ui::ImagePickerController::setSourceTypeAvailable(Source::Camera, c.camera);
    ui::ImagePickerController::setSourceTypeAvailable(Source::PhotoLibrary, c.library);
    ASSERT_TRUE(ui().tap("更换头像"));
    ASSERT_TRUE(ui().answerSheet(c.choice));
    ui().settle();
    EXPECT_EQ(settings->imagePicker != nullptr, c.opens);
    if (settings->imagePicker) {
      EXPECT_EQ(settings->imagePicker->sourceType, std::string(c.choice) == "拍照" ? Source::Camera : Source::PhotoLibrary);
      // Cancelling through the delegate method clears `imagePicker`, so the next case starts
      // without a picker.
      settings->imagePickerDidCancel(*settings->imagePicker);
      ui().settle();
    }
    EXPECT_FALSE(settings->imagePicker);
  }
}

TEST_F(SettingsTest, ARefusedOrFailedUploadSaysSo) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  server().handle("upload_avatar", [](const sample::RecordedRequest&) {
    return sample::jsonResponse(R"({"status":0})");
  });
  // Answers a blank sheet directly with button 0, the first of the sheet's three choices, instead
  // of tapping through the real sheet.
  settings->actionSheetClickedButtonAtIndex(*ui::ActionSheet::make(std::nullopt, nullptr, std::nullopt, std::nullopt), 0);
  ui().settle();
  ASSERT_TRUE(ui().pickImage());
  ASSERT_TRUE(waitFor([&] { return overlayText() == "上传失败!"; }));
  // A refused upload leaves the avatar empty.
  EXPECT_EQ(hub().login->iconUrl.textValue(), "");
}

TEST_F(SettingsTest, TheQualityChooserStoresOnlyAConfirmedChoice) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  DemoView& chooser = *settings->demoView;
  const double height = settings->view()->bounds().height();
  // The chooser's top edge sits at the screen's bottom, so it starts just out of sight. The stored
  // quality starts at 1.
  EXPECT_EQ(chooser.frame().y(), height) << "waiting below the screen";
  EXPECT_EQ(defaults().integerForKey("DownDefinition"), 1);

  ASSERT_TRUE(ui().tap("下载品质"));
  EXPECT_FALSE(settings->maskView->isHidden());
  // Opening the chooser lifts it until its bottom edge meets the screen's bottom, with the stored
  // quality, row 1, ticked.
  EXPECT_EQ(chooser.frame().maxY(), height);
  EXPECT_TRUE(tickedRow(chooser, 1));
  // The 0.3 s waits let the chooser's slide finish before the next tap.
  loop().runFor(0.3);

  // A choice closed with the mask is not stored.
  ASSERT_TRUE(ui().tap("高清品质"));
  // A tap only moves the tick; the choice is not stored yet.
  EXPECT_TRUE(tickedRow(chooser, 2));
  EXPECT_FALSE(tickedRow(chooser, 1));
  ASSERT_TRUE(ui().tap("@maskView")) << ui().lastError();
  EXPECT_FALSE(settings->maskView->isHidden()) << "the mask goes when the chooser is down";
  loop().runFor(0.3);
  EXPECT_TRUE(settings->maskView->isHidden());
  // The stored quality is still 1 after the mask closed the chooser.
  EXPECT_EQ(defaults().integerForKey("DownDefinition"), 1);

  // Confirmed, it is.
  ASSERT_TRUE(ui().tap("下载品质"));
  loop().runFor(0.3);
  ASSERT_TRUE(ui().tap("流畅品质"));
  ASSERT_TRUE(ui().tap("确定"));
  // The store happens at once on the confirm tap, before the chooser has slid away. 流畅品质 is row 0
  // and stores 0.
  EXPECT_EQ(defaults().integerForKey("DownDefinition"), 0);
  loop().runFor(0.3);
  EXPECT_TRUE(settings->maskView->isHidden());
  EXPECT_EQ(chooser.frame().y(), height);
}

// The settings fixture with its home on a small disk: `disk` can fill it and then free it again.
class SettingsOnFullDiskTest : public testsupport::HomeOnSmallDisk<SettingsTest> {};

// A quality the disk cannot store is said, not lost without a word: the
// chooser stays open with the stored quality ticked again, and with room
// the same choice is stored.
TEST_F(SettingsOnFullDiskTest, AQualityTheDiskCannotStoreIsToldAndTheChooserStaysOpen) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  DemoView& chooser = *settings->demoView;
  ASSERT_TRUE(ui().tap("下载品质"));
  loop().runFor(0.3);
  ASSERT_TRUE(ui().tap("高清品质"));
  // The disk is filled only after the choice, so only the store on confirm meets a full disk.
  ASSERT_TRUE(disk.fill());
  ASSERT_TRUE(ui().tap("确定"));
  EXPECT_EQ(overlayText(), DataManager::kNoSpaceText);
  EXPECT_EQ(defaults().integerForKey("DownDefinition"), 1);
  // Reads the defaults file itself, so the check covers what is on disk and not only the in-memory
  // defaults. A missing file reads as an empty string.
  const auto stored = nlohmann::json::parse(base::files::readFile(defaults().filePath()).value_or(""), nullptr, false);
  EXPECT_EQ(stored.value("DownDefinition", -1), 1);
  EXPECT_FALSE(settings->maskView->isHidden()) << "the chooser stays open";
  // The tick goes back to the stored row 1.
  EXPECT_TRUE(tickedRow(chooser, 1));
  EXPECT_FALSE(tickedRow(chooser, 2));

  disk.unfill();
  // Waits out the no-space text before confirming again.
  loop().runFor(ShowManager::kTextDuration);
  ASSERT_TRUE(ui().tap("高清品质"));
  ASSERT_TRUE(ui().tap("确定"));
  EXPECT_EQ(defaults().integerForKey("DownDefinition"), 2);
  loop().runFor(0.3);
  EXPECT_TRUE(settings->maskView->isHidden());
}

TEST_F(SettingsTest, ClearingTheCacheKeepsDownloadedCoursesAndTheSignedInUser) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  auto& files = FileManager::sharedManager();
  const std::string mine = files.QoDownloadPath();
  const std::string documents = app().ctx().documentsDirectory();
  // A course with a download row, one without, another user's folder and a
  // hidden entry.
  for (const char* folder : {"course/C100/sco1", "course/C200/sco1"})
    ASSERT_TRUE(base::files::createDirectories(base::files::join(mine, folder)));
  ASSERT_TRUE(base::files::createDirectories(base::files::join(documents, "10002/db")));
  ASSERT_TRUE(base::files::createDirectories(base::files::join(documents, ".hidden")));
  defaults().setValue("user_10002", nlohmann::json{{"id", "10002"}});
  auto& db = SqliteManager::sharedManager();
  // C100 and C200 each get one lesson. Only C100's lesson has a download row (status 4), which is
  // what keeps C100's folder.
  db.executeUpdateWithSql({"insert into course (id, course_no) values (?, ?)", {100, "C100"}});
  db.executeUpdateWithSql({"insert into course (id, course_no) values (?, ?)", {200, "C200"}});
  db.executeUpdateWithSql({"insert into scorm (course_id, course_sco_id) values (?, ?)", {100, "100_sco1"}});
  db.executeUpdateWithSql({"insert into scorm (course_id, course_sco_id) values (?, ?)", {200, "200_sco1"}});
  db.executeUpdateWithSql({"insert into download_course (course_sco_id, status) values (?, ?)", {"100_sco1", 4}});
  ASSERT_TRUE(base::files::createDirectories(net::ImageCache::shared().directory()));
  // One file in the image cache, so that clearing can be seen by its size dropping to 0.
  ASSERT_TRUE(base::files::writeFileAtomically(base::files::join(net::ImageCache::shared().directory(), "x"), "x"));

  ASSERT_TRUE(ui().tap("清除缓存"));
  EXPECT_EQ(overlayText(), "缓存清除完毕! ");
  EXPECT_TRUE(base::files::isDirectory(base::files::join(mine, "course/C100/sco1")));
  // C200 had no download row, so its whole course folder goes, not only the lesson.
  EXPECT_FALSE(base::files::exists(base::files::join(mine, "course/C200")));
  EXPECT_TRUE(base::files::isFile(files.databasePath()));
  // Another member's folder and their remembered record go, while the signed-in member's record
  // and any hidden entry stay.
  EXPECT_FALSE(base::files::exists(base::files::join(documents, "10002")));
  EXPECT_TRUE(base::files::exists(base::files::join(documents, ".hidden")));
  EXPECT_FALSE(defaults().has("user_10002"));
  EXPECT_TRUE(defaults().has("user_10001"));
  EXPECT_EQ(net::ImageCache::shared().diskSize(), 0);
}

// Another member's folder with a package unpacking in it: their files go
// at once, and what the unpack makes once it has ended; should that member
// sign in again meanwhile, what is theirs since (the folder in use,
// database open) stays.
TEST_F(SettingsTest, ClearingTheCacheDuringAnUnpackTakesWhatTheUnpackMakesButNothingMadeSince) {
  ASSERT_NE(openSettings(), nullptr);
  auto& files = FileManager::sharedManager();
  const std::string documents = app().ctx().documentsDirectory();
  const std::string other = base::files::join(documents, "20002");
  // Member 20002's folder holds a remembered login file and a lesson with a package that will be
  // unpacked into `lesson + "/data"`.
  const std::string lesson = other + "/course/1002/sco01";
  ASSERT_TRUE(base::files::createDirectories(lesson));
  ASSERT_TRUE(base::files::createDirectories(other + "/json"));
  ASSERT_TRUE(base::files::writeFileAtomically(other + "/json/login.json", "{}"));
  ASSERT_TRUE(base::files::copyFile(server().dataDir() + "/course/1002/sco01/data.zip", lesson + "/data.zip"));
  bool unpacked = false;
  {
    // The clearing and the re-sign-in both happen inside this scope, before `waitFor` below lets
    // the unpack complete.
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    UnpackQueue::shared().unpack(lesson + "/data.zip", lesson + "/data",
                                 [&](const archive::UnzipResult&) { unpacked = true; });
    ASSERT_TRUE(ui().tap("清除缓存"));
    EXPECT_EQ(overlayText(), "缓存清除完毕! ");
    EXPECT_FALSE(base::files::exists(other + "/json")) << "kept while the package unpacked";
    EXPECT_FALSE(base::files::exists(lesson + "/data.zip"));
    // Member 20002 signs in again before the unpack ends.
    ASSERT_TRUE(files.createAllDirectory("20002"));
    SqliteManager::sharedManager().createDatabase();
  }
  ASSERT_TRUE(waitFor([&] { return unpacked; }));
  // After the unpack ends, the database is still under 20002 and still exists, while the lesson
  // folder the unpack filled is removed.
  EXPECT_EQ(files.databasePath(), other + "/db/Orvane.sqlite");
  EXPECT_TRUE(base::files::isFile(files.databasePath())) << "the signed-in member's folder was removed";
  EXPECT_FALSE(base::files::exists(lesson + "/data")) << "what the unpack made before the sign-in stayed";
}

// The cache cleared while a lesson's package is fetched and unpacked for
// the course page (no download row keeps its course), then another lesson
// of that course opened: its package, fetched after the clearing, is not
// taken by it, and unpacks.
TEST_F(SettingsTest, ALessonOpenedAfterTheCacheWasClearedDuringAnUnpackOfItsCourseUnpacks) {
  ASSERT_NE(openSettings(), nullptr);
  // The course folder under the signed-in member's download path. It has no download row, so
  // clearing may remove it.
  const std::string course = base::files::join(FileManager::sharedManager().QoDownloadPath(), "course/1002");
  bool firstDone = false, secondDone = false, second = false;
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    hub().downloadFile("1002/sco01", false, [&](bool) { firstDone = true; });
    // The first lesson's package has been fetched and its unpack has been queued before the cache
    // is cleared.
    ASSERT_TRUE(waitFor([&] { return UnpackQueue::shared().busy(course + "/sco01"); }));
    ASSERT_TRUE(ui().tap("清除缓存"));
    EXPECT_EQ(overlayText(), "缓存清除完毕! ");
    hub().downloadFile("1002/sco02", false, [&](bool ok) {
      second = ok;
      secondDone = true;
    });
    // Both lessons' unpacks are queued under the same course folder before they are allowed to
    // run.
    ASSERT_TRUE(waitFor([&] { return UnpackQueue::shared().destinationsAt(course).size() == 2; }));
  }
  ASSERT_TRUE(waitFor([&] { return firstDone && secondDone; }));
  EXPECT_TRUE(second);
  EXPECT_TRUE(base::files::isFile(course + "/sco02/data/data.xml"));
  // The second package was fetched after the clearing, so it is neither taken nor recorded as
  // refused.
  EXPECT_FALSE(hub().packageRefusal("1002/sco02"));
  EXPECT_NE(overlayText(), DataManager::kPackageRefusedText);
  EXPECT_FALSE(base::files::exists(course + "/sco01")) << "what the first unpack made stayed";
  // The first package, taken by the clearing before it unpacked, is no
  // refused package: the lesson opens again.
  EXPECT_FALSE(hub().packageRefusal("1002/sco01"));
}

TEST_F(SettingsTest, ClearingTheCacheWithoutAUserIdKeepsEveryUsersFolder) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  const std::string documents = app().ctx().documentsDirectory();
  ASSERT_TRUE(base::files::createDirectories(base::files::join(documents, "10002/db")));
  defaults().setValue("user_10002", nlohmann::json{{"id", "10002"}});
  for (const char* blank : {"", " "}) {
    SCOPED_TRACE(std::string("id \"") + blank + "\"");
    // The signed-in record's id is blank (first empty, then a single space), so the clearing
    // cannot tell whose folder to keep.
    hub().login = Login::initWithDictionary(nlohmann::json{{"id", blank}, {"status", 1}});
    ASSERT_TRUE(ui().tap("清除缓存"));
    EXPECT_EQ(overlayText(), "缓存清除完毕! ");
    // The two seconds let this round's text go before the next round taps again.
    loop().runFor(2.0);
    EXPECT_TRUE(base::files::exists(base::files::join(documents, "10002/db")));
    EXPECT_TRUE(base::files::exists(base::files::join(documents, kUserID)));
    // Every folder and record stays, the signed-in user's own as well as member 10002's.
    EXPECT_TRUE(defaults().has("user_10002"));
  }
}

TEST_F(SettingsTest, TheAboutScreenShowsTheInstalledBuild) {
  auto* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(ui().tap("关于"));
  ui().settle();
  auto* about = dynamic_cast<VerViewController*>(ui().visibleScreen());
  ASSERT_NE(about, nullptr);
  // The version label shows the installed build, and the title comes from the main bundle's
  // localized "About".
  EXPECT_EQ(about->ver->text(), "1.0.0");
  EXPECT_EQ(about->title(), ui::Bundle::main().localizedString("About"));
  // Going back returns to the settings screen itself.
  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_EQ(ui().visibleScreen(), settings);
}

}  // namespace
}  // namespace shelltest
