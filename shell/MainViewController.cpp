/*
 * Builds the launcher in code: a nine-item grid, a counts line under it, and a popover listing the
 * unread urgent notices. viewDidLoad makes sure the member's database is open, shows any database
 * notice once, registers for "checkVer" and prepares the titles and the popover. Each appearance
 * sets isShow and asks for the urgent notices and the counts; both answers return through weak
 * references. A grid tap is matched by its index to a screen; portal addresses come from
 * portalAddress and portalPage. A notice tapped in the popover reaches groupClick, which opens its
 * page and marks it read. The logout signs out and returns the root to "LoginView".
 */
#include "shell/MainViewController.h"

#include <nlohmann/json.hpp>

#include "community/NewsViewController.h"
#include "community/NoticeModel.h"
#include "core/model/ModelFields.h"
#include "core/model/UrgentNoticeEntity.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/UrgentNoticeDao.h"
#include "core/util/ShowManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/net/HttpResponse.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppDelegate.h"
#include "shell/VersionManager.h"

namespace {

// This identifier ties the cell registered in loadView to the cells dequeued for each item.
constexpr const char* kCellIdentifier = "MainCell";
// This is the height of the counts line along the bottom; the grid stops just above it.
constexpr double kCountsHeight = 40;

// The grid cell of the storyboard: the item's picture (tag 1) over its
// title (tag 2).
std::shared_ptr<ui::CollectionViewCell> makeMainCell() {
  // The cell is 100 by 100, matching the layout's itemSize.
  auto cell = std::make_shared<ui::CollectionViewCell>(ui::Rect{0, 0, 100, 100});
  auto image = std::make_shared<ui::ImageView>(ui::Rect{20, 6, 60, 60});
  image->tag = 1;
  cell->contentView().addSubview(image);
  auto title = std::make_shared<ui::Label>(ui::Rect{0, 72, 100, 22});
  title->tag = 2;
  title->font = ui::Font::system(15);
  title->textAlignment = ui::TextAlignment::Center;
  cell->contentView().addSubview(title);
  return cell;
}

}  // namespace

std::string MainViewController::portalAddress() {
  // Only a final path segment "/tm" goes: "/tm" in a host name
  // ("http://tm.example", "http://tm") or inside the path stays.
  const std::string address = base::AppContext::current().settings().baseUrl();
  std::string trimmed = address;
  while (base::strings::endsWith(trimmed, "/")) trimmed.pop_back();
  const size_t scheme = trimmed.find("://");
  // The first slash after "://" starts the path; with no scheme the search starts at 0.
  const size_t path = trimmed.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  // This requires that the "/tm" begins at or after the path's first slash, so a host name ending
  // in "/tm" can never match.
  if (path != std::string::npos && base::strings::endsWith(trimmed, "/tm") && trimmed.size() - 3 >= path)
    return trimmed.substr(0, trimmed.size() - 3);
  // The original address is returned as given, trailing slashes included.
  return address;
}

std::string MainViewController::portalPage(const std::string& settingKey, const std::string& path) {
  // A value made only of whitespace trims to empty and counts as unset.
  std::string configured = base::strings::trim(base::AppContext::current().settings().get(settingKey));
  return configured.empty() ? portalAddress() + path : configured;
}

void MainViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  setTitle("移动学习平台");

  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->itemSize = {100, 100};
  layout->minimumInteritemSpacing = 5;
  layout->minimumLineSpacing = 10;
  layout->sectionInset = {10, 5, 10, 5};
  // The grid starts at y 64 and ends kCountsHeight above the bottom: on a 568 screen it is 464
  // tall.
  _mainCollectionView = std::make_shared<ui::CollectionView>(
      ui::Rect{0, 64, screen.width, screen.height - 64 - kCountsHeight}, layout);
  _mainCollectionView->name = "_mainCollectionView";
  _mainCollectionView->registerCell(kCellIdentifier, makeMainCell);
  _mainCollectionView->dataSource = this;
  _mainCollectionView->delegate = this;
  root->addSubview(_mainCollectionView);

  peopleNumber = std::make_shared<ui::Label>(ui::Rect{0, screen.height - kCountsHeight, screen.width, kCountsHeight});
  peopleNumber->name = "peopleNumber";
  peopleNumber->font = ui::Font::system(14);
  peopleNumber->textAlignment = ui::TextAlignment::Center;
  root->addSubview(peopleNumber);

  // The logout control. It sits where a back button would and asks
  // nothing before signing out: its hint says so.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The item holds the controller weakly; its tap signs out through goBack.
  auto logout = ui::BarButtonItem::withTitle("注销", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
    if (auto self = ui::lockAs<MainViewController>(weak)) self->goBack();
  });
  logout->accessibilityHint = "signs out at once, back to the login screen";
  navigationItem().setLeftBarButtonItem(logout);
}

void MainViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
  // Every database access until the next sign-in relies on the member's
  // database: the sign-in (or restore) that led here opened it with its
  // tables; one opened otherwise is opened here.
  auto& db = SqliteManager::sharedManager();
  // Opens the database again when no queue is open or when the open one is at a path other than
  // the current member's.
  if (auto open = db.queue(); !open || open->path() != FileManager::sharedManager().databasePath())
    db.createDatabase();
  // A database that did not read, or took no write, was replaced as the
  // member came in (or, unwritable, kept in use): said once, here.
  if (const std::string notice = DataManager::sharedManager().takeDatabaseNotice(); !notice.empty())
    ui::AlertView::make(std::nullopt, notice, nullptr, std::string("确定"), {})->show();

  std::weak_ptr<ui::ViewController> weak = sharedController();
  base::NotificationCenter::defaultCenter().addObserver(
      std::shared_ptr<const void>(shared<MainViewController>()), "checkVer", [weak](const base::Notification&) {
        if (auto self = ui::lockAs<MainViewController>(weak)) self->checkVer();
      });

  // The nine titles are in the same order as the switch cases 0–8 in didSelectItemAtIndexPath and
  // the images menu01–menu09.
  _titleArray = {"移动学习", "最新动态", "各市专区", "交流分享", "通知公告", "政策文件", "学习排行", "帮助中心", "Wendoria"};

  const ui::Size screen = ui::Screen::main().size();
  // The notice list is three quarters of the screen wide and half of it tall.
  _urgentNoticePopListView =
      std::make_shared<UrgentNoticePopListView>(ui::Rect{0, 0, screen.width * 3 / 4, screen.height / 2});
  _urgentNoticePopListView->delegate = this;
  popover = std::make_shared<ui::PopoverView>();
}

void MainViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // isShow lets a notice answer that arrives after the launcher has left the screen skip its
  // popover.
  isShow = true;
  loadUrgentNotice();
  loadStudyCount();
}

void MainViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  isShow = false;
}

void MainViewController::loadUrgentNotice() {
  // The list is emptied first and stays empty if the request fails.
  _listArray.clear();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  std::make_shared<NoticeModel>()->doGetUrgentNoticeWith([weak](bool ok) {
    auto self = ui::lockAs<MainViewController>(weak);
    if (!self || !ok) return;
    // The list is read back from the DAO's unread notices, not taken from the answer.
    self->_listArray = UrgentNoticeDao::sharedInstance().selectUrgentNoticeNotIsRead();
    if (self->_listArray.empty() || !self->isShow) return;
    self->_urgentNoticePopListView->reloadData(self->_listArray);
    auto* nav = self->navigationController();
    if (!nav) return;
    const ui::Size screen = ui::Screen::main().size();
    const double popHeight = self->_urgentNoticePopListView->bounds().height();
    // The popover is centred horizontally. On a 568 screen with a 284-tall list the point's y is
    // (568 − 64)/2 − 142 = 110. It is shown in the navigation controller's view.
    self->popover->showAtPoint({screen.width / 2, (screen.height - 64) / 2 - popHeight / 2},
                               ui::PopoverArrowDirection::Up, self->_urgentNoticePopListView, nav->view().get());
  });
}

void MainViewController::loadStudyCount() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  std::make_shared<NoticeModel>()->doGetCourseAndPeopleCount([weak](const std::optional<nlohmann::json>& counts) {
    auto self = ui::lockAs<MainViewController>(weak);
    // An answer that is missing, not an object, or empty leaves the line unchanged.
    if (!self || !counts || !counts->is_object() || counts->empty()) return;
    // The two %@ markers take courseCount and onlineCount, in that order.
    self->peopleNumber->setText(base::strings::formatAt(
        kCountsFormat, {base::textOf(base::objectWithKey(*counts, "courseCount")),
                        base::textOf(base::objectWithKey(*counts, "onlineCount"))}));
  });
}

int64_t MainViewController::numberOfItemsInSection(ui::CollectionView&, int64_t) {
  return static_cast<int64_t>(_titleArray.size());
}

std::shared_ptr<ui::CollectionViewCell> MainViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                   const ui::IndexPath& indexPath) {
  auto cell = collectionView.dequeueReusableCell(kCellIdentifier, indexPath);
  // A failed dequeue is passed back as it is.
  if (!cell) return cell;
  if (auto* image = cell->viewWithTagAs<ui::ImageView>(1))
    image->setImage(ui::Image::named(base::strings::format("menu0%lld", static_cast<long long>(indexPath.item() + 1))));
  if (auto* title = cell->viewWithTagAs<ui::Label>(2)) {
    // An item past the end of the titles gets an empty title.
    const std::string* text = base::safeAt(_titleArray, static_cast<size_t>(indexPath.item()));
    title->setText(text ? *text : "");
  }
  return cell;
}

void MainViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
  const std::string* title = base::safeAt(_titleArray, static_cast<size_t>(indexPath.item()));
  // An index with no title does nothing.
  if (!title) return;
  const std::string portal = portalAddress();
  // Captures portal and title by reference, which is safe here because the lambda is only called
  // within this switch.
  auto categoryPage = [&](const char* category) {
    pushNews(base::strings::formatAt("%@/portal/info!mobileInfoList.action?info.category_id=%@", {portal, category}),
             *title);
  };
  switch (indexPath.item()) {
    case 0: {
      // The course part is shown modally with a cross-dissolve rather than pushed; without a
      // storyboard result or a navigation controller nothing happens.
      auto tabs = ui::Storyboard::named("Main")->instantiate("TabBarController");
      auto* nav = navigationController();
      if (!tabs || !nav) return;
      tabs->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
      nav->presentViewController(tabs, true);
      break;
    }
    case 1: categoryPage("teaching"); break;
    case 2: categoryPage("cityzone"); break;
    case 3: {
      // The discussion boards, common to every member.
      auto board = ui::Storyboard::named("Main");
      // If the storyboard cannot be found, topics is null and nothing is pushed.
      auto topics = board ? board->instantiate("TopicsView") : nullptr;
      if (topics && navigationController()) navigationController()->pushViewController(topics, true);
      break;
    }
    case 4: categoryPage("notice"); break;
    case 5: categoryPage("policy"); break;
    case 6: pushNews(portal + "/portal/index!mobileOrder.action", *title); break;
    // The help page comes from its setting, or from the portal address plus kHelpPath.
    case 7: pushNews(portalPage(base::Settings::kHelpUrl, kHelpPath), *title); break;
    case 8: openSibling(); break;
    default: break;
  }
}

bool MainViewController::pushNews(const std::string& address, const std::string& title) {
  auto board = ui::Storyboard::named("Main");
  // If the scene is not a NewsViewController, the cast yields null and the call returns false.
  auto news = std::dynamic_pointer_cast<NewsViewController>(board ? board->instantiate("NewsView") : nullptr);
  auto* nav = navigationController();
  if (!news || !nav) return false;
  news->setUrl(address);
  news->setTitle(title);
  nav->pushViewController(news, true);
  // The stack refuses a push while another screen's animation runs.
  return !nav->viewControllers().empty() && nav->viewControllers().back() == news;
}

void MainViewController::openSibling() {
  auto& application = ui::Application::shared();
  // The sibling's URL scheme comes from settings; only when it can be opened is it opened
  // directly.
  const std::string scheme = base::AppContext::current().settings().get(base::Settings::kSiblingScheme);
  if (application.canOpenURL(scheme)) {
    application.openURL(scheme);
    return;
  }
  // With this controller as delegate, "安装" is button 1, which alertViewClickedButtonAtIndex acts
  // on.
  ui::AlertView::make(std::nullopt, std::string(kInstallMessage), this, std::string("暂不安装"), {"安装"})->show();
}

void MainViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int64_t buttonIndex) {
  // Any button other than "安装" (index 1) does nothing.
  if (buttonIndex != 1) return;
  ui::Application::shared().openURL(portalPage(base::Settings::kSiblingStoreUrl, kSiblingStorePath));
}

void MainViewController::groupClick(int64_t row) {
  popover->dismiss();
  // The notice tapped, taken now: a later answer may replace the list.
  const auto* tapped = base::safeAt(_listArray, static_cast<size_t>(row));
  // A row out of range, or a null entry, is ignored.
  if (!tapped || !*tapped) return;
  std::shared_ptr<UrgentNoticeEntity> entry = *tapped;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // The entry is captured by value and the controller weakly, so a list replaced or a screen
  // closed within the 0.2 s does not change what opens.
  dispatch::after(0.2, [weak, entry] {
    auto self = ui::lockAs<MainViewController>(weak);
    if (!self) return;
    auto markRead = [&entry] {
      auto& notices = UrgentNoticeDao::sharedInstance();
      // A notice with a non-zero rowID is marked read by its row; otherwise it is marked read by
      // its info_id.
      if (entry->rowID != 0) notices.updateUrgentNoticeIsReadWithRowID(entry->rowID);
      else notices.updateUrgentNoticeIsReadWith(entry->info_id);
    };
    // A notice the answer gave no number id has no page to open: the
    // member is told so, and it is marked read so that it stops coming back.
    const std::string id = modelfields::numberIDText(entry->info_id.toJson());
    if (id.empty()) {
      base::log::line("urgent notice \"" + entry->title + "\" has no id: no page to open");
      ShowManager::sharedManager().showInfo(kCannotOpenText);
      markRead();
      return;
    }
    // Read only once its page is really open: a refused push leaves it
    // unread, to be offered again.
    if (self->pushNews(base::strings::formatAt("%@/portal/info!mobileDetail.action?info.id=%@", {portalAddress(), id}),
                       "公告"))
      markRead();
  });
}

void MainViewController::checkVer() {
  VersionManager::sharedManager().doVersionCheck(
      [](bool newer) {
        if (!newer) return;
        if (auto* app = AppDelegate::shared()) app->showAlertView(false);
      },
      [](const net::HttpError* error) { HttpManager::logFailure("version check", error); });
}

void MainViewController::goBack() {
  // The sign-out, and the removal of "NotLogin" flushed to disk, both happen before the root
  // returns to the login screen.
  DataManager::sharedManager().signOut();
  auto& defaults = base::UserDefaults::standard();
  defaults.remove("NotLogin");
  defaults.synchronize();
  if (auto* app = AppDelegate::shared()) app->replaceRoot("LoginView");
}
