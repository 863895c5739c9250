// The class album and its viewer: the grid from the table and the server,
// the 39-photo pages, paging back and its end mark, deletions, praise
// counts, uploads from the camera and the library, and the viewer's paging,
// praise, delete and save.
#include <algorithm>
#include <memory>

#include "community/PhotoDetailViewController.h"
#include "community/PhotoListViewController.h"
#include "community/PhotoViewController.h"
#include "core/net/ReadBack.h"
#include "core/model/Photo.h"
#include "core/net/HttpManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/RefreshControl.h"
#include "tests/community/CommunityTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/KeptConnections.h"
#include "tests/support/Shell.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

// Builds a server "photo" list whose ids run from `last` down to `first`, so the newest comes
// first as the server sends them. For example, photoAnswer(1001, 1050) gives 50 rows from 1050 to
// 1001, and row 1050 has zan_count 1050 % 5 = 0. When first > last the array is empty. Every row
// shares one uploader, one title and one time, and its url is `surlFolder` plus "<id>.jpg".
json photoAnswer(int first, int last, const std::string& surlFolder = "/upload/photo/801/") {
  json photos = json::array();
  for (int id = last; id >= first; --id)
    photos.push_back({{"id", id},
                      {"user_id", 10002},
                      {"realname", "李娜"},
                      {"title", "O'Brien's"},
                      {"zan_count", id % 5},
                      {"zan", 0},
                      {"url", surlFolder + std::to_string(id) + ".jpg"},
                      {"create_time", "2026-01-05 10:00:00"}});
  return photos;
}

// The fixture for one class album (kClass). It opens a PhotoViewController the way the app does,
// then compares what its grid shows with the rows the photo table holds for that relation.
class AlbumTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    // The end mark is kept in user defaults per album. A mark left over from an earlier test would
    // make paging back show only the all-loaded text and send no request, which would break the
    // paging tests below.
    defaults().remove(PhotoListViewController::endMarkKey(kClass));
  }
  std::shared_ptr<PhotoViewController> openAlbum() {
    // Each call builds a new album controller and replaces both `album` and `grid`. A test that
    // reopens the album must take `grid` again from here, as the reopening tests do.
    album = std::make_shared<PhotoViewController>();
    album->setRelationID(kClass);
    album->setTitle("班级相册");
    pushScreen(album);
    // Taken after pushScreen. The tests read the grid's list and collection view through this
    // pointer and never through the album.
    grid = album->photoListViewController;
    return album;
  }
  std::vector<int64_t> shown() {
    std::vector<int64_t> ids;
    // Ids in the order the grid holds them, so index 0 is the first cell.
    for (const auto& p : *grid->list) ids.push_back(p->ID);
    return ids;
  }
  std::vector<int64_t> stored() {
    std::vector<int64_t> ids;
    // Ordered by id descending, so its result can be compared directly with shown() for an album
    // shown newest first.
    for (const json& row : rows({"select id from photo where relation_id = ? order by id desc", {kClass}}))
      ids.push_back(row["id"].get<int64_t>());
    return ids;
  }
  void storeRows(int first, int last) {
    // Inserts the ids first..last inclusive as this album's rows, with zero praise and an empty
    // title and time. They stand for photos stored by an earlier visit.
    for (int id = first; id <= last; ++id)
      sql({"insert into photo (id, realname, title, zan_count, zan, url, file_name, create_time, user_id, "
           "relation_id) values (?, '李娜', '', 0, 0, ?, ?, '', 10002, ?)",
           {id, "/upload/photo/801/" + std::to_string(id) + ".jpg", std::to_string(id) + ".jpg", kClass}});
  }
  // Lets the album's answers under way arrive.
  void settleAnswers(size_t photoRequests) {
    // The count is cumulative since the last clearRequests(), so callers pass the total "photo"
    // requests they expect by now. The network wait and the UI settle then let the answer reach
    // the grid.
    ASSERT_TRUE(waitFor([&] { return requests("photo") >= photoRequests; }));
    waitForNetwork();
    ui().settle();
  }
  // Answers "photo" with `older` for type 1 and `newer` for type 2 (and no
  // deletions unless given).
  void answerPhotos(json newer, json older = json::array(), json deleted = json::array()) {
    // The arrays are captured by value, so the handler keeps answering the same lists on each
    // later request. A type of "1" is a request for older photos, and any other type gets `newer`.
    // The status is always 1.
    server().handle("photo", [newer, older, deleted](const sample::RecordedRequest& r) {
      return sample::jsonValueResponse(
          {{"status", 1}, {"photo", r.param("type") == "1" ? older : newer}, {"delete_photo", deleted}});
    });
  }
  std::shared_ptr<PhotoViewController> album;
  std::shared_ptr<PhotoListViewController> grid;
};

// With the default server answer, a first open sends one "photo" request from id 0 with type 2 and
// one "photo!zancount" request. It stores and shows the two photos, highest id first.
TEST_F(AlbumTest, AFreshAlbumAsksFromZeroAndShowsNewestFirstWithThumbnails) {
  signInToLauncher();
  openAlbum();
  settleAnswers(1);
  auto asked = server().requestsFor("photo")[0];
  EXPECT_EQ(asked.param("relation_id"), kClass);
  // An album with no stored rows asks from id 0.
  EXPECT_EQ(asked.param("id"), "0");
  EXPECT_EQ(asked.param("count"), "9999");
  EXPECT_EQ(asked.param("type"), "2");
  EXPECT_EQ(asked.param("user_id"), shelltest::kUserID);
  EXPECT_EQ(requests("photo!zancount"), 1u);
  // The grid fills from an asynchronous answer, so the test waits for the size before reading
  // cells.
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 2; }));
  EXPECT_EQ(shown(), (std::vector<int64_t>{8802, 8801}));
  EXPECT_EQ(stored(), (std::vector<int64_t>{8802, 8801}));
  auto* cell = grid->collectionView->cellForItem(ui::IndexPath::forItem(0, 0));
  ASSERT_NE(cell, nullptr);
  auto* thumbnail = cell->viewWithTagAs<ui::ImageView>(1);
  ASSERT_TRUE(thumbnail->imageURL());
  // The thumbnail address is the base url plus the photo's folder plus "s_" before the file name.
  // For example, /upload/photo/801/8802.jpg becomes /upload/photo/801/s_8802.jpg.
  EXPECT_EQ(*thumbnail->imageURL(), app().baseUrl() + "/upload/photo/801/s_8802.jpg");
  // The view tagged 2 in a cell shows the photo's praise count as text. It is 1 here, from the
  // server's answer for 8802.
  EXPECT_EQ(cell->viewWithTagAs<ui::Label>(2)->text(), "1");
}

