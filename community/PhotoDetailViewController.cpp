/*
 * Shows one photo of an album at a time in a three-page paging scroll view whose middle page holds
 * the image. A swipe to either side moves pageNo through listArray and recentres the pages. The
 * bottom bar shows the uploader, a praise button and, for the member's own photo, a delete button;
 * the save button writes the loaded picture to the photo library. Praise and delete go through
 * request(), which records each call as unsettled before sending it. When the answer is lost after
 * the server may have acted, request() reads the album back to learn the outcome. An outcome
 * updates the photo table and is posted as a notification, which every viewer of the same
 * relation, this one included, applies.
 */
#include "community/PhotoDetailViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "community/PhotoListViewController.h"
#include "core/net/ReadBack.h"
#include "core/model/Login.h"
#include "core/model/Photo.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/MemberAction.h"
#include "core/store/SqliteManager.h"
#include "core/util/InFlight.h"
#include "core/util/MemberRecords.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ActionAnswer.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

constexpr const char* kPraised = "点赞成功！";
constexpr const char* kNotPraised = "点赞失败！";
constexpr const char* kDeleted = "删除成功！";
constexpr const char* kNotDeleted = "删除失败！";
constexpr const char* kSaved = "保存成功";
constexpr const char* kNotSaved = "保存失败";

// The server's call `action` ("zan", "delete") on one photo of an album, made
// as the signed-in member.
std::string photoCall(const char* action, const std::string& relationID, int64_t photoID) {
  namespace strings = base::strings;
  // For example, "/device/photo!zan.do?relation_id=…&user_id=…&photo_id=42": the relation and user
  // ids are query-encoded, and the photo id is written in decimal.
  return base::AppContext::current().settings().baseUrl() + "/device/photo!" + action +
         ".do?relation_id=" + strings::encodeQueryValue(relationID) +
         "&user_id=" + strings::encodeQueryValue(device::userID()) + "&photo_id=" + std::to_string(photoID);
}

}  // namespace

void PhotoDetailViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  scrollView = std::make_shared<ui::ScrollView>();
  scrollView->name = "photoPages";
  scrollView->pagingEnabled = true;
  scrollView->showsHorizontalScrollIndicator = false;
  root->addSubview(scrollView);
  // The title strip lies just below the bars, 30 points high, in semi-transparent black. It takes
  // no touches, so taps reach the view's tap recognizer.
  photoTitleBg = std::make_shared<ui::View>(ui::Rect{0, kTopBars, screen.width, 30});
  photoTitleBg->setBackgroundColor(ui::Color::white(0, 0.4));
  photoTitleBg->userInteractionEnabled = false;
  root->addSubview(photoTitleBg);
  // This frame only holds until the first layout; viewDidLayoutSubviews places the bar again from
  // the real bounds.
  barView = std::make_shared<ui::View>(ui::Rect{0, screen.height - kBarHeight, screen.width, kBarHeight});
  barView->setBackgroundColor(ui::Color::white(0, 0.6));
  zan = std::make_shared<ui::Button>(ui::Rect{screen.width - 110, 7, 50, 30});
  zan->name = "zan";
  zan->accessibilityLabel = "点赞";
  deleteButton = std::make_shared<ui::Button>(ui::Rect{screen.width - 55, 7, 50, 30});
  deleteButton->name = "deleteButton";
  deleteButton->setTitle("删除");
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The buttons capture the page weakly, so they never keep it alive, and a tap after it is gone
  // does nothing.
  zan->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<PhotoDetailViewController>(weak)) self->doZan();
  });
  deleteButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<PhotoDetailViewController>(weak)) self->deletePhoto();
  });
  barView->addSubview(zan);
  barView->addSubview(deleteButton);
  root->addSubview(barView);
  setView(root);
}

void PhotoDetailViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Paging starts at the index the opener gave.
  pageNo = listIndex;
  setTitle(ui::Bundle::main().localizedString("Details"));
  view()->setBackgroundColor(ui::Color::blackColor());
  setGoBackButton(*this, &PhotoDetailViewController::goBack);
  auto save = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
  save->name = "save";
  save->accessibilityLabel = "保存";
  save->setBackgroundImage(ui::Image::named("btn_b_download"));
  std::weak_ptr<ui::ViewController> weak = sharedController();
  save->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<PhotoDetailViewController>(weak)) self->downloadPhoto();
  });
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(save));
  // A tap anywhere on the view shows or hides the title strip and the bar.
  view()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<PhotoDetailViewController>(weak)) self->toggleBars();
  }));
  // An action on a photo of the album taken by the server, from this viewer
  // or another (one left while its answer was out).
  auto& center = base::NotificationCenter::defaultCenter();
  praisedToken_ = center.observe(PhotoListViewController::kPhotoPraised, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<PhotoDetailViewController>(weak)) self->photoPraised(n);
  });
  deletedToken_ = center.observe(PhotoListViewController::kPhotoDeleted, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<PhotoDetailViewController>(weak)) self->photoDeleted(n);
  });

  const ui::Rect bounds = view()->bounds();
  scrollView->setFrame({0, kTopBars, bounds.width(), bounds.height() - kTopBars});
  scrollView->delegate = this;
  realname = std::make_shared<ui::Label>(ui::Rect{10, 8, 200, 30});
  realname->name = "realname";
  realname->textColor = ui::Color::whiteColor();
  realname->font = ui::Font::system(15);
  realname->numberOfLines = 0;
  barView->addSubview(realname);
  // changeRealname fills the bar from pageNo and starts the look-ups of unsettled actions for the
  // photo shown.
  changeRealname();
  // This covers the case where pageNo names no entry and changeRealname leaves the button alone;
  // the button then follows `photo`.
  deleteButton->setHidden(!photo || !isOwn(*photo));
  loadScrollView();
}

void PhotoDetailViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  // The bar lies along the bottom edge, whatever the view's size.
  const ui::Rect bounds = view()->bounds();
  barView->setFrame({0, bounds.height() - kBarHeight, bounds.width(), kBarHeight});
}

bool PhotoDetailViewController::isOwn(const Photo& p) const {
  // The signed-in id is converted with base::intValue so it can be compared with the photo's
  // numeric userID.
  return p.userID == base::intValue(nlohmann::json(device::userID()));
}

// After the list changes, for instance on a deletion, the shown photo is found again by ID so that
// pageNo keeps pointing at it. If it is gone, pageNo is clamped into the list: pageNo 5 in a list
// of 3 becomes 2. The empty-list return matters because clamp would get an upper bound of -1.
void PhotoDetailViewController::followShownPhoto() {
  if (!listArray || listArray->empty()) return;
  if (shown) {
    auto it = std::find_if(listArray->begin(), listArray->end(), [&](const auto& p) { return p->ID == shown->ID; });
    if (it != listArray->end()) {
      pageNo = static_cast<int32_t>(it - listArray->begin());
      return;
    }
  }
  pageNo = std::clamp(pageNo, 0, static_cast<int32_t>(listArray->size()) - 1);
}

void PhotoDetailViewController::changeRealname() {
  // A negative pageNo reads entry 0. A null entry, or one past the end, leaves the bar and the
  // look-ups as they were.
  const auto* at = listArray ? base::safeAt(*listArray, static_cast<size_t>(std::max(0, pageNo))) : nullptr;
  if (!at || !*at) return;
  shown = *at;
  realname->setText(base::strings::formatAt("上传者：%@", {shown->realname}));
  showPraise(*shown);
  deleteButton->setHidden(!isOwn(*shown));
  lookUpUnsettled(*shown);
}

void PhotoDetailViewController::showPraise(const Photo& p) {
  // zan 1 means the member already praised the photo. The button is then disabled, so no second
  // praise can be sent from it.
  const bool praised = p.zan == 1;
  zan->setImage(ui::Image::named(praised ? "button_bg_yizan" : "button_bg_dianzan"));
  zan->setEnabled(!praised);
}

