/*
 * Builds the settings screen in code: a scroll view with the avatar and name on top and seven
 * action rows, a dimming mask, and a quality chooser loaded from a nib that slides up from below.
 * On load it runs a silent sign-in with the stored user name and remembered password, then fills
 * the profile from the login record that sign-in leaves. Row taps go to btnClick by tag, except
 * the password change, which follows the storyboard link when a storyboard exists. The avatar row
 * leads through an action sheet and the image picker to an upload. Clearing the cache removes the
 * image disk cache, course folders with no download rows, and other users' folders and records.
 */
#include "shell/SettingViewController.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/DeviceRequest.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "core/package/ParseManager.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/util/MemberRecords.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "shell/AppDelegate.h"
#include "shell/DemoView.h"
#include "shell/PasswordKeychain.h"
#include "shell/VersionManager.h"

namespace {

constexpr double kRowHeight = 44;

}  // namespace

std::string SettingViewController::avatarAddress(const std::string& avatar) {
  return UtilManager::pictureAddress(avatar);
}

void SettingViewController::showAvatar(const std::string& avatar) {
  // A blank value names no picture (it would otherwise name the base
  // address itself): the placeholder, and no request.
  if (UtilManager::isBlankString(avatar)) {
    // Shows the placeholder through the same helper, with an empty name, so no picture is fetched.
    UtilManager::showPicture(*headIcon, "", ui::Image::named("nullpic"));
    return;
  }
  UtilManager::showPicture(*headIcon, avatar, ui::Image::named("nullpic"));
}

void SettingViewController::loadView() {
  // The scene's layout: the profile on top, then one row per action.
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::white(0.95));
  setView(root);
  setTitle("设置");

  // The scroll view starts 64 points down and fills the rest of the screen.
  scrollView = std::make_shared<ui::ScrollView>(ui::Rect{0, 64, screen.width, screen.height - 64});
  scrollView->name = "scrollView";
  root->addSubview(scrollView);

  headIcon = std::make_shared<ui::ImageView>(ui::Rect{20, 20, 60, 60});
  headIcon->name = "headIcon";
  nickname = std::make_shared<ui::Label>(ui::Rect{100, 40, screen.width - 120, 20});
  nickname->name = "nickname";

  // Every row handler holds only this weak pointer, so the rows do not keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  struct RowSpec {
    int64_t tag;
    const char* title;
  };
  const std::vector<RowSpec> rows = {{kAvatarRow, "更换头像"},    {kChangePasswordRow, "修改密码"},
                                     {kVersionRow, "检查更新"},   {kAboutRow, "关于"},
                                     {kClearCacheRow, "清除缓存"}, {kResetPasswordRow, "重置密码"},
                                     {kQualityRow, "下载品质"}};
  // The rows start below the profile. Each is 44 points high with a 1-point gap, so they sit at y
  // 100, 145, 190 … and the seventh at 370.
  double y = 100;
  for (const RowSpec& spec : rows) {
    auto row = std::make_shared<ui::Button>(ui::Rect{0, y, screen.width, kRowHeight});
    row->tag = spec.tag;
    row->setTitle(spec.title);
    row->setTitleColor(ui::Color::blackColor());
    row->setBackgroundColor(ui::Color::whiteColor());
    row->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Left;
    row->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
      auto self = ui::lockAs<SettingViewController>(weak);
      if (!self) return;
      // The password change is a link of the storyboard; the other rows
      // share one action.
      if (sender.tag == kChangePasswordRow && self->storyboard())
        self->performSegue("SetPassword", &sender);
      else
        self->btnClick(sender.tag);
    });
    scrollView->addSubview(row);
    y += kRowHeight + 1;
  }
  scrollView->addSubview(headIcon);
  scrollView->addSubview(nickname);
}

void SettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setGoBackButton(*this, &SettingViewController::goBack);
  loadAllView();
  creatDownDefinView();
}

void SettingViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  // The fixed height of 560 goes past the last row's bottom edge (370 + 44 = 414), leaving room to
  // scroll on short screens.
  scrollView->setContentSize({0, 560});
}

void SettingViewController::loadAllView() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // A missing user name or password becomes an empty string and is still sent.
  const std::string name = base::UserDefaults::standard().getString("username").value_or("");
  const std::string secret = PasswordKeychain::password().value_or("");
  // The silent sign-in brings the server's current record; it shows no text
  // and its result is not used.
  DataManager::sharedManager().doLogin(name, secret, false, [weak](bool) {
    auto self = ui::lockAs<SettingViewController>(weak);
    if (!self) return;
    // Half the height of the 60 by 60 icon gives a radius of 30, a circle. The rounding is applied
    // whenever the answer arrives, whatever its result.
    self->headIcon->layer().cornerRadius = self->headIcon->bounds().height() / 2;
    self->headIcon->clipsToBounds = true;
    auto login = DataManager::sharedManager().login;
    // Without a login record, the avatar and name are left unset.
    if (!login) return;
    self->showAvatar(login->iconUrl.textValue());
    self->nickname->setText(login->realName.textValue());
  });
}