// A full http address keeps its host, and only the file name gets the "s_" prefix. A url with
// another scheme, or an empty url, gets no image address, and the empty one shows the image named
// "photo".
TEST_F(AlbumTest, ThumbnailAddressesAreUsedOnlyOnTheWeb) {
  signInToLauncher();
  json photos = json::array({{{"id", 3}, {"url", "http://pictures.example/a/3.jpg"}},
                             {{"id", 2}, {"url", "httpx://pictures.example/a/2.jpg"}},
                             {{"id", 1}, {"url", ""}}});
  answerPhotos(photos);
  openAlbum();
  settleAnswers(1);
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 3; }));
  auto thumbnail = [&](int item) {
    return grid->collectionView->cellForItem(ui::IndexPath::forItem(item, 0))->viewWithTagAs<ui::ImageView>(1);
  };
  ASSERT_TRUE(thumbnail(0)->imageURL());
  EXPECT_EQ(*thumbnail(0)->imageURL(), "http://pictures.example/a/s_3.jpg") << "an http address as it is";
  EXPECT_FALSE(thumbnail(1)->imageURL()) << "not http or https";
  EXPECT_FALSE(thumbnail(2)->imageURL()) << "no picture";
  EXPECT_EQ(thumbnail(2)->image()->name, "photo");
}

// The server sends 50 new photos. All 50 are stored, but one page shows only 39: 1050 down to
// 1012. The other 11 (1011 to 1001) are reached only by paging back.
TEST_F(AlbumTest, FiftyNewPhotosAreAllStoredThe39NewestShownAndTheRestReachedByPagingBack) {
  signInToLauncher();
  answerPhotos(photoAnswer(1001, 1050));
  openAlbum();
  settleAnswers(1);
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 39; }));
  EXPECT_EQ(shown().front(), 1050);
  EXPECT_EQ(shown().back(), 1012);
  EXPECT_EQ(stored().size(), 50u);
  // The apostrophe in the title must survive storing and reading back without change.
  EXPECT_EQ(grid->list->front()->title, "O'Brien's") << "stored and shown unchanged";

  server().clearRequests();
  // loadMore appends the table's older rows before it returns. That is why the size is checked
  // right away, before any answer arrives. The server is asked only after that.
  ASSERT_TRUE(ui().loadMore(grid->collectionView.get())) << ui().lastError();
  EXPECT_EQ(grid->list->size(), 50u) << "the eleven below the cut come from the table";
  EXPECT_EQ(shown().back(), 1001);
  settleAnswers(1);
  auto asked = server().requestsFor("photo")[0];
  EXPECT_EQ(asked.param("type"), "1");
  // Paging back asks for type 1 from the lowest id the grid shows after the local rows were
  // appended. Here that id is 1001.
  EXPECT_EQ(asked.param("id"), "1001") << "from the lowest id shown";
}

// Ids 1 to 3 are stored first. The answer brings 3 and 4 and lists deletions in mixed forms. Photo
// 3 must not appear twice. Deleted ids given as a number or as a numeric string both remove rows,
// and a string with trailing letters removes none.
TEST_F(AlbumTest, AnAnswersDeletionLeavesTheGridAndTheTableAndStoringTwiceChangesNothing) {
  signInToLauncher();
  storeRows(1, 3);
  // A deleted id is read as a photo's own id is: 2 and "1" alike.
  answerPhotos(photoAnswer(3, 4), json::array(), json::array({2, "1", 2.0, "3abc"}));
  openAlbum();
  settleAnswers(1);
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 2; }));
  EXPECT_EQ(shown(), (std::vector<int64_t>{4, 3})) << "photo 3 came again: shown once";
  EXPECT_EQ(stored(), (std::vector<int64_t>{4, 3})) << "2 and \"1\" delete, \"3abc\" names none; 4 is stored though 3 "
                                                      "was there";
}

TEST_F(AlbumTest, PagingBackAppendsLocalRowsAsksTheServerAndStopsAtTheEndMarkOfThisAlbum) {
  signInToLauncher();
  // 49 stored rows: the first page shows 49 down to 11, and paging back adds the local rows 10
  // down to 1.
  storeRows(1, 49);
  answerPhotos(json::array());
  openAlbum();
  settleAnswers(1);
  ASSERT_EQ(grid->list->size(), 39u);
  EXPECT_EQ(shown().back(), 11);

  // Ten older local rows, then the server from the lowest shown; a failed
  // answer sets no end mark.
  server().setControl("photo", {.status = 500});
  // The server fails from here on, so the only effect left to check is the end mark, which must
  // stay unset.
  server().clearRequests();
  ASSERT_TRUE(ui().loadMore(grid->collectionView.get())) << ui().lastError();
  EXPECT_EQ(grid->list->size(), 49u);
  settleAnswers(1);
  // After the ten local rows the lowest id shown is 1, so the server is asked from there.
  EXPECT_EQ(server().requestsFor("photo")[0].param("id"), "1");
  EXPECT_FALSE(defaults().has(PhotoListViewController::endMarkKey(kClass)));
  // A request that cannot go out at all must not set the end mark either.
  offline();
  ASSERT_TRUE(ui().loadMore(grid->collectionView.get())) << ui().lastError();
  waitForNetwork();
  EXPECT_FALSE(defaults().has(PhotoListViewController::endMarkKey(kClass))) << "nor does an offline one";
  wifi();

  // A successful answer without photos sets it; then the footer only says so.
  server().clearControls();
  // The 500 control is gone, so the server's empty default answer counts as a success and sets the
  // mark.
  ASSERT_TRUE(ui().loadMore(grid->collectionView.get())) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return defaults().has(PhotoListViewController::endMarkKey(kClass)); }));
  loop().runFor(2.0);
  server().clearRequests();
  // With the mark set, paging back only shows the all-loaded text. The request count of 0 below
  // shows that nothing was sent.
  ASSERT_TRUE(ui().loadMore(grid->collectionView.get())) << ui().lastError();
  EXPECT_EQ(overlayText(), PhotoListViewController::kAllLoadedText);
  waitForNetwork();
  EXPECT_EQ(requests("photo"), 0u);
  // The mark key depends on the album id, so a mark set here never stops paging in album "802".
  EXPECT_FALSE(defaults().has(PhotoListViewController::endMarkKey("802"))) << "the mark is this album's";
}

