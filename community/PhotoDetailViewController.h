#pragma once
// The photo viewer of a class album, scene "PhotoDetailView": one photo at
// full size on black, swiped to the previous or next, zoomed, praised,
// saved to the photo library, and deleted by its uploader. The grid opens
// it with its own list (the same object), the tapped photo and its place.
//
// The viewer acts on the photo it shows, by that photo's id, whatever the
// grid did to the list meanwhile. Saving works only once the picture has
// arrived (else "保存失败"). Praise and delete answers count only with
// HTTP 200; the server keeps deletion to the uploader.
//
// A praise or a deletion goes out once (InFlight, by the call) until its
// answer is dealt with, whichever viewer asks. What the server took
// reaches every viewer and grid of the album (PhotoListViewController::
// kPhotoPraised, kPhotoDeleted): a viewer opened again while a praise was
// out shows the photo praised, its button disabled; one showing a deleted
// photo leaves. An answer lost after the server may have acted is read
// back from the album (community/ReadBack.h) before the member is told.
//
// THREADS: main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "community/AlbumPage.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"
#include "shell/views/SingalImageScrollView.h"

class Photo;

namespace ui {
class Image;
}

class PhotoDetailViewControllerDelegate : public ui::Delegate {
 public:
  virtual void deletePhoto(int64_t photoID) {}
};

class PhotoDetailViewController : public BaseViewController,
                                  public ui::ScrollViewDelegate,
                                  public ui::AlertViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "PhotoDetailView";
  static constexpr const char* kFirstText = "已经是首页";
  static constexpr const char* kLastText = "已经是尾页";
  static constexpr const char* kLoadingText = "加载中...";
  static constexpr double kTopBars = 64;
  static constexpr double kBarHeight = 44;

  // Set by the opener.
  std::shared_ptr<Photo> photo;
  std::shared_ptr<std::vector<std::shared_ptr<Photo>>> listArray;
  int32_t listIndex = 0;
  std::string relationID;
  ui::Weak<PhotoDetailViewControllerDelegate> delegate;

  int32_t pageNo = 0;
  bool isShow = false;  // the bars are hidden
  // The full-size picture last loaded (nothing until it arrives).
  std::shared_ptr<ui::Image> image;
  std::shared_ptr<SingalImageScrollView> singalImageView;
  // The photo on the middle page.
  std::shared_ptr<Photo> shown;

  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::View> barView;
  std::shared_ptr<ui::View> photoTitleBg;
  std::shared_ptr<ui::Button> zan;
  std::shared_ptr<ui::Button> deleteButton;
  std::shared_ptr<ui::Label> realname;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  void changeRealname();
  // The praise button as the photo's own mark says.
  void showPraise(const Photo& photo);
  void loadScrollView();
  void loadImageWith(int32_t index);
  void doZan();
  void deletePhoto();
  void downloadPhoto();
  void toggleBars();
  void goBack();

  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

 private:
  // pageNo of the shown photo in the list as it is now (by id).
  void followShownPhoto();
  bool isOwn(const Photo& photo) const;
  // Sends an action (a praise, a deletion) on the photo once: while its
  // answer is out the same call is not sent again, whatever taps or
  // confirms come, from this viewer or another (InFlight); the tap is told
  // `refusal`. An answer: `answered`. No answer, and the server may have
  // acted: the album is read back from the photo on, until it shows the
  // action done (`doneIn`: then `done` with that page), else the member is
  // told `unknown` and the same action looks at the album first the next
  // time. Else `failed`.
  struct Action {
    std::string call, refusal;
    int64_t photoID = 0;
    std::function<void(const std::string& body, int status)> answered;
    std::function<bool(const AlbumPage&)> doneIn;
    std::function<void(const AlbumPage&)> done;
    const char* unknown = "";
    std::function<void()> failed;
  };
  void request(Action action);
  // Looks up the member's actions on `photo` whose outcome is not known.
  void lookUpUnsettled(const Photo& photo);
  void photoPraised(const base::Notification& notification);
  void photoDeleted(const base::Notification& notification);
  uint64_t imageToken_ = 0;
  base::NotificationCenter::Token praisedToken_, deletedToken_;
};
