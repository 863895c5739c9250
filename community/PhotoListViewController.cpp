/*
 * Shows a class album's photos as a grid, newest first: stored photos are read from the local
 * database first, then the server is asked for newer ones (type "2") and, once paging back runs
 * past the stored ones, for older ones (type "1"). Each answer removes the ids it lists as deleted
 * from the grid and the database, stores its photos, and merges them into `list`. `list` is the
 * same vector object handed to the detail viewer, so both see every change. Praise and deletion
 * notifications for this album update `list` in place, and praise counts are refreshed on each
 * server load, but only from a fresh answer.
 */
#include "community/PhotoListViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "community/CommunityStore.h"
#include "community/PhotoViewController.h"
#include "core/model/Login.h"
#include "core/model/Photo.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/ReadBack.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

using json = nlohmann::json;

// Deletes the file or folder `name` under the download root's "json" folder; if the root is empty,
// nothing is removed.
void removeCache(const std::string& name) {
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  if (!root.empty()) base::files::removeAll(base::files::join(base::files::join(root, "json"), name));
}

// Sorts by descending ID, so a larger id is treated as newer; the grid keeps that order.
bool newestFirst(const std::shared_ptr<Photo>& a, const std::shared_ptr<Photo>& b) { return a->ID > b->ID; }

// The grid cell of the layout: the thumbnail (tag 1) and the praise count
// (tag 2).
std::shared_ptr<ui::CollectionViewCell> makePhotoCell() {
  const double side = PhotoListViewController::kCellSize;
  auto cell = std::make_shared<ui::CollectionViewCell>(ui::Rect{0, 0, side, side});
  auto thumbnail = std::make_shared<ui::ImageView>(ui::Rect{0, 0, side, side});
  thumbnail->tag = 1;
  thumbnail->contentMode = ui::ContentMode::ScaleAspectFill;
  thumbnail->clipsToBounds = true;
  cell->contentView().addSubview(thumbnail);
  // The count label sits 4 points in from the right edge and 2 from the bottom, over the
  // thumbnail.
  auto count = std::make_shared<ui::Label>(ui::Rect{side - 40, side - 20, 36, 18});
  count->tag = 2;
  count->name = "zanCount";
  count->font = ui::Font::system(12);
  count->textColor = ui::Color::whiteColor();
  count->textAlignment = ui::TextAlignment::Right;
  cell->contentView().addSubview(count);
  return cell;
}

}  // namespace

// The key is per user and per album, so the end-of-album mark of one album or user never stops
// paging in another.
std::string PhotoListViewController::endMarkKey(const std::string& relationID) {
  return base::strings::formatAt("HasPhoto_%@_%@", {device::userID(), relationID});
}

void PhotoListViewController::loadView() {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->itemSize = {kCellSize, kCellSize};
  layout->minimumLineSpacing = 1;
  layout->minimumInteritemSpacing = 1;
  const ui::Size screen = ui::Screen::main().size();
  collectionView = std::make_shared<ui::CollectionView>(ui::Rect{{0, 0}, screen}, layout);
  collectionView->name = "photoGrid";
  collectionView->setBackgroundColor(ui::Color::whiteColor());
  collectionView->registerCell(kCellIdentifier, makePhotoCell);
  collectionView->dataSource = this;
  collectionView->delegate = this;
  setView(collectionView);
}

// `list` must exist before the observers and the database read, because both write into it.
void PhotoListViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  list = std::make_shared<std::vector<std::shared_ptr<Photo>>>();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto& center = base::NotificationCenter::defaultCenter();
  // A weak capture lets the grid be freed while its observers stay registered; a notification
  // arriving after that does nothing.
  praisedToken_ = center.observe(kPhotoPraised, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<PhotoListViewController>(weak)) self->photoPraised(n);
  });
  deletedToken_ = center.observe(kPhotoDeleted, [weak](const base::Notification& n) {
    auto self = ui::lockAs<PhotoListViewController>(weak);
    // The pointer form of any_cast yields null for a wrong type, so a notification without a
    // string relation is ignored.
    const auto* relation = self ? std::any_cast<std::string>(&n.userInfo.at("relation")) : nullptr;
    if (relation && *relation == self->relationID) self->deletePhoto(std::any_cast<int64_t>(n.userInfo.at("photo")));
  });
  // Vertical bounce keeps pull-to-refresh usable when the photos do not fill the screen.
  collectionView->alwaysBounceVertical = true;
  loadMoreData();
  // A newest stored id of 0 means nothing is stored for this album, so the database read is
  // skipped.
  if (CommunityStore::newestID(CommunityStore::Table::Photo, relationID) != 0)
    DataManager::sharedManager().loadPhotoList(*list, 0, 0, relationID);
  // With id 0, loadJsonData starts from the newest stored id and asks only for newer photos.
  loadJsonData("2", 0);
}

