#include "community/PhotoDetailViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/model/Login.h"
#include "core/model/Photo.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/store/SqliteManager.h"
#include "core/util/InFlight.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ActionAnswer.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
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

std::string signedInID() {
  auto login = DataManager::sharedManager().login.load();
  return login ? login->ID : std::string();
}

// The server's call `action` ("zan", "delete") on one photo of an album, made
// as the signed-in member.
std::string photoCall(const char* action, const std::string& relationID, int64_t photoID) {
  namespace strings = base::strings;
  return base::AppContext::current().settings().baseUrl() + "/device/photo!" + action +
         ".do?relation_id=" + strings::encodeQueryValue(relationID) +
         "&user_id=" + strings::encodeQueryValue(signedInID()) + "&photo_id=" + std::to_string(photoID);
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
  photoTitleBg = std::make_shared<ui::View>(ui::Rect{0, kTopBars, screen.width, 30});
  photoTitleBg->setBackgroundColor(ui::Color::white(0, 0.4));
  photoTitleBg->userInteractionEnabled = false;
  root->addSubview(photoTitleBg);
  barView = std::make_shared<ui::View>(ui::Rect{0, screen.height - kBarHeight, screen.width, kBarHeight});
  barView->setBackgroundColor(ui::Color::white(0, 0.6));
  zan = std::make_shared<ui::Button>(ui::Rect{screen.width - 110, 7, 50, 30});
  zan->name = "zan";
  zan->accessibilityLabel = "点赞";
  deleteButton = std::make_shared<ui::Button>(ui::Rect{screen.width - 55, 7, 50, 30});
  deleteButton->name = "deleteButton";
  deleteButton->setTitle("删除");
  std::weak_ptr<ui::ViewController> weak = sharedController();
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
  view()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<PhotoDetailViewController>(weak)) self->toggleBars();
  }));

  const ui::Rect bounds = view()->bounds();
  scrollView->setFrame({0, kTopBars, bounds.width(), bounds.height() - kTopBars});
  scrollView->delegate = this;
  realname = std::make_shared<ui::Label>(ui::Rect{10, 8, 200, 30});
  realname->name = "realname";
  realname->textColor = ui::Color::whiteColor();
  realname->font = ui::Font::system(15);
  realname->numberOfLines = 0;
  barView->addSubview(realname);
  changeRealname();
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
  return p.userID == base::intValue(nlohmann::json(signedInID()));
}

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
  const auto* at = listArray ? base::safeAt(*listArray, static_cast<size_t>(std::max(0, pageNo))) : nullptr;
  if (!at || !*at) return;
  shown = *at;
  realname->setText(base::strings::formatAt("上传者：%@", {shown->realname}));
  showPraise(*shown);
  deleteButton->setHidden(!isOwn(*shown));
}

void PhotoDetailViewController::showPraise(const Photo& p) {
  const bool praised = p.zan == 1;
  zan->setImage(ui::Image::named(praised ? "button_bg_yizan" : "button_bg_dianzan"));
  zan->setEnabled(!praised);
}

void PhotoDetailViewController::loadScrollView() {
  const ui::Rect frame = scrollView->frame();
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
  if (imageToken_) cache.cancel(imageToken_);
  imageToken_ = 0;
  image.reset();
  auto placeholder = ui::Image::named("photo");
  singalImageView->setImageWith(placeholder);
  auto address = UtilManager::webPictureAddress((*at)->url);
  if (!address) return;
  auto& overlay = ShowManager::sharedManager();
  const ShowManager::Ticket progress = overlay.showProgressWithInfo(kLoadingText);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  imageToken_ = cache.load(
      *address,
      [weak, progress, placeholder](const net::ImageCache::Result& result) {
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
        if (expected > 0)
          ShowManager::sharedManager().setProgress(progress, std::min(0.99, static_cast<double>(received) / expected));
      });
}

void PhotoDetailViewController::scrollViewDidEndDecelerating(ui::ScrollView& pages) {
  followShownPhoto();
  const double width = pages.frame().width();
  const auto page = static_cast<int64_t>(std::floor(pages.contentOffset().x)) /
                    std::max<int64_t>(1, static_cast<int64_t>(std::floor(width - 1)));
  const int32_t count = listArray ? static_cast<int32_t>(listArray->size()) : 0;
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
  if (!singalImageView || !(singalImageView->isZooming() || singalImageView->isZoom)) loadScrollView();
}

void PhotoDetailViewController::request(const std::string& call, const std::string& refusal,
                                        std::function<void(const std::string& body, int status)> answered,
                                        std::function<void()> failed) {
  auto held = InFlight::shared().start(call, refusal);
  if (!held) return;
  auto over = [held] { held->release(); };
  GetModel get(call);
  HttpManager::sharedManager().doGetJson(
      get,
      [over, answered = std::move(answered)](const std::string& body, int status) {
        over();
        answered(body, status);
      },
      [over, failed = std::move(failed)](const net::HttpError*) {
        over();
        failed();
      });
}

void PhotoDetailViewController::doZan() {
  if (!shown) return;
  std::shared_ptr<Photo> target = shown;
  const std::string call = photoCall("zan", relationID, target->ID);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  request(
      call, "not sent: a praise of this photo is still waiting for its answer",
      [weak, target](const std::string& body, int status) {
        const int64_t count = courses::answerInteger(body, status).value_or(0);
        if (count == 0) {
          ShowManager::sharedManager().showInfo(kNotPraised);
          return;
        }
        ShowManager::sharedManager().showInfo(kPraised);
        target->zanCount = base::clampToInt32(count);
        target->zan = 1;
        SqliteManager::sharedManager().executeUpdateWithSql(
            {"update photo set zan_count = ?, zan = 1 where id = ?", {target->zanCount, target->ID}});
        auto self = ui::lockAs<PhotoDetailViewController>(weak);
        if (self && self->shown == target) self->showPraise(*target);
      },
      [] { ShowManager::sharedManager().showInfo(kNotPraised); });
}

void PhotoDetailViewController::deletePhoto() {
  if (!shown || !isOwn(*shown)) return;
  ui::AlertView::make(std::string("提示"), std::string("是否删除照片"), this, std::string("取消"), {"确认删除"})->show();
}

void PhotoDetailViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int64_t buttonIndex) {
  if (buttonIndex != 1 || !shown) return;
  std::shared_ptr<Photo> target = shown;
  const std::string call = photoCall("delete", relationID, target->ID);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  request(
      call, "not sent: the deletion of this photo is still waiting for its answer",
      [weak, target](const std::string& body, int status) {
        if (!courses::isAcceptedOne(body, status)) {
          ShowManager::sharedManager().showInfo(kNotDeleted);
          return;
        }
        ShowManager::sharedManager().showInfo(kDeleted);
        SqliteManager::sharedManager().executeUpdateWithSql({"delete from photo where id = ?", {target->ID}});
        auto self = ui::lockAs<PhotoDetailViewController>(weak);
        if (!self) return;
        if (auto* d = self->delegate.get()) d->deletePhoto(target->ID);
        self->goBack();
      },
      [] { ShowManager::sharedManager().showInfo(kNotDeleted); });
}

void PhotoDetailViewController::toggleBars() {
  isShow = !isShow;
  const double alpha = isShow ? 0 : 1;
  auto title = photoTitleBg, bar = barView;
  ui::View::animate(0.3, [title, bar, alpha] {
    title->setAlpha(alpha);
    bar->setAlpha(alpha);
  });
}

void PhotoDetailViewController::downloadPhoto() {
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