// With no photos there is no lowest id to page back from, so a footer pull sends nothing and shows
// no text.
TEST_F(AlbumTest, AFooterPullOnAnEmptyGridDoesNothing) {
  signInToLauncher();
  answerPhotos(json::array());
  openAlbum();
  settleAnswers(1);
  server().clearRequests();
  ASSERT_TRUE(ui().loadMore(grid->collectionView.get())) << ui().lastError();
  waitForNetwork();
  EXPECT_EQ(requests("photo"), 0u);
  EXPECT_EQ(overlayText(), "");
}

TEST_F(AlbumTest, PraiseCountsComeOnlyFromAFreshAnswer) {
  signInToLauncher();
  openAlbum();
  settleAnswers(1);
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 2; }));
  // A stored answer of another album is there; the server then fails.
  sql({"update photo set zan_count = 42 where id = 8802"});
  server().setControl("photo!zancount", {.status = 500});
  // A failed "photo!zancount" answer leaves the table as it was.
  grid->updateZanCount();
  waitForNetwork();
  EXPECT_EQ(rows({"select zan_count from photo where id = 8802"})[0]["zan_count"], 42);
  server().clearControls();
  grid->updateZanCount();
  // A successful answer writes the server's count of 1 into the table and into the Photo object
  // the grid shows.
  ASSERT_TRUE(waitFor([&] { return rows({"select zan_count from photo where id = 8802"})[0]["zan_count"] == 1; }));
  EXPECT_EQ(grid->list->front()->zanCount, 1);
}

// Three photos from the library go out in one upload request, as files image0 to image2, with an
// empty title field that is still present. The grid then grows by three. A camera shot then goes
// out as one file, image0.
TEST_F(AlbumTest, LibraryAndCameraUploadsSendTheirFieldsAndRefreshTheGrid) {
  signInToLauncher();
  openAlbum();
  settleAnswers(1);
  server().clearRequests();
  ASSERT_TRUE(ui().tap("@camera")) << ui().lastError();
  ASSERT_TRUE(ui().answerSheet(PhotoViewController::kFromLibrary)) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(ui().choosePhotos({0, 1, 2})) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(waitFor([&] { return requests("photo!upload") == 1; }));
  auto sent = server().requestsFor("photo!upload")[0];
  EXPECT_EQ(sent.param("user_id"), shelltest::kUserID);
  EXPECT_EQ(sent.param("relation_id"), kClass);
  // The title key must be present even when it is empty, so its presence is checked apart from its
  // value.
  EXPECT_TRUE(sent.params.count("title"));
  EXPECT_EQ(sent.param("title"), "");
  ASSERT_EQ(sent.files.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sent.file("image" + std::to_string(i))) << i;
  ASSERT_TRUE(waitFor([&] { return overlayText() == PhotoViewController::kUploaded; }));
  // The server's two photos plus the three uploaded ones make five. Five shows that the grid was
  // refreshed from the server after the upload.
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 5; })) << "refreshed after the upload";

  // Gives the earlier action's overlay time to go before the second upload starts.
  loop().runFor(2.0);
  ASSERT_TRUE(ui().tap("@camera")) << ui().lastError();
  ASSERT_TRUE(ui().answerSheet(PhotoViewController::kTakePhoto)) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(ui().pickImage()) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(waitFor([&] { return requests("photo!upload") == 2; }));
  auto camera = server().requestsFor("photo!upload")[1];
  ASSERT_EQ(camera.files.size(), 1u);
  EXPECT_TRUE(camera.file("image0"));
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 6; }));
}

TEST_F(AlbumTest, WithoutACameraOnlyTheLibraryIsOfferedAndFailedUploadsSaySo) {
  signInToLauncher();
  // With the camera reported unavailable, the action sheet must leave out the take-photo choice.
  ui::ImagePickerController::setSourceTypeAvailable(ui::ImagePickerSourceType::Camera, false);
  openAlbum();
  settleAnswers(1);
  ASSERT_TRUE(ui().tap("@camera")) << ui().lastError();
  EXPECT_EQ(ui().describe().find(PhotoViewController::kTakePhoto), std::string::npos) << ui().describe();
  ASSERT_TRUE(ui().answerSheet("取消"));
  // Three ways an upload can fail: a body of "0", an HTTP 500, and no network. Each must end in
  // the not-uploaded text. Only the failure mode changes between rounds.
  for (const char* what : {"refused", "error page", "offline"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "refused")
      server().handle("photo!upload", [](const sample::RecordedRequest&) { return sample::textResponse("0"); });
    if (std::string(what) == "error page") server().setControl("photo!upload", {.status = 500});
    if (std::string(what) == "offline") offline();
    // Calling upload directly skips the sheet and the picker. The seed 1 picture is the same in
    // every round.
    album->upload({ui::PhotoLibrary::samplePicture(64, 48, 1)}, 1);
    ASSERT_TRUE(waitFor([&] { return overlayText() == PhotoViewController::kNotUploaded; }));
    loop().runFor(2.0);
  }
}

// An upload whose answer was lost and that no look at the album sees is
// unknown; the same photo sent again looks at the album first and is not
// uploaded twice, while another photo goes as usual.
TEST_F(AlbumTest, AnUnknownUploadSentAgainLooksFirst) {
  signInToLauncher();
  openAlbum();
  settleAnswers(1);
  // The server acts on the upload but cuts the connection, and the album cannot be read, so the
  // outcome cannot be learned. The client reports it as unknown and does not send it again.
  server().setControl("photo!upload", {.actThenCut = true});
  server().setControl("photo", {.status = 500});
  album->upload({ui::PhotoLibrary::samplePicture(64, 48, 7)}, 1);
  EXPECT_TRUE(toldAfterReadingBack(readback::kUnknownUploadText));
  EXPECT_EQ(requests("photo!upload"), 1u);

  server().clearControls();
  loop().runFor(2.0);
  // The same seed gives the same picture. With the album readable again, the client first looks
  // for it, finds it and reports it uploaded. The request count staying at 1 shows that nothing
  // was sent.
  album->upload({ui::PhotoLibrary::samplePicture(64, 48, 7)}, 1);
  EXPECT_TRUE(toldAfterReadingBack(PhotoViewController::kUploaded));
  EXPECT_EQ(requests("photo!upload"), 1u) << "the same photo is not uploaded twice";

  loop().runFor(2.0);
  // Seed 8 is a different picture, so it is uploaded as usual and the count reaches 2.
  album->upload({ui::PhotoLibrary::samplePicture(64, 48, 8)}, 1);
  EXPECT_TRUE(toldAfterReadingBack(PhotoViewController::kUploaded));
  EXPECT_EQ(requests("photo!upload"), 2u);
}