void PhotoListViewController::loadMoreData() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  collectionView->setRefreshHeader(ui::RefreshControl::header([weak] {
    auto self = ui::lockAs<PhotoListViewController>(weak);
    if (!self) return;
    // The header asks the server only when the network is up; otherwise it just shows the
    // network-failure text.
    if (UtilManager::sharedManager().isEnableNetWork())
      self->loadJsonData("2", 0);
    else
      ShowManager::sharedManager().showInfo(DataManager::kNetworkFailedText);
    // The spinner stops right after the request is sent, not when its answer arrives.
    self->collectionView->refreshHeader()->endRefreshing();
  }));
  collectionView->setRefreshFooter(ui::RefreshControl::footer([weak] {
    auto self = ui::lockAs<PhotoListViewController>(weak);
    if (!self) return;
    self->loadOldData();
    self->collectionView->refreshFooter()->endRefreshing();
  }));
}

void PhotoListViewController::reloadData() {
  if (collectionView) collectionView->reloadData();
}

// Every query value except the photo id is URL-encoded; count is fixed at 9999.
std::string PhotoListViewController::albumAddress(const std::string& relationID, int64_t photoID,
                                                  const std::string& type) {
  namespace strings = base::strings;
  return base::AppContext::current().settings().baseUrl() + "/device/photo.do?relation_id=" +
         strings::encodeQueryValue(relationID) + "&id=" + std::to_string(photoID) +
         "&count=9999&type=" + strings::encodeQueryValue(type) + "&user_id=" + strings::encodeQueryValue(device::userID());
}

// A missing result, or a first element that is not a dictionary, gives an empty page: no photos
// and no deletions.
AlbumPage PhotoListViewController::pageOf(const std::optional<JsonList>& result) {
  AlbumPage page;
  if (!result) return page;
  if (const auto* answer = jsonlist::at<JsonDictionary>(*result, 0)) {
    if (auto it = answer->find("1"); it != answer->end())
      if (const auto* items = std::any_cast<JsonList>(&it->second))
        page.photos = jsonlist::all<std::shared_ptr<Photo>>(*items);
    // Key "2" carries the ids the server reports deleted, converted by
    // CommunityStore::idsToDelete.
    if (auto it = answer->find("2"); it != answer->end())
      if (const auto* ids = std::any_cast<json>(&it->second)) page.deleted = CommunityStore::idsToDelete(*ids);
  }
  return page;
}

void PhotoListViewController::readAlbum(const std::string& relationID, int64_t after,
                                        std::function<void(const std::optional<AlbumPage>& page)> done) {
  // A look: read for the action under way, nothing stored.
  readback::read(albumAddress(relationID, after, "2"), [done](const std::optional<std::string>& body) {
    json answer;
    // A missing body, unparseable JSON, or a status other than 1 all report nullopt, so the caller
    // cannot tell them apart.
    if (!body || !base::parseJsonObject(*body, answer) || base::intValue(base::objectWithKey(answer, "status")) != 1) {
      done(std::nullopt);
      return;
    }
    done(pageOf(DataManager::getDownloadArray(answer, jsontype::kPhotoPage)));
  });
}

void PhotoListViewController::loadJsonData(const std::string& type, int64_t photoID) {
  // Id 0 means "from the newest stored photo".
  if (photoID == 0) photoID = CommunityStore::newestID(CommunityStore::Table::Photo, relationID);
  updateZanCount();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      albumAddress(relationID, photoID, type), kCacheName, false, jsontype::kPhotoPage,
      [weak, type](const std::optional<JsonList>& result) {
        // The cached answer file is removed on every answer, even when the grid is already gone.
        removeCache(kCacheName);
        auto self = ui::lockAs<PhotoListViewController>(weak);
        if (!self) return;
        // A missing result still reaches applyAnswer, but as an empty page with answered false.
        self->applyAnswer(type, result.has_value(), pageOf(result));
      });
}

