#include "community/PhotoViewController.h"

#include "community/PhotoListViewController.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "core/util/ShowManager.h"
#include "courses/ActionAnswer.h"
#include "platform/base/AppContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Storyboard.h"

void PhotoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  setGoBackButton(*this, &PhotoViewController::goBack);
  auto camera = std::make_shared<ui::Button>(ui::Rect{0, 0, 25, 25});
  camera->name = "camera";
  camera->setBackgroundImage(ui::Image::named("camera"));
  camera->accessibilityLabel = "上传照片";
  std::weak_ptr<ui::ViewController> weak = sharedController();
  camera->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<PhotoViewController>(weak)) self->showUploadChoice();
  });
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(camera));

  photoListViewController = std::dynamic_pointer_cast<PhotoListViewController>(
      ui::Storyboard::named("Main")->instantiate(PhotoListViewController::kSceneIdentifier));
  if (!photoListViewController) return;
  photoListViewController->setRelationID(relationID);
  photoListViewController->setParent(shared<PhotoViewController>());
  addChildViewController(photoListViewController);
  const ui::Rect bounds = view()->bounds();
  photoListViewController->view()->setFrame({0, 64, bounds.width(), bounds.height() - 64});
  view()->addSubview(photoListViewController->view());
  photoListViewController->didMoveToParentViewController(this);
}

void PhotoViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (photoListViewController) photoListViewController->reloadData();
}

void PhotoViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void PhotoViewController::showUploadChoice() {
  // A phone without a camera is not offered one.
  std::vector<std::string> choices;
  if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera))
    choices.push_back(kTakePhoto);
  choices.push_back(kFromLibrary);
  auto sheet = ui::ActionSheet::make(std::nullopt, this, std::string("取消"), std::nullopt, choices);
  sheet->tag = kUploadSheetTag;
  sheet->showInView(view().get());
}

void PhotoViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int64_t buttonIndex) {
  if (sheet.tag != kUploadSheetTag || buttonIndex == sheet.cancelButtonIndex()) return;
  const std::string choice = sheet.buttonTitleAtIndex(buttonIndex);
  if (choice == kTakePhoto) {
    imagePicker = std::make_shared<ui::ImagePickerController>();
    imagePicker->sourceType = ui::ImagePickerSourceType::Camera;
    imagePicker->mediaTypes = {ui::kMediaTypeImage};
    imagePicker->delegate = this;
    presentViewController(imagePicker, true);
  } else if (choice == kFromLibrary) {
    auto picker = std::make_shared<ui::MultiImagePicker>();
    picker->maximumNumberOfSelection = kMaxLibraryPhotos;
    picker->delegate = this;
    presentViewController(picker, true);
  }
}

void PhotoViewController::imagePickerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                          const ui::PickedMedia& info) {
  ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
  picker.dismissViewController(true);
  imagePicker.reset();
  if (info.mediaType == ui::kMediaTypeImage && info.originalImage) upload({info.originalImage}, 1);
}

void PhotoViewController::imagePickerDidCancel(ui::ImagePickerController& picker) {
  ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);
  picker.dismissViewController(true);
  imagePicker.reset();
}

void PhotoViewController::multiImagePickerDidFinish(ui::MultiImagePicker&,
                                                    const std::vector<std::shared_ptr<ui::PhotoAsset>>& assets) {
  std::vector<std::shared_ptr<ui::Image>> images;
  for (const auto& asset : assets)
    if (asset) images.push_back(asset->fullScreenImage());
  if (!images.empty()) upload(images, 2);
}

void PhotoViewController::upload(const std::vector<std::shared_ptr<ui::Image>>& images, int64_t layout) {
  auto model = PostModel::initWithType(layout);
  model->setImageArray(images);
  model->urlStr = base::AppContext::current().settings().baseUrl() + "/device/photo!upload.do";
  auto login = DataManager::sharedManager().login.load();
  model->params["user_id"] = login ? login->ID : "";
  model->params["relation_id"] = relationID;
  model->params["title"] = "";
  std::weak_ptr<ui::ViewController> weak = sharedController();
  HttpManager::sharedManager().doUploadImage(
      *model,
      [weak](const std::string& body, int status) {
        const bool uploaded = courses::isAcceptedOne(body, status);
        ShowManager::sharedManager().showInfo(uploaded ? kUploaded : kNotUploaded);
        auto self = ui::lockAs<PhotoViewController>(weak);
        if (uploaded && self && self->photoListViewController) self->photoListViewController->loadJsonData("2", 0);
      },
      [](const net::HttpError*) { ShowManager::sharedManager().showInfo(kNotUploaded); });
}