// Another photo the member uploaded since is no evidence of an upload
// whose outcome is unknown: P cut before the server took it, then Q
// uploaded, then P again: P goes out and reaches the album, and 上传成功!
// is said only for uploads the server answered.
TEST_F(AlbumTest, AnotherUploadOfTheMemberIsNoEvidenceOfAnUnknownOne) {
  signInToLauncher();
  openAlbum();
  settleAnswers(1);
  const auto p = ui::PhotoLibrary::samplePicture(64, 48, 11);
  const auto q = ui::PhotoLibrary::samplePicture(64, 48, 12);
  // "cut" drops the connection without the server acting, so P never reaches the album, yet the
  // attempt is still counted as a request.
  server().setControl("photo!upload", {.cut = true});
  uint64_t mark = shownMark();
  album->upload({p}, 1);
  letReadBackLook();
  EXPECT_EQ(timesShown(mark, readback::kUnknownUploadText), 1u) << testing::PrintToString(shownSince(mark));
  server().clearControls();
  loop().runFor(2.0);

  mark = shownMark();
  album->upload({q}, 1);
  letReadBackLook();
  ASSERT_EQ(requests("photo!upload"), 2u);
  // Q was uploaded, so the album now holds the server's two photos plus Q.
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 3; })) << "Q is in the album";
  loop().runFor(2.0);

  album->upload({p}, 1);
  letReadBackLook();
  // The album holds Q but not P, so a new P upload must still go out. The third request is that
  // upload.
  EXPECT_EQ(requests("photo!upload"), 3u) << "P goes out";
  EXPECT_EQ(timesShown(mark, PhotoViewController::kUploaded), 2u) << "said once for Q, once for P: "
                                                                   << testing::PrintToString(shownSince(mark));
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 4; }));
  // The album's newest picture is P's, as sent.
  const auto sent = server().requestsFor("photo!upload");
  ASSERT_EQ(sent.front().files.size(), 1u);
  ASSERT_EQ(sent.back().files.size(), 1u);
  // The first and last upload requests carry the same bytes, so the photo now at the front of the
  // grid is P.
  EXPECT_EQ(sent.back().files[0].content, sent.front().files[0].content) << "the same P sent again";
  auto address = UtilManager::webPictureAddress(grid->list->front()->url);
  ASSERT_TRUE(address);
  // Fetches P's published picture over the web with curl and compares its bytes with what was
  // sent, which shows that the server now holds P's picture.
  EXPECT_TRUE(testsupport::runCommand("curl -sf " + *address) == sent.front().files[0].content)
      << "P's picture is on the server";
}

// An upload goes out once: from the tap until its answer a second is
// refused, from this album or one opened again, and the album says it is
// still waiting, also after the progress overlay closed at 100 %. The
// answer reaches the album opened again.
TEST_F(AlbumTest, AnUploadIsHeldUntilItsAnswerAndTheAlbumShowsThatItWaits) {
  signInToLauncher();
  // A plain screen under the album, so popTop() below returns to it and the album can be opened
  // again.
  pushScreen(std::make_shared<BaseViewController>());  // the album is left back to it
  openAlbum();
  settleAnswers(1);
  EXPECT_TRUE(album->uploadWaiting->isHidden());
  {
    // HeldAnswer keeps the upload's answer back for as long as this scope lasts, so everything
    // inside runs while the upload is waiting.
    testsupport::HeldAnswer held(server(), "photo!upload");
    ASSERT_TRUE(ui().tap("@camera")) << ui().lastError();
    ASSERT_TRUE(ui().answerSheet(PhotoViewController::kFromLibrary)) << ui().lastError();
    ui().settle();
    ASSERT_TRUE(ui().choosePhotos({0})) << ui().lastError();
    ui().settle();
    ASSERT_TRUE(waitFor([&] { return requests("photo!upload") == 1; }));
    // The progress overlay closes once sending is done. The waiting text checked next must stay
    // visible after that.
    ASSERT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; })) << "the progress reached 100 %";
    ui().settle();
    EXPECT_NE(ui().describe().find(PhotoViewController::kWaitingText), std::string::npos) << ui().describe();
    // A second tap on the camera button is refused while the first upload's answer is out. The
    // refusal text is in the UI driver's last error.
    EXPECT_FALSE(ui().tap("@camera"));
    EXPECT_NE(ui().lastError().find("not sent: a photo upload to this album"), std::string::npos) << ui().lastError();

    // Left and opened again while the answer is out.
    popTop();
    // Drops the test's reference before a new album controller is made for the same class.
    album.reset();
    openAlbum();
    ASSERT_TRUE(waitFor([&] { return grid->list->size() == 2; }));
    ui().settle();
    // The waiting state is per album, not per controller, so a freshly opened album shows it at
    // once.
    EXPECT_FALSE(album->uploadWaiting->isHidden());
    EXPECT_FALSE(ui().tap("@camera"));
    EXPECT_NE(ui().lastError().find("not sent: a photo upload to this album"), std::string::npos) << ui().lastError();
    // The direct call is refused too. The final count of one upload request below shows that it
    // sent nothing.
    album->upload({ui::PhotoLibrary::samplePicture(64, 48, 2)}, 1);
  }
  // Leaving the scope releases the held answer. It must reach the reopened album: the text
  // appears, the grid refreshes to three and the waiting view hides.
  ASSERT_TRUE(waitFor([&] { return overlayText() == PhotoViewController::kUploaded; }));
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 3; })) << "the album opened again is refreshed";
  EXPECT_TRUE(album->uploadWaiting->isHidden());
  waitForNetwork();
  EXPECT_EQ(requests("photo!upload"), 1u);
}

// --- the viewer ---------------------------------------------------------------