void PhotoListViewController::photoPraised(const base::Notification& n) {
  const auto* relation = std::any_cast<std::string>(&n.userInfo.at("relation"));
  if (!relation || *relation != relationID) return;
  const auto id = std::any_cast<int64_t>(n.userInfo.at("photo"));
  const auto count = std::any_cast<int32_t>(n.userInfo.at("count"));
  // Every matching entry is marked praised with the notified count; the grid is reloaded even when
  // none matched.
  for (const auto& p : *list)
    if (p && p->ID == id) {
      p->zanCount = count;
      p->zan = 1;
    }
  reloadData();
}

// Linear scan by id; merges use it to keep `list` free of duplicates.
bool PhotoListViewController::isShown(int64_t photoID) const {
  return std::any_of(list->begin(), list->end(), [photoID](const auto& p) { return p->ID == photoID; });
}

void PhotoListViewController::applyAnswer(const std::string& type, bool answered, const AlbumPage& page) {
  const std::vector<int64_t>& gone = page.deleted;
  const std::vector<std::shared_ptr<Photo>>& photos = page.photos;
  // Each deleted id removes at most one entry, the first with that id.
  for (int64_t id : gone) {
    auto it = std::find_if(list->begin(), list->end(), [id](const auto& p) { return p->ID == id; });
    if (it != list->end()) list->erase(it);
  }
  CommunityStore::deleteRows(CommunityStore::Table::Photo, gone);

  std::vector<SqlStatement> statements;
  for (const auto& p : photos) {
    if (!p) continue;
    // A photo stored before is skipped; the rest of the answer is stored.
    statements.emplace_back(
        "insert or ignore into photo (id, realname, title, zan_count, zan, url, file_name, create_time, user_id, "
        "relation_id) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        std::vector<SqlValue>{p->ID, p->realname, p->title, p->zanCount, p->zan, p->url, p->filename, p->createTime,
                              p->userID, relationID});
  }
  if (!statements.empty()) SqliteManager::sharedManager().beginTransactionWithSqlArray(statements);

  // Null photos are left out of the merge, as they were left out of storage.
  std::vector<std::shared_ptr<Photo>> sorted;
  for (const auto& p : photos)
    if (p) sorted.push_back(p);
  std::sort(sorted.begin(), sorted.end(), newestFirst);
  if (type == "2") {
    // A newer page larger than kPageSize is not merged: `list` is rebuilt from the database, which
    // now holds the new photos.
    if (sorted.size() > static_cast<size_t>(kPageSize)) {
      // Cut at 39: the grid starts again from the newest stored page, so the
      // photos below the cut are reached by paging back.
      list->clear();
      DataManager::sharedManager().loadPhotoList(*list, 0, 0, relationID);
    } else {
      // Unseen newer photos go to the top in sorted order: with `list` [10, 9] and sorted [13, 12,
      // 10], 13 goes in at 0 and 12 at 1, giving [13, 12, 10, 9].
      size_t at = 0;
      for (const auto& p : sorted)
        if (!isShown(p->ID)) list->insert(list->begin() + static_cast<std::ptrdiff_t>(at++), p);
    }
  } else if (type == "1") {
    // Older photos are appended, at most kPageSize of them, skipping any already shown.
    int32_t added = 0;
    for (const auto& p : sorted) {
      if (added == kPageSize) break;
      if (isShown(p->ID)) continue;
      list->push_back(p);
      ++added;
    }
    // Only a successful answer without photos says there are no more.
    if (answered && sorted.empty()) {
      // Only the key's presence is checked later, so any stored value marks the end.
      auto& defaults = base::UserDefaults::standard();
      defaults.setString(endMarkKey(relationID), "0");
      defaults.synchronize();
    }
  }
  reloadData();
}

// Pages back in three steps: the database first, then the end mark, then the server.
void PhotoListViewController::loadOldData() {
  if (list->empty()) return;
  const int64_t oldest = std::min_element(list->begin(), list->end(), [](const auto& a, const auto& b) {
                           return a->ID < b->ID;
                         })->get()->ID;
  std::vector<std::shared_ptr<Photo>> older;
  // `read` counts the rows the database returned, including ones already shown, so a full page
  // means the server need not be asked.
  const int32_t read = DataManager::sharedManager().loadPhotoList(older, 0, oldest, relationID);
  for (const auto& p : older)
    if (!isShown(p->ID)) list->push_back(p);
  reloadData();
  if (read >= kPageSize) return;
  if (base::UserDefaults::standard().has(endMarkKey(relationID))) {
    ShowManager::sharedManager().showInfo(kAllLoadedText);
    return;
  }
  // The lowest id is taken again because the database rows appended above may have lowered it.
  const int64_t lowestShown = std::min_element(list->begin(), list->end(), [](const auto& a, const auto& b) {
                                return a->ID < b->ID;
                              })->get()->ID;
  loadJsonData("1", lowestShown);
}

