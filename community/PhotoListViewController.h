#pragma once
// The photo grid of a class album, scene "PhotoListView", embedded in the
// album shell (PhotoViewController): three columns of thumbnails with their
// praise counts, newest first. It keeps the album in the table "photo",
// refreshes it from the server (pull down, after an upload), pages back
// through older photos (pull up: the table first, then the server) and
// opens the viewer on a tap, sharing its list with it.
//
// Rules kept here:
// - Storing an answer is idempotent: a photo already stored is skipped, one
//   already in the grid is not shown twice.
// - A refresh that brings more than 39 new photos rebuilds the grid from
//   the newest stored page, so the photos below the cut stay reachable by
//   paging back.
// - Paging back asks the server from the lowest id shown. The "no more
//   photos" mark is kept per member and album ("HasPhoto_<user>_<album>")
//   and is set only by a successful answer without photos.
// - Praise counts are applied only from a fresh answer of the album.
// - "delete_photo" ids are taken only as integers (CommunityStore).
// - A praise or a deletion the server took reaches every grid of the album
//   (kPhotoPraised, kPhotoDeleted), also one opened after the action's
//   viewer was left: its photo shows praised, or goes.
//
// THREADS: main thread; the database work runs on its queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "community/AlbumPage.h"
#include "community/PhotoDetailViewController.h"
#include "core/net/JsonList.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/CollectionView.h"
#include "shell/BaseViewController.h"

class Photo;
class PhotoViewController;

class PhotoListViewController : public BaseViewController,
                                public ui::CollectionViewDataSource,
                                public ui::CollectionViewDelegate,
                                public PhotoDetailViewControllerDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "PhotoListView";
  static constexpr const char* kCacheName = "photo.json";
  static constexpr const char* kPraiseCacheName = "photo_zanCount.json";
  static constexpr const char* kAllLoadedText = "已加载全部照片！";
  static constexpr const char* kCellIdentifier = "PhotoCell";
  static constexpr int32_t kPageSize = 39;
  static constexpr double kCellSize = 106;

  // The grid's photos, newest first; the viewer gets the same list.
  std::shared_ptr<std::vector<std::shared_ptr<Photo>>> list;
  std::weak_ptr<PhotoViewController> parent;
  std::string relationID;
  std::shared_ptr<PhotoDetailViewController> photoDetailViewController;
  std::shared_ptr<ui::CollectionView> collectionView;

  void setRelationID(const std::string& uuid) { relationID = uuid; }
  void setParent(const std::shared_ptr<PhotoViewController>& shell) { parent = shell; }

  // The user default that says this member has seen every photo of the album.
  static std::string endMarkKey(const std::string& relationID);

  // Posted on the main thread once the server took a praise or a deletion
  // of a photo, for the member signed in: "relation" (std::string, the
  // album), "photo" (int64_t, its id) and, for a praise, "count" (int32_t,
  // the server's new count). Grids and viewers of the album show it.
  static constexpr const char* kPhotoPraised = "photoPraised";
  static constexpr const char* kPhotoDeleted = "photoDeleted";

  // The album's request: photos newer ("2") or older ("1") than `photoID`,
  // as the signed-in member sees them.
  static std::string albumAddress(const std::string& relationID, int64_t photoID, const std::string& type);
  static AlbumPage pageOf(const std::optional<JsonList>& result);
  // Reads the album back from the server: the photos newer than `after` as
  // the signed-in member sees them (praised or not), from a fresh answer
  // only; nullopt when none came. For an action whose answer was lost.
  static void readAlbum(const std::string& relationID, int64_t after,
                        std::function<void(const std::optional<AlbumPage>& page)> done);

  void loadView() override;
  void viewDidLoad() override;

  void reloadData();
  // One request for newer ("2") or older ("1") photos than `photoID` (0:
  // the newest stored).
  void loadJsonData(const std::string& type, int64_t photoID);
  void loadOldData();
  void loadMoreData();
  void updateZanCount();
  void deletePhoto(int64_t photoID) override;

  int64_t numberOfItemsInSection(ui::CollectionView& collectionView, int64_t section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 const ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

 private:
  void applyAnswer(const std::string& type, bool answered, const AlbumPage& page);
  bool isShown(int64_t photoID) const;
  void photoPraised(const base::Notification& notification);
  base::NotificationCenter::Token praisedToken_, deletedToken_;
};