class PhotoViewerTest : public AlbumTest {
 protected:
  // Opens the album with the server's two photos (8802 by 李娜, 8801 by 张伟)
  // and the viewer on the item.
  std::shared_ptr<PhotoDetailViewController> openViewer(int64_t item) {
    // Opens the album, waits for its two default photos and taps cell `item`. The viewer is then
    // taken from the grid. EXPECT is used rather than ASSERT because this helper returns a value,
    // and the callers ASSERT that the viewer is not null.
    openAlbum();
    settleAnswers(1);
    EXPECT_TRUE(waitFor([&] { return grid->list->size() == 2; }));
    EXPECT_TRUE(ui().selectItem(grid->collectionView.get(), ui::IndexPath::forItem(item, 0))) << ui().lastError();
    ui().settle();
    viewer = grid->photoDetailViewController;
    EXPECT_NE(viewer, nullptr);
    pictureArrived();
    return viewer;
  }
  bool swipe(ui::SwipeDirection direction) {
    // The swipe's result is kept so it can be returned after the settle and the picture wait,
    // which run either way.
    bool ok = ui().swipe(viewer->scrollView.get(), direction);
    ui().settle();
    pictureArrived();
    return ok;
  }
  // Lets the photo's picture arrive (its progress overlay closes).
  void pictureArrived() {
    // The wait's result is ignored. A picture that never arrives still ends the wait once the
    // loading text is gone, which is what the placeholder case in the save test needs.
    waitFor([&] { return !spinnerUp() && overlayText() != PhotoDetailViewController::kLoadingText; });
    ui().settle();
  }
  std::shared_ptr<PhotoDetailViewController> viewer;
};

// Swiping right on the first photo and left on the last one show the first and last texts and keep
// the photo and page number. A left swipe in between moves to 8801 and updates the uploader label.
TEST_F(PhotoViewerTest, SwipingPastEitherEndKeepsThePhoto) {
  signInToLauncher();
  ASSERT_NE(openViewer(0), nullptr);
  EXPECT_EQ(viewer->realname->text(), "上传者：李娜");
  ASSERT_TRUE(swipe(ui::SwipeRight)) << ui().lastError();
  EXPECT_EQ(overlayText(), PhotoDetailViewController::kFirstText);
  EXPECT_EQ(viewer->pageNo, 0);
  EXPECT_EQ(viewer->shown->ID, 8802);
  loop().runFor(2.0);
  ASSERT_TRUE(swipe(ui::SwipeLeft)) << ui().lastError();
  EXPECT_EQ(viewer->shown->ID, 8801);
  EXPECT_EQ(viewer->realname->text(), "上传者：张伟");
  ASSERT_TRUE(swipe(ui::SwipeLeft)) << ui().lastError();
  EXPECT_EQ(overlayText(), PhotoDetailViewController::kLastText);
  EXPECT_EQ(viewer->shown->ID, 8801);
}

// The praise button is enabled only for a photo the member has not praised, and it shows the
// praised image otherwise. The delete button is shown only on the member's own photo, and both
// follow the swipe.
TEST_F(PhotoViewerTest, ThePraiseButtonAndTheDeleteButtonFollowThePhotoShown) {
  signInToLauncher();
  ASSERT_NE(openViewer(0), nullptr);
  EXPECT_TRUE(viewer->zan->isEnabled()) << "8802 not praised by 张伟";
  EXPECT_TRUE(viewer->deleteButton->isHidden()) << "李娜's photo";
  ASSERT_TRUE(swipe(ui::SwipeLeft));
  EXPECT_FALSE(viewer->zan->isEnabled()) << "8801 praised before";
  EXPECT_EQ(viewer->zan->imageForState(ui::StateNormal)->name, "button_bg_yizan");
  EXPECT_FALSE(viewer->deleteButton->isHidden()) << "张伟's own photo";
}

// A failed praise shows the failure text and leaves zan at 0. A success takes the count from the
// server's body, here "7", and not a local +1. The grid's Photo shows 7 because the viewer and the
// grid share the object.
TEST_F(PhotoViewerTest, APraiseTakesTheServersCountAndFailuresChangeNothing) {
  signInToLauncher();
  ASSERT_NE(openViewer(0), nullptr);
  server().setControl("photo!zan", {.status = 500});
  viewer->doZan();
  ASSERT_TRUE(waitFor([&] { return overlayText() == "点赞失败！"; }));
  EXPECT_EQ(grid->list->front()->zan, 0);
  loop().runFor(2.0);
  server().clearControls();
  server().handle("photo!zan", [](const sample::RecordedRequest&) { return sample::textResponse("7"); });
  ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText() == "点赞成功！"; }));
  EXPECT_EQ(grid->list->front()->zanCount, 7) << "the server's count, shared with the grid";
  EXPECT_FALSE(viewer->zan->isEnabled());
  auto row = rows({"select zan_count, zan from photo where id = 8802"})[0];
  EXPECT_EQ(row["zan_count"], 7);
  EXPECT_EQ(row["zan"], 1);
}

// A praise or a deletion goes out once: a second tap or confirm while its
// answer is out sends nothing, and fails saying so.
TEST_F(PhotoViewerTest, WhileAnActionsAnswerIsOutTheSameActionIsNotSentAgain) {
  signInToLauncher();
  ASSERT_NE(openViewer(0), nullptr);
  {
    // Holds the praise answer so that a second tap happens while the first praise is still out.
    testsupport::HeldAnswer held(server(), "photo!zan");
    ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return requests("photo!zan") == 1; }));
    EXPECT_FALSE(ui().tap("@zan"));
    EXPECT_NE(ui().lastError().find("not sent: a praise of this photo"), std::string::npos) << ui().lastError();
  }
  waitForNetwork();
  loop().runFor(2.0);
  EXPECT_EQ(requests("photo!zan"), 1u);

  ASSERT_TRUE(swipe(ui::SwipeLeft));
  ASSERT_EQ(viewer->shown->ID, 8801) << "张伟's own photo";
  {
    testsupport::HeldAnswer held(server(), "photo!delete");
    // The first round confirms and sends the deletion. In the second round the alert answer fails
    // because the deletion is still out, which is why answerAlert is expected to return i == 0.
    // The request count stays at one either way.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(ui().tap("@deleteButton")) << ui().lastError();
      EXPECT_EQ(ui().answerAlert("确认删除"), i == 0) << ui().lastError();
      ASSERT_TRUE(waitFor([&] { return requests("photo!delete") == 1; }));
    }
    EXPECT_NE(ui().lastError().find("not sent: the deletion of this photo"), std::string::npos) << ui().lastError();
  }
  waitForNetwork();
  EXPECT_EQ(requests("photo!delete"), 1u);
}