void PhotoDetailViewController::loadScrollView() {
  const ui::Rect frame = scrollView->frame();
  // The content is three pages wide, with the offset on the middle one; a width of 320 gives 960
  // of content at offset 320. The image view is made anew at x = width each time, so after every
  // swipe the photo sits on the middle page.
  scrollView->setContentSize({frame.width() * 3, 0});
  scrollView->setContentOffset({frame.width(), 0});
  if (singalImageView) singalImageView->removeFromSuperview();
  scrollView->scrollRectToVisible({frame.width(), 0, frame.width(), frame.height()}, false);
  singalImageView = std::make_shared<SingalImageScrollView>(ui::Rect{frame.width(), 0, frame.width(), frame.height()});
  singalImageView->name = "photo";
  scrollView->addSubview(singalImageView);
  loadImageWith(pageNo);
}

void PhotoDetailViewController::loadImageWith(int32_t index) {
  const auto* at = listArray ? base::safeAt(*listArray, static_cast<size_t>(std::max(0, index))) : nullptr;
  if (!at || !*at) return;
  auto& cache = net::ImageCache::shared();
  // The previous download is cancelled, and `image` is cleared, so the save button cannot save the
  // picture of a photo swiped away.
  if (imageToken_) cache.cancel(imageToken_);
  imageToken_ = 0;
  image.reset();
  auto placeholder = ui::Image::named("photo");
  singalImageView->setImageWith(placeholder);
  auto address = UtilManager::webPictureAddress((*at)->url);
  // With no usable address, the placeholder stays and no progress is shown.
  if (!address) return;
  auto& overlay = ShowManager::sharedManager();
  const ShowManager::Ticket progress = overlay.showProgressWithInfo(kLoadingText);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  imageToken_ = cache.load(
      *address,
      [weak, progress, placeholder](const net::ImageCache::Result& result) {
        // The progress is finished before the page is checked, so the overlay completes even if
        // the viewer has already gone.
        ShowManager::sharedManager().setProgress(progress, 1.0);
        auto self = ui::lockAs<PhotoDetailViewController>(weak);
        if (!self) return;
        self->imageToken_ = 0;
        auto picture = result.ok() ? ui::Image::withData(result.data) : nullptr;
        // Only a picture that arrived can be saved; a failed one leaves the
        // placeholder on screen.
        self->image = picture;
        if (self->singalImageView) self->singalImageView->setImageWith(picture ? picture : placeholder);
      },
      [progress](int64_t received, int64_t expected) {
        // Progress is capped at 0.99 so that only the completion shows 1.0; 500 of 1000 bytes
        // shows 0.5. An unknown length (expected ≤ 0) leaves the bar where it is.
        if (expected > 0)
          ShowManager::sharedManager().setProgress(progress, std::min(0.99, static_cast<double>(received) / expected));
      });
}

void PhotoDetailViewController::scrollViewDidEndDecelerating(ui::ScrollView& pages) {
  followShownPhoto();
  const double width = pages.frame().width();
  // The page is the offset divided by width − 1, floored. With width 320: offset 0 gives 0, offset
  // 320 gives 1 (320/319), and offset 640 gives 2. The −1 tolerates an offset slightly short of a
  // full page, and max(1, …) guards a zero width.
  const auto page = static_cast<int64_t>(std::floor(pages.contentOffset().x)) /
                    std::max<int64_t>(1, static_cast<int64_t>(std::floor(width - 1)));
  const int32_t count = listArray ? static_cast<int32_t>(listArray->size()) : 0;
  // Page 0 is a swipe back and page 2 a swipe forward; each stops at the list's end with a
  // message. Page 1 keeps pageNo.
  if (page == 0) {
    if (pageNo < 1)
      ShowManager::sharedManager().showInfo(kFirstText);
    else
      --pageNo;
    if (singalImageView) singalImageView->setIsZoom(false);
  } else if (page == 2) {
    if (pageNo + 1 >= count)
      ShowManager::sharedManager().showInfo(kLastText);
    else
      ++pageNo;
    if (singalImageView) singalImageView->setIsZoom(false);
  }
  changeRealname();
  // After a page change the zoom flag was cleared above, so the pages are rebuilt. A scroll that
  // ends on the middle page while the photo is zoomed keeps the current view.
  if (!singalImageView || !(singalImageView->isZooming() || singalImageView->isZoom)) loadScrollView();
}