void SettingViewController::btnClick(int64_t tag) {
  switch (tag) {
    case kAvatarRow: {
      // Only button indices 0 (camera) and 1 (library) open a picker in
      // actionSheetClickedButtonAtIndex; any other index does nothing.
      auto sheet = ui::ActionSheet::make(std::nullopt, this, std::string("取消"), std::nullopt,
                                         {"拍照", "从手机相册选择"});
      sheet->showInView(view().get());
      break;
    }
    case kVersionRow:
      if (UtilManager::sharedManager().isEnableNetWork()) {
        // The ticket is stored so that doVersionCheck can close this spinner.
        checkingSpinner = ShowManager::sharedManager().showWithInfo(kCheckingText);
        auto self = shared<SettingViewController>();
        // The strong pointer keeps the screen alive until the delayed check starts.
        dispatch::after(0.1, [self] { self->doVersionCheck(); });
      } else {
        ShowManager::sharedManager().showInfo("网络连接失败! ");
      }
      break;
    case kAboutRow:
    case kResetPasswordRow: {
      auto board = ui::Storyboard::named("Main");
      // Both rows use the "Main" storyboard, with the identifier chosen by tag. A missing
      // storyboard, screen or navigation controller means nothing is shown.
      auto screen = board ? board->instantiate(tag == kAboutRow ? "VerView" : "ResetPasswordViewController") : nullptr;
      if (screen && navigationController()) navigationController()->pushViewController(screen, true);
      break;
    }
    case kClearCacheRow:
      deleteFolderPath();
      break;
    case kQualityRow:
      pushView();
      break;
    default:
      break;
  }
}

void SettingViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int64_t buttonIndex) {
  if (buttonIndex == 0) openPicker(ui::ImagePickerSourceType::Camera);
  if (buttonIndex == 1) openPicker(ui::ImagePickerSourceType::PhotoLibrary);
}

void SettingViewController::openPicker(ui::ImagePickerSourceType source) {
  // A device that cannot give pictures from its library, or lacks the chosen
  // source, gets no picker.
  if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary) ||
      !ui::ImagePickerController::isSourceTypeAvailable(source))
    return;
  // The picker is kept in a member while it is presented, and released on finish or cancel.
  imagePicker = std::make_shared<ui::ImagePickerController>();
  imagePicker->sourceType = source;
  imagePicker->allowsEditing = true;
  imagePicker->delegate = this;
  imagePicker->mediaTypes = {ui::kMediaTypeImage};
  presentViewController(imagePicker, true);
}

void SettingViewController::imagePickerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                             const ui::PickedMedia& info) {
  // Both the finish and cancel paths set the light status bar before dismissing.
  ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
  picker.dismissViewController(true);
  imagePicker = nullptr;
  // The edited image is used when editing produced one, the original otherwise; media other than
  // images is ignored.
  if (info.mediaType == ui::kMediaTypeImage) uploadAvatar(info.editedImage ? info.editedImage : info.originalImage);
}

void SettingViewController::imagePickerDidCancel(ui::ImagePickerController& picker) {
  ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
  picker.dismissViewController(true);
  imagePicker = nullptr;
}

void SettingViewController::uploadAvatar(const std::shared_ptr<ui::Image>& image) {
  auto upload = PostModel::initWithType(0);
  upload->setImageArray({image});
  upload->urlStr = base::AppContext::current().settings().baseUrl() + "/device/upload_avatar.do";
  // The signed-in user's id goes as a form parameter next to the image.
  upload->params["user_id"] = device::userID();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  HttpManager::sharedManager().doUploadImage(
      *upload,
      [weak](const std::string& body) {
        nlohmann::json answer;
        // A body that does not parse, or a status other than 1, counts as a failure; only the
        // message is shown.
        if (!ParseManager::sharedManager().parseJsonToDict(body, answer) ||
            base::intValue(base::objectWithKey(answer, "status")) != 1) {
          ShowManager::sharedManager().showInfo(kUploadFailedText);
          return;
        }
        ShowManager::sharedManager().showInfo(kUploadedText);
        // A null avatar becomes a blank name, which shows the placeholder without a request.
        nlohmann::json avatar = base::objectWithKey(answer, "avatar");
        // The screen may already be gone. The login record below is still updated and saved under
        // "user_" plus its id.
        if (auto self = ui::lockAs<SettingViewController>(weak))
          self->showAvatar(base::isNull(avatar) ? "" : base::textOf(avatar));
        auto login = DataManager::sharedManager().login;
        if (!login) return;
        login->iconUrl = ModelValue::fromJson(avatar);
        auto& defaults = base::UserDefaults::standard();
        defaults.setValue("user_" + login->ID, login->toDictionary());
        defaults.synchronize();
      },
      [](const net::HttpError*) { ShowManager::sharedManager().showInfo(kUploadFailedText); });
}