// The server takes a praise, a deletion or an upload, then closes the
// kept-alive connection the request came on without a word. The client
// never sends the action again by itself (the server already acted): it
// reads the album back and tells what the server holds. When the album
// cannot be read either, the outcome is unknown.
// A praise whose answer is lost after its member signed out and another
// signed in is read back for nobody: the album is not read as the new
// member, and the new member is told nothing of it.
TEST_F(PhotoViewerTest, APraiseLostAfterAnotherMemberSignedInIsToldToNobody) {
  signInToLauncher();
  ASSERT_NE(openViewer(0), nullptr);
  std::promise<void> release;
  // The server acts on the praise and then cuts, but only once `release` is set. Until then the
  // request stays pending, so the member can change in between.
  server().setControl("photo!zan", {.actThenCut = true, .heldUntil = release.get_future().share()});
  testsupport::keepConnectionsAlive(app());
  ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return requests("photo!zan") == 1u; }));

  // Signs out and signs in as another member while the praise is still pending.
  launcherStack()->popToRootViewController(false);
  ui().settle();
  logout();
  submitLogin("lina", shelltest::kPassword);
  loop().runFor(0.1);
  ASSERT_TRUE(waitFor([&] { return hub().isSignedIn() && rootStackTop<MainViewController>() != nullptr; }))
      << ui().describe();
  // Album reads counted after the new sign-in. A read-back for the praise would add to this count.
  const size_t albumReads = requests("photo");

  release.set_value();
  waitForNetwork();
  // Waits out HttpManager's failure delay so that any read-back that was going to start has had
  // time to run.
  loop().runFor(HttpManager::kFailureDelay);
  waitForNetwork();
  EXPECT_EQ(requests("photo"), albumReads) << "the album read as lina";
  for (const char* text : {"点赞成功！", "点赞失败！", readback::kUnknownPraiseText})
    EXPECT_NE(overlayText(), text);
}

// A praise the server took whose answer was dropped (its sign-in passed
// before it came): back as the member who praised, signed in again or
// after a restart, the photo page shows it praised as the server holds it
// (the album itself never reads an older photo's praise again, not even
// pulled) and invites no second tap.
TEST_F(PhotoViewerTest, APraiseWhoseAnswerWasDroppedShowsPraisedWhenTheMemberIsBack) {
  signInToLauncher();
  openAlbum();
  settleAnswers(1);
  // A photo of the member's own, not praised yet, for the second round.
  album->upload({ui::PhotoLibrary::samplePicture(64, 48, 21)}, 1);
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 3; }));
  const int64_t uploaded = grid->list->front()->ID;
  loop().runFor(2.0);
  popTop();

  // Signs out and `name` signs in; the launcher's answers come in once no
  // held answer is out.
  auto signInAs = [&](const std::string& name) {
    launcherStack()->popToRootViewController(false);
    ui().settle();
    logout();
    submitLogin(name, shelltest::kPassword);
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] { return hub().isSignedIn() && rootStackTop<MainViewController>() != nullptr; }))
        << ui().describe();
  };
  auto settleSignedIn = [&] {
    settleLauncher();
    // The launcher's popover on the main screen is dismissed so that the album can be pushed.
    rootStackTop<MainViewController>()->popover->dismiss();
    ui().settle();
  };
  // The album opened (pulled first when `pull`) and the viewer on photo
  // `id`.
  auto viewPhoto = [&](int64_t id, bool pull) {
    openAlbum();
    settleAnswers(1);
    if (pull) {
      EXPECT_TRUE(ui().pullToRefresh(grid->collectionView.get())) << ui().lastError();
      waitForNetwork();
      ui().settle();
    }
    auto it = std::find_if(grid->list->begin(), grid->list->end(), [&](const auto& p) { return p->ID == id; });
    if (it == grid->list->end()) return false;
    const auto item = ui::IndexPath::forItem(static_cast<int64_t>(it - grid->list->begin()), 0);
    if (!ui().selectItem(grid->collectionView.get(), item)) return false;
    ui().settle();
    viewer = grid->photoDetailViewController;
    pictureArrived();
    waitForNetwork();
    ui().settle();
    // Closes any launcher notice that came late, so it does not cover the viewer.
    ui().close();  // the launcher's notice, should its answer have come late
    return viewer && viewer->shown && viewer->shown->ID == id;
  };
  // Round one signs in again in the same run and praises 8802. Round two restarts the app and
  // praises the uploaded photo. In both rounds the praise's answer is dropped because the member
  // changed.
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "signed in again");
    const int64_t id = restart ? uploaded : 8802;
    const size_t praises = requests("photo!zan");
    ASSERT_TRUE(viewPhoto(id, false)) << ui().lastError();
    ASSERT_TRUE(viewer->zan->isEnabled()) << "not praised yet";
    {
      testsupport::HeldAnswer held(server(), "photo!zan");
      ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
      ASSERT_TRUE(waitFor([&] { return requests("photo!zan") == praises + 1; }));
      // Signing in as another member inside the held scope makes the praise's answer come for a
      // sign-in that has passed.
      signInAs("lina");
    }
    settleSignedIn();
    loop().runFor(HttpManager::kFailureDelay);
    viewer.reset();
    grid.reset();
    album.reset();
    if (restart) {
      // In the restart round the app is relaunched while the other member is still signed in, and
      // that member must be restored before the original member signs in again.
      relaunch();
      loop().runFor(1.0);
      ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << "lina restored";
      settleLauncher();
    }
    signInAs(shelltest::kName);
    settleSignedIn();
    const uint64_t mark = shownMark();
    ASSERT_TRUE(viewPhoto(id, true)) << ui().lastError();
    // Even after a pull, the album does not reread an older photo's praise. The praised state
    // shown must come from the photo page asking the server.
    EXPECT_FALSE(viewer->zan->isEnabled()) << "shown praised, as the server holds it";
    EXPECT_EQ(viewer->zan->imageForState(ui::StateNormal)->name, "button_bg_yizan");
    EXPECT_FALSE(ui().tap("@zan")) << "no second tap";
    waitForNetwork();
    EXPECT_EQ(requests("photo!zan"), praises + 1);
    for (const char* text : {"点赞成功！", "点赞失败！", readback::kUnknownPraiseText})
      EXPECT_EQ(timesShown(mark, text), 0u) << text << " told";
    // The table too records the praise as the server holds it.
    EXPECT_EQ(rows({"select zan from photo where id = ?", {id}})[0]["zan"], 1);
    popTop();
    popTop();
  }
}