// Sends the current praise counts of every photo in the album, writing them to the database and to
// `list`.
void PhotoListViewController::updateZanCount() {
  const std::string url = base::AppContext::current().settings().baseUrl() + "/device/photo!zancount.do?relation_id=" +
                          base::strings::encodeQueryValue(relationID);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto& hub = DataManager::sharedManager();
  // Counts only from the answer to this request: an older stored answer
  // (of another album) never overwrites them.
  hub.parseJsonData(url, kPraiseCacheName, false, jsontype::kPhotoPraise,
                    [weak](const std::optional<JsonList>& counts, DataManager::AnswerOrigin origin) {
    auto self = ui::lockAs<PhotoListViewController>(weak);
    // Counts from a cached answer are ignored, because they may belong to another album.
    if (!self || !counts || origin != DataManager::AnswerOrigin::Fresh) return;
    const auto photos = jsonlist::all<std::shared_ptr<Photo>>(*counts);
    std::vector<SqlStatement> statements;
    for (const auto& p : photos)
      if (p) statements.emplace_back("update photo set zan_count = ? where id = ?", std::vector<SqlValue>{p->zanCount, p->ID});
    if (!statements.empty()) SqliteManager::sharedManager().beginTransactionWithSqlArray(statements);
    // Only the in-memory counts change here; the cells show them at the next reload.
    for (const auto& p : photos) {
      if (!p) continue;
      auto it = std::find_if(self->list->begin(), self->list->end(), [&](const auto& s) { return s->ID == p->ID; });
      if (it != self->list->end()) (*it)->zanCount = p->zanCount;
    }
  });
}

// Removes the first entry with this id, if any, and reloads; the deletion notification for this
// album lands here.
void PhotoListViewController::deletePhoto(int64_t photoID) {
  auto it = std::find_if(list->begin(), list->end(), [photoID](const auto& p) { return p->ID == photoID; });
  if (it != list->end()) list->erase(it);
  reloadData();
}

int64_t PhotoListViewController::numberOfItemsInSection(ui::CollectionView&, int64_t) {
  // `list` is null before viewDidLoad, and the grid then shows no items.
  return list ? static_cast<int64_t>(list->size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell> PhotoListViewController::cellForItemAtIndexPath(
    ui::CollectionView& grid, const ui::IndexPath& indexPath) {
  auto cell = grid.dequeueReusableCell(kCellIdentifier, indexPath);
  const auto* photo = list ? base::safeAt(*list, static_cast<size_t>(indexPath.item())) : nullptr;
  // An index past the end of `list`, or a null photo, returns the cell with whatever it showed
  // before.
  if (!cell || !photo || !*photo) return cell;
  if (auto* thumbnail = cell->viewWithTagAs<ui::ImageView>(1)) {
    UtilManager::showPicture(*thumbnail, (*photo)->surl, ui::Image::named("photo"));
    thumbnail->accessibilityLabel = (*photo)->realname;
  }
  if (auto* count = cell->viewWithTagAs<ui::Label>(2)) count->setText(std::to_string((*photo)->zanCount));
  return cell;
}

// Opens the detail viewer on the tapped photo, provided the parent controller is still alive and
// has a navigation controller.
void PhotoListViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
  const auto* photo = base::safeAt(*list, static_cast<size_t>(indexPath.item()));
  auto shell = parent.lock();
  if (!photo || !shell || !shell->navigationController()) return;
  auto detail = std::dynamic_pointer_cast<PhotoDetailViewController>(
      ui::Storyboard::named("Main")->instantiate(PhotoDetailViewController::kSceneIdentifier));
  if (!detail) return;
  // The grid keeps the pushed viewer in a field.
  photoDetailViewController = detail;
  detail->relationID = relationID;
  detail->photo = *photo;
  // The viewer gets the grid's own vector, not a copy, so deletions made by either side show in
  // both.
  detail->listArray = list;
  detail->listIndex = static_cast<int32_t>(indexPath.item());
  detail->delegate = this;
  shell->navigationController()->pushViewController(detail, true);
}