namespace {

// The server counted the member's praise of the photo (said when `say`:
// the member's tap, not a look made as the photo shows).
void praised(const std::string& relation, int64_t photoID, int64_t count, bool say = true) {
  if (say) ShowManager::sharedManager().showInfo(kPraised);
  // The count is clamped to int32 for the column and for the notification, whose "count"
  // photoPraised reads as int32_t.
  const int32_t zanCount = base::clampToInt32(count);
  SqliteManager::sharedManager().executeUpdateWithSql(
      {"update photo set zan_count = ?, zan = 1 where id = ?", {zanCount, photoID}});
  base::Notification n;
  n.name = PhotoListViewController::kPhotoPraised;
  // The value types here (string, int64_t, int32_t) are exactly the ones photoPraised and
  // photoDeleted any_cast to; any other type would throw there.
  n.userInfo = {{"relation", relation}, {"photo", photoID}, {"count", zanCount}};
  base::NotificationCenter::defaultCenter().post(n);
}

// The server deleted the member's photo (said as praised() says it).
void deleted(const std::string& relation, int64_t photoID, bool say = true) {
  if (say) ShowManager::sharedManager().showInfo(kDeleted);
  SqliteManager::sharedManager().executeUpdateWithSql({"delete from photo where id = ?", {photoID}});
  base::Notification n;
  n.name = PhotoListViewController::kPhotoDeleted;
  n.userInfo = {{"relation", relation}, {"photo", photoID}};
  base::NotificationCenter::defaultCenter().post(n);
}

// The photo as the album read back shows it; nullptr when it is not there.
std::shared_ptr<Photo> photoIn(const AlbumPage& page, int64_t photoID) {
  // The deleted ids are checked first, so a photo listed there counts as absent even if it also
  // appears in photos.
  if (std::find(page.deleted.begin(), page.deleted.end(), photoID) != page.deleted.end()) return nullptr;
  for (const auto& p : page.photos)
    if (p && p->ID == photoID) return p;
  return nullptr;
}

// Whether the album read back shows the member's praise of the photo.
bool praisedIn(const AlbumPage& page, int64_t photoID) {
  auto photo = photoIn(page, photoID);
  return photo && photo->zan == 1;
}

}  // namespace

namespace {

// The member's praises and deletions whose outcome neither an answer nor a
// look has told, by call. Recorded before one goes; the same call looks at
// the album first, and the viewer looks the photo up again as it shows it.
MemberRecords& unsettledActions() { return MemberRecords::of("photo"); }

// One look at the album from the photo on: whether it shows `doneIn` (the
// page kept in `page`).
readback::Look lookAtPhoto(const std::string& relation, int64_t photoID,
                           std::function<bool(const AlbumPage&)> doneIn, std::shared_ptr<AlbumPage> page) {
  // The look returns the album read into `page`, so the caller's done callback can use the very
  // read that decided the outcome.
  return [relation, photoID, doneIn, page](const readback::Told& told) {
    PhotoListViewController::readAlbum(relation, photoID - 1, [doneIn, page, told](const std::optional<AlbumPage>& read) {
      // No read at all gives NoAnswer, which leaves the outcome open.
      if (!read) return told(readback::Seen::NoAnswer);
      *page = *read;
      told(doneIn(*read) ? readback::Seen::There : readback::Seen::NotThere);
    });
  };
}

}  // namespace