void SettingViewController::doVersionCheck() {
  // The row's own spinner closes with the answer or the failure.
  const ShowManager::Ticket spinner = checkingSpinner;
  VersionManager::sharedManager().doVersionCheck(
      [spinner](bool newer) {
        ShowManager::sharedManager().dismiss(spinner);
        if (!newer) {
          ShowManager::sharedManager().showInfo(kLatestText);
          return;
        }
        // Reached only when the check reports a newer version; without an app delegate, nothing is
        // shown.
        if (auto* app = AppDelegate::shared()) app->showAlertView(false);
      },
      [spinner](const net::HttpError* error) {
        ShowManager::sharedManager().dismiss(spinner);
        HttpManager::logFailure("version check", error);
      });
}

void SettingViewController::deleteFolderPath() {
  net::ImageCache::shared().clearDisk();

  // Course folders that no download row refers to.
  auto& files = FileManager::sharedManager();
  const std::string userFolder = files.QoDownloadPath();
  const std::string courseFolder = base::files::join(userFolder, "course");
  if (!userFolder.empty() && files.fileExists(courseFolder)) {
    for (const std::string& entry : base::files::listDirectory(courseFolder)) {
      // What a removal set aside is going already.
      if (base::files::isWorkingName(entry)) continue;
      // -1 means no row was read. Only a count of exactly 0 deletes the folder, so a failed query
      // keeps it.
      int64_t count = -1;
      SqliteManager::sharedManager().executeQueryWithSql(
          {"select count(*) as count from course inner join scorm on scorm.course_id = course.id "
           "inner join download_course on download_course.course_sco_id = scorm.course_sco_id "
           "where course.course_no = ?",
           {entry}},
          [&count](const nlohmann::json& row) {
            // Only the first column of the first row read is taken as the count.
            if (count < 0 && row.is_object() && !row.empty()) count = base::intValue(row.begin().value());
          });
      if (count == 0) files.deleteFolderPath(base::files::join(courseFolder, entry));
    }
  }

  // Other users' folders, with their remembered records. Only a signed-in
  // id that names a folder tells the user's own folder apart: a blank one
  // would make every folder "another user's".
  std::shared_ptr<Login> login = DataManager::sharedManager().login;
  const std::string documents = base::AppContext::current().documentsDirectory();
  // Other users' folders are removed only when a signed-in id names an existing folder.
  if (login && files.userFolderFor(login->ID) && files.fileExists(documents)) {
    auto& defaults = base::UserDefaults::standard();
    for (const std::string& entry : base::files::listDirectory(documents)) {
      // The user's own folder and hidden entries are skipped. Each other entry loses its "user_"
      // record, then its clearable paths.
      if (entry == login->ID || base::strings::startsWith(entry, ".")) continue;
      defaults.remove("user_" + entry);
      defaults.synchronize();
      // What the member left unsettled stays (MemberRecords).
      for (const std::string& path : MemberRecords::clearableIn(base::files::join(documents, entry)))
        files.deleteFolderPath(path);
    }
  }
  // The message is shown whatever the steps above removed.
  ShowManager::sharedManager().showInfo(kClearedText);
}

void SettingViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void SettingViewController::creatDownDefinView() {
  const ui::Rect bounds = view()->bounds();
  // The mask covers the whole view at half-transparent black and stays hidden until pushView.
  maskView = std::make_shared<ui::View>(bounds);
  maskView->name = "maskView";
  maskView->setBackgroundColor(ui::Color::white(0, 0.5));
  maskView->setHidden(true);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  maskView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<SettingViewController>(weak)) self->tapClick();
  }));
  demoView = ui::Nib::loadFirst<DemoView>("DemoView", this);
  if (demoView) {
    demoView->delegate = this;
    ui::Rect frame = demoView->frame();
    // The chooser is parked just below the bottom edge, off screen, keeping its nib size.
    frame.origin.y = bounds.height();
    demoView->setFrame(frame);
  }
  view()->addSubview(maskView);
  // Added after the mask so that the chooser lies above it.
  if (demoView) view()->addSubview(demoView);
}

void SettingViewController::pushView() {
  // When the nib gave no chooser, the quality row does nothing.
  if (!demoView) return;
  maskView->setHidden(false);
  const double height = view()->bounds().height();
  auto chooser = demoView;
  ui::View::animate(kChooserDuration, [chooser, height] {
    ui::Rect frame = chooser->frame();
    // The chooser slides until its bottom meets the view's bottom. Example: a view 667 high and a
    // chooser 200 high give y = 467.
    frame.origin.y = height - frame.height();
    chooser->setFrame(frame);
  });
}

void SettingViewController::tapClick() {
  if (!demoView) return;
  const double height = view()->bounds().height();
  auto chooser = demoView;
  auto mask = maskView;
  // The chooser slides back below the edge; the mask hides only when the animation completes.
  ui::View::animate(
      kChooserDuration,
      [chooser, height] {
        ui::Rect frame = chooser->frame();
        frame.origin.y = height;
        chooser->setFrame(frame);
      },
      [mask](bool) { mask->setHidden(true); });
}

void SettingViewController::selectRowWith(int64_t row) {
  base::log::format("row = %lld", static_cast<long long>(row));
  // Only the confirming row closes the chooser; any other row is just logged.
  if (row == kConfirmed) tapClick();
}