TEST_F(PhotoViewerTest, AnActionWhoseAnswerWasLostIsReadBackFromTheAlbum) {
  signInToLauncher();
  ASSERT_NE(openViewer(0), nullptr);
  // Waits for the cut, the failure delay and the album read that follows it.
  auto readBack = [&] {
    waitForNetwork();
    loop().runFor(HttpManager::kFailureDelay);
    waitForNetwork();
  };
  // Each of the three actions is carried out by the server and then cut off without an answer.
  for (const char* route : {"photo!zan", "photo!delete", "photo!upload"})
    server().setControl(route, {.actThenCut = true});

  testsupport::keepConnectionsAlive(app());
  // The praise is found praised on reading the album back, so it is reported as a success with the
  // server's count of 2 and is not sent again.
  ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
  readBack();
  EXPECT_EQ(overlayText(), "点赞成功！");
  EXPECT_EQ(requests("photo!zan"), 1u);
  EXPECT_FALSE(viewer->zan->isEnabled());
  EXPECT_EQ(grid->list->front()->zan, 1);
  EXPECT_EQ(grid->list->front()->zanCount, 2) << "the server's count: one praise before";
  EXPECT_EQ(rows({"select zan from photo where id = 8802"})[0]["zan"], 1);
  loop().runFor(2.0);

  ASSERT_TRUE(swipe(ui::SwipeLeft));
  ASSERT_EQ(viewer->shown->ID, 8801) << "张伟's own photo";
  testsupport::keepConnectionsAlive(app());
  // The deletion is read back as done. The viewer closes and 8801 leaves both the grid and the
  // table.
  ASSERT_TRUE(ui().tap("@deleteButton")) << ui().lastError();
  ASSERT_TRUE(ui().answerAlert("确认删除")) << ui().lastError();
  readBack();
  EXPECT_EQ(overlayText(), "删除成功！");
  EXPECT_EQ(requests("photo!delete"), 1u);
  ui().settle();
  EXPECT_EQ(ui().visibleScreen(), album.get()) << "the viewer closed";
  EXPECT_EQ(shown(), (std::vector<int64_t>{8802}));
  EXPECT_EQ(stored(), (std::vector<int64_t>{8802}));
  loop().runFor(2.0);

  testsupport::keepConnectionsAlive(app());
  // The upload is found in the album, so it is reported as uploaded and the grid shows it.
  album->upload({ui::PhotoLibrary::samplePicture(64, 48, 1)}, 1);
  readBack();
  EXPECT_EQ(overlayText(), PhotoViewController::kUploaded);
  EXPECT_EQ(requests("photo!upload"), 1u);
  ASSERT_TRUE(waitFor([&] { return grid->list->size() == 2; })) << "the grid shows the photo uploaded";
  const int64_t uploaded = grid->list->front()->ID;
  loop().runFor(2.0);

  // The album cannot be read back either: the outcome is unknown.
  server().setControl("photo", {.status = 500});
  ASSERT_TRUE(ui().selectItem(grid->collectionView.get(), ui::IndexPath::forItem(0, 0))) << ui().lastError();
  ui().settle();
  viewer = grid->photoDetailViewController;
  pictureArrived();
  ASSERT_EQ(viewer->shown->ID, uploaded);
  ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
  EXPECT_TRUE(toldAfterReadingBack(readback::kUnknownPraiseText));
  EXPECT_EQ(requests("photo!zan"), 2u);

  // Praised again: the album tells first that the earlier praise went, and
  // none goes out a second time.
  server().clearControls();
  loop().runFor(2.0);
  ASSERT_TRUE(viewer->zan->isEnabled()) << "not known to be praised";
  // The button stays enabled because the outcome is unknown. On the next tap the client reads the
  // album first, finds the earlier praise and reports it, without a third request.
  ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
  EXPECT_TRUE(toldAfterReadingBack("点赞成功！"));
  EXPECT_EQ(requests("photo!zan"), 2u) << "not praised twice";
  EXPECT_FALSE(viewer->zan->isEnabled());
}

// A photo page opened again while its praise is out takes the answer: the
// photo shows praised, its button disabled, and no tap sends a second
// praise. The same when the whole album was left and opened again.
TEST_F(PhotoViewerTest, APhotoPageOpenedAgainWhileItsPraiseIsOutTakesTheAnswer) {
  signInToLauncher();
  // Two photos that are not praised, and a praise answer of "3", so the reopened page can be
  // checked for the server's count.
  answerPhotos(photoAnswer(1, 2));  // neither praised yet
  server().handle("photo!zan", [](const sample::RecordedRequest&) { return sample::textResponse("3"); });
  pushScreen(std::make_shared<BaseViewController>());  // the album is left back to it
  ASSERT_NE(openViewer(0), nullptr);
  // Round one leaves only the viewer and reopens it from the same grid. Round two leaves the album
  // too and opens a new one. In both rounds the praise stays held across the reopening.
  for (const char* again : {"the viewer", "the album"}) {
    SCOPED_TRACE(again);
    const int64_t id = viewer->shown->ID;
    // A unique_ptr so that the held answer can be released and destroyed at set points inside one
    // loop round.
    auto held = std::make_unique<testsupport::HeldAnswer>(server(), "photo!zan");
    const size_t before = requests("photo!zan");
    ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return requests("photo!zan") == before + 1; }));
    popTop();
    if (std::string(again) == "the album") {
      popTop();
      openAlbum();
      ASSERT_TRUE(waitFor([&] { return grid->list->size() == 2; }));
    }
    auto it = std::find_if(grid->list->begin(), grid->list->end(), [&](const auto& p) { return p->ID == id; });
    ASSERT_NE(it, grid->list->end());
    ASSERT_TRUE(ui().selectItem(grid->collectionView.get(),
                                ui::IndexPath::forItem(static_cast<int64_t>(it - grid->list->begin()), 0)))
        << ui().lastError();
    ui().settle();
    viewer = grid->photoDetailViewController;
    pictureArrived();
    ASSERT_EQ(viewer->shown->ID, id);
    // The reopened page already knows a praise of this photo is out and refuses the tap.
    EXPECT_FALSE(ui().tap("@zan"));
    EXPECT_NE(ui().lastError().find("not sent: a praise of this photo"), std::string::npos) << ui().lastError();

    // The held answer now arrives, and the page opened later, not the one that sent the praise,
    // must show it.
    held->release();
    ASSERT_TRUE(waitFor([&] { return overlayText() == "点赞成功！"; }));
    EXPECT_FALSE(viewer->zan->isEnabled()) << "the page opened again shows the praise";
    EXPECT_EQ(viewer->zan->imageForState(ui::StateNormal)->name, "button_bg_yizan");
    EXPECT_EQ(viewer->shown->zanCount, 3);
    EXPECT_FALSE(ui().tap("@zan"));
    EXPECT_EQ(requests("photo!zan"), before + 1);
    held.reset();
    waitForNetwork();
    loop().runFor(2.0);
    // The next round praises the other photo.
    ASSERT_TRUE(swipe(ui::SwipeLeft));
  }
}