void PhotoDetailViewController::request(Action action) {
  const signin::Action asked = signin::Action::current();
  // If the current sign-in may not send, nothing is recorded or sent.
  if (!asked.maySend("a photo action")) return;
  // If the same call is already in flight, there is no hold, and the refusal text goes to
  // InFlight.
  auto held = InFlight::shared().start(action.call, action.refusal);
  if (!held) return;
  auto a = std::make_shared<Action>(std::move(action));
  auto page = std::make_shared<AlbumPage>();
  // The look and `settled` share `page`, so the done callback gets the album the look saw.
  readback::Look look = lookAtPhoto(relationID, a->photoID, a->doneIn, page);
  // Only an answer, or a look that saw it, settles it.
  auto settled = [a, held, page, asked](bool seen) {
    held->release();
    if (!seen) {
      ShowManager::sharedManager().showInfo(a->unknown);
      return;
    }
    unsettledActions().forget(asked, a->call);
    a->done(*page);
  };
  auto send = [a, held, look, settled, asked] {
    // Recorded before it goes: a kill or a lost answer leaves it unsettled.
    unsettledActions().keep(asked, a->call, true);
    const MemberRecords::Out out = unsettledActions().sending(asked, a->call);
    HttpManager::sharedManager().doGetJson(
        GetModel(a->call),
        [a, held, asked, out](const std::string& body, int status) {
          // Any answer settles the call: the record is forgotten and `answered` reads the body.
          held->release();
          unsettledActions().forget(asked, a->call);
          a->answered(body, status);
        },
        [a, held, look, settled, asked, out](const net::HttpError* error) {
          // For errors where the server cannot have acted, the record is dropped and the failure
          // text is shown.
          if (!readback::mayHaveActed(error)) {
            held->release();
            unsettledActions().forget(asked, a->call);
            a->failed();
            return;
          }
          // The answer was lost after the server may have acted: the album
          // says what it did. The action stays out until then.
          HttpManager::logFailure("photo action (read back)", error);
          readback::confirm(look, settled);
        });
  };
  // With no record of this call, it is sent straight away.
  if (!unsettledActions().find(asked, a->call)) {
    send();
    return;
  }
  if (unsettledActions().isOut(asked, a->call)) {
    // Its request (of an earlier sign-in) is still out: no look can tell.
    base::log::line("a photo action: the same is still out: not sent again");
    settled(false);
    return;
  }
  // The same action's outcome is not known: the album tells first whether
  // it was done after all.
  look([send, settled](readback::Seen seen) {
    // If the album shows the action (There), it is settled as done. With no answer, it is settled
    // as unknown. Only NotThere sends the call again.
    if (seen != readback::Seen::NotThere) return settled(seen == readback::Seen::There);
    send();
  });
}

void PhotoDetailViewController::lookUpUnsettled(const Photo& photo) {
  // An action on this photo whose answer was dropped (its sign-in passed,
  // a kill) or lost: the album tells what the server holds, so the page
  // shows it and invites no second tap. Nothing is said.
  const signin::Action asked = signin::Action::current();
  const std::string relation = relationID;
  const int64_t photoID = photo.ID;
  struct Kind {
    const char* action;
    std::function<bool(const AlbumPage&)> doneIn;
    std::function<void(const AlbumPage&)> done;
  };
  // A praise counts as done when the album shows the member's praise; a deletion counts as done
  // when the photo is absent from the album.
  const Kind kinds[] = {
      {"zan", [photoID](const AlbumPage& page) { return praisedIn(page, photoID); },
       [relation, photoID](const AlbumPage& page) {
         // photoIn is not null here: done runs only after doneIn saw the praise on this same page.
         praised(relation, photoID, photoIn(page, photoID)->zanCount, false);
       }},
      {"delete", [photoID](const AlbumPage& page) { return !photoIn(page, photoID); },
       [relation, photoID](const AlbumPage&) { deleted(relation, photoID, false); }},
  };
  for (const Kind& kind : kinds) {
    const std::string call = photoCall(kind.action, relation, photoID);
    // (One still out, of this sign-in or an earlier one, is no look's to
    // settle: the server may not have come to it yet.)
    if (!unsettledActions().find(asked, call) || InFlight::shared().isOut(call) ||
        unsettledActions().isOut(asked, call))
      continue;
    auto page = std::make_shared<AlbumPage>();
    lookAtPhoto(relation, photoID, kind.doneIn, page)([asked, call, page, done = kind.done](readback::Seen seen) {
      // With no answer the record stays for the next look. NotThere forgets the record without
      // changing anything shown.
      if (seen == readback::Seen::NoAnswer) return;
      unsettledActions().forget(asked, call);
      if (seen == readback::Seen::There) done(*page);
    });
  }
}

void PhotoDetailViewController::doZan() {
  if (!shown) return;
  const int64_t photoID = shown->ID;
  const std::string relation = relationID;
  request({photoCall("zan", relationID, photoID), "not sent: a praise of this photo is still waiting for its answer",
           photoID,
           [relation, photoID](const std::string& body, int status) {
             // The answer's integer is the new praise count. A missing value or 0 counts as
             // failure; 7 stores zan_count 7 and marks the photo praised.
             const int64_t count = courses::answerInteger(body, status).value_or(0);
             if (count == 0)
               ShowManager::sharedManager().showInfo(kNotPraised);
             else
               praised(relation, photoID, count);
           },
           [photoID](const AlbumPage& page) { return praisedIn(page, photoID); },
           [relation, photoID](const AlbumPage& page) { praised(relation, photoID, photoIn(page, photoID)->zanCount); },
           readback::kUnknownPraiseText, [] { ShowManager::sharedManager().showInfo(kNotPraised); }});
}

void PhotoDetailViewController::deletePhoto() {
  // Only the member's own photo can be deleted. The alert's button 0 cancels, and button 1
  // ("确认删除") confirms.
  if (!shown || !isOwn(*shown)) return;
  ui::AlertView::make(std::string("提示"), std::string("是否删除照片"), this, std::string("取消"), {"确认删除"})->show();
}

void PhotoDetailViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int64_t buttonIndex) {
  // Only the confirm button, index 1, deletes, and only while a photo is shown.
  if (buttonIndex != 1 || !shown) return;
  const int64_t photoID = shown->ID;
  const std::string relation = relationID;
  request({photoCall("delete", relationID, photoID),
           "not sent: the deletion of this photo is still waiting for its answer", photoID,
           [relation, photoID](const std::string& body, int status) {
             if (courses::isAcceptedOne(body, status))
               deleted(relation, photoID);
             else
               ShowManager::sharedManager().showInfo(kNotDeleted);
           },
           [photoID](const AlbumPage& page) { return !photoIn(page, photoID); },
           [relation, photoID](const AlbumPage&) { deleted(relation, photoID); }, readback::kUnknownDeleteText,
           [] { ShowManager::sharedManager().showInfo(kNotDeleted); }});
}

void PhotoDetailViewController::photoPraised(const base::Notification& n) {
  // Notifications about other albums are ignored.
  const auto* relation = std::any_cast<std::string>(&n.userInfo.at("relation"));
  if (!relation || *relation != relationID) return;
  const auto id = std::any_cast<int64_t>(n.userInfo.at("photo"));
  const auto count = std::any_cast<int32_t>(n.userInfo.at("count"));
  // Every copy of the photo in the list is updated, not just the one shown.
  if (listArray)
    for (const auto& p : *listArray)
      if (p && p->ID == id) {
        p->zanCount = count;
        p->zan = 1;
      }
  if (shown && shown->ID == id) {
    shown->zanCount = count;
    shown->zan = 1;
    showPraise(*shown);
  }
}

void PhotoDetailViewController::photoDeleted(const base::Notification& n) {
  const auto* relation = std::any_cast<std::string>(&n.userInfo.at("relation"));
  if (!relation || *relation != relationID) return;
  const auto id = std::any_cast<int64_t>(n.userInfo.at("photo"));
  // Only the deletion of the shown photo affects this viewer; the delegate is told of it before
  // the viewer leaves.
  if (!shown || shown->ID != id) return;
  if (auto* d = delegate.get()) d->deletePhoto(id);
  // The photo shown is gone: the viewer leaves, when it is the screen on top.
  auto* nav = navigationController();
  // The viewer pops only when it is the top screen; if it sits behind another screen, it stays.
  if (nav && nav->topViewController() == this) nav->popViewController(true);
}

void PhotoDetailViewController::toggleBars() {
  isShow = !isShow;
  // The flag is flipped first, so isShow true fades both bars out to alpha 0, and false brings
  // them back.
  const double alpha = isShow ? 0 : 1;
  auto title = photoTitleBg, bar = barView;
  ui::View::animate(0.3, [title, bar, alpha] {
    title->setAlpha(alpha);
    bar->setAlpha(alpha);
  });
}

void PhotoDetailViewController::downloadPhoto() {
  // While the picture is still loading, or if it failed, there is nothing to save and "保存失败" is
  // shown.
  if (!image) {
    ShowManager::sharedManager().showInfo(kNotSaved);
    return;
  }
  ui::PhotoLibrary::shared().writeImage(image, [](std::optional<std::string> error) {
    ShowManager::sharedManager().showInfo(error ? kNotSaved : kSaved);
  });
}

void PhotoDetailViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}