TEST_F(PhotoViewerTest, TheViewerActsOnItsPhotoWhateverTheGridDidMeanwhile) {
  signInToLauncher();
  ASSERT_NE(openViewer(0), nullptr);
  // A refresh puts a new photo in front of the one shown.
  auto newcomer = Photo::initWithDictionary({{"id", 9000}, {"user_id", 10001}, {"realname", "张伟"}});
  // A new photo inserted in front of the grid shifts the shown photo's index to 1. The viewer must
  // still act on 8802 and page from its current place.
  grid->list->insert(grid->list->begin(), newcomer);
  ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return requests("photo!zan") == 1; }));
  EXPECT_EQ(server().requestsFor("photo!zan")[0].param("photo_id"), "8802");
  waitForNetwork();
  loop().runFor(2.0);
  ASSERT_TRUE(swipe(ui::SwipeLeft));
  EXPECT_EQ(viewer->shown->ID, 8801) << "the next after the one shown, not after its old place";
}

TEST_F(PhotoViewerTest, TheUploaderDeletesAndTheServerRefusesOthers) {
  signInToLauncher();
  // A local row that claims 张伟 owns 李娜's photo: the server decides.
  ASSERT_NE(openViewer(0), nullptr);
  // The local copy is made to claim the member owns this photo. changeRealname() updates the view,
  // so the delete button shows, but the server still refuses the deletion and both rows stay.
  viewer->shown->userID = 10001;
  viewer->changeRealname();
  ASSERT_TRUE(ui().tap("@deleteButton")) << ui().lastError();
  ASSERT_TRUE(ui().answerAlert("确认删除")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText() == "删除失败！"; }));
  EXPECT_EQ(stored().size(), 2u);
  loop().runFor(2.0);

  ASSERT_TRUE(swipe(ui::SwipeLeft));
  ASSERT_EQ(viewer->shown->ID, 8801);
  ASSERT_TRUE(ui().tap("@deleteButton")) << ui().lastError();
  // Cancelling the confirmation sends nothing. The only request so far is the refused one.
  ASSERT_TRUE(ui().answerAlert("取消")) << ui().lastError();
  EXPECT_EQ(requests("photo!delete"), 1u) << "cancel sends nothing";
  ASSERT_TRUE(ui().tap("@deleteButton")) << ui().lastError();
  ASSERT_TRUE(ui().answerAlert("确认删除")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText() == "删除成功！"; }));
  ui().settle();
  EXPECT_EQ(ui().visibleScreen(), album.get()) << "the viewer closed";
  EXPECT_EQ(shown(), (std::vector<int64_t>{8802}));
  EXPECT_EQ(stored(), (std::vector<int64_t>{8802}));
}

TEST_F(PhotoViewerTest, APhotoIdPastTwoToThe31IsPraisedAndDeletedByItsOwnId) {
  signInToLauncher();
  // An id above 2^31, so any 32-bit handling of photo ids would show up in the ids sent and
  // stored.
  static constexpr int64_t kBig = 3000000000;
  json photos = photoAnswer(8801, 8801);
  // Put in front of the array so that it comes first, as the highest id does in a real answer.
  photos.insert(photos.begin(), json{{"id", kBig}, {"user_id", 10001}, {"realname", "张伟"}, {"zan_count", 1},
                                     {"zan", 0}, {"url", "/upload/photo/801/big.jpg"}});
  answerPhotos(photos);
  server().handle("photo!zan", [](const sample::RecordedRequest&) { return sample::textResponse("2"); });
  server().handle("photo!delete", [](const sample::RecordedRequest&) { return sample::textResponse("1"); });
  ASSERT_NE(openViewer(0), nullptr);
  ASSERT_EQ(viewer->shown->ID, kBig) << "the highest id first";
  EXPECT_FALSE(viewer->deleteButton->isHidden()) << "张伟's own photo";

  ASSERT_TRUE(ui().tap("@zan")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText() == "点赞成功！"; }));
  // The request carries the full 64-bit id as text, and the table row with that id takes the
  // server's count of 2.
  EXPECT_EQ(server().requestsFor("photo!zan")[0].param("photo_id"), "3000000000");
  EXPECT_EQ(rows({"select zan_count from photo where id = ?", {kBig}})[0]["zan_count"], 2);
  loop().runFor(2.0);

  ASSERT_TRUE(ui().tap("@deleteButton")) << ui().lastError();
  ASSERT_TRUE(ui().answerAlert("确认删除")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText() == "删除成功！"; }));
  EXPECT_EQ(server().requestsFor("photo!delete")[0].param("photo_id"), "3000000000");
  ui().settle();
  EXPECT_EQ(shown(), (std::vector<int64_t>{8801}));
  EXPECT_EQ(stored(), (std::vector<int64_t>{8801}));
}

TEST_F(PhotoViewerTest, SavingWorksOnlyOnceThePictureArrived) {
  signInToLauncher();
  // The picture cannot be fetched: the placeholder shows, nothing is saved.
  server().setControl("/upload/", {.status = 500});
  ASSERT_NE(openViewer(0), nullptr);
  ASSERT_TRUE(waitFor([&] { return overlayText().empty(); }));
  EXPECT_EQ(viewer->singalImageView->imageView->image()->name, "photo");
  const size_t before = ui::PhotoLibrary::shared().assets().size();
  ASSERT_TRUE(ui().tap("@save")) << ui().lastError();
  // Saving with no fetched picture shows the failure text and adds nothing to the photo library.
  EXPECT_EQ(overlayText(), "保存失败");
  EXPECT_EQ(ui::PhotoLibrary::shared().assets().size(), before);
  loop().runFor(2.0);

  server().clearControls();
  ASSERT_TRUE(swipe(ui::SwipeLeft));
  // With fetching allowed again, the next photo's picture arrives into `image`, and only then does
  // saving add one asset.
  ASSERT_TRUE(waitFor([&] { return viewer->image != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return overlayText().empty(); }));
  ASSERT_TRUE(ui().tap("@save")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return overlayText() == "保存成功"; }));
  EXPECT_EQ(ui::PhotoLibrary::shared().assets().size(), before + 1);
}

}  // namespace
}  // namespace communitytest
