#include "community/PhotoViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <vector>

#include "community/CommunityStore.h"
#include "community/PhotoListViewController.h"
#include "core/net/ReadBack.h"
#include "core/model/Photo.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/MemberAction.h"
#include "core/net/PostModel.h"
#include "core/util/InFlight.h"
#include "core/util/MemberRecords.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ActionAnswer.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Storyboard.h"

namespace {

constexpr const char* kUploadRefusal = "not sent: a photo upload to this album is still waiting for its answer";

// What came of an upload.
enum class Upload { Stored, Refused, Unknown };

// The InFlight key of an upload to the album.
std::string uploadKey(const std::string& relationID) { return "photo!upload " + relationID; }

// The member's uploads whose outcome neither an answer nor a look has
// told, by album and photos sent: the album's newest photo when each went
// and the digests of its pictures. Recorded before an upload goes; the
// same photos sent again look first.
MemberRecords& unsettledUploads() { return MemberRecords::of("upload"); }

// Whether the pictures at `addresses` (from `next` on) hold every one of
// `missing` (digests of pictures sent): There once all are found,
// NotThere when none is left to read, NoAnswer when one cannot be read.
void findPictures(std::vector<std::string> addresses, size_t next, std::set<std::string> missing,
                  readback::Told told) {
  if (missing.empty()) return told(readback::Seen::There);
  if (next >= addresses.size()) return told(readback::Seen::NotThere);
  const std::string address = addresses[next];
  readback::read(address, [addresses = std::move(addresses), next, missing = std::move(missing),
                           told](const std::optional<std::string>& body) mutable {
    if (!body) return told(readback::Seen::NoAnswer);
    missing.erase(device::digestOf(*body));
    findPictures(std::move(addresses), next + 1, std::move(missing), told);
  });
}

// One look for an upload in the album: the member's photos above `newest`
// (the album's newest when it went) whose pictures are the very pictures
// sent (their digests). Another photo of the member is no evidence: an
// upload whose pictures cannot be found so stays unknown, and may be
// sent again.
readback::Look lookForUpload(const std::string& relation, const std::string& member, int64_t newest,
                             std::set<std::string> digests) {
  return [relation, member, newest, digests](const readback::Told& told) {
    PhotoListViewController::readAlbum(relation, newest, [told, member, digests](const std::optional<AlbumPage>& page) {
      if (!page) return told(readback::Seen::NoAnswer);
      const int64_t own = base::intValue(nlohmann::json(member));
      std::vector<std::string> addresses;
      for (const auto& p : page->photos)
        if (p && p->userID == own)
          if (auto address = UtilManager::webPictureAddress(p->url)) addresses.push_back(*address);
      findPictures(std::move(addresses), 0, digests, told);
    });
  };
}

}  // namespace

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

  uploadWaiting = std::make_shared<ui::Label>(ui::Rect{0, 64, bounds.width(), 24});
  uploadWaiting->name = "uploadWaiting";
  uploadWaiting->setText(kWaitingText);
  uploadWaiting->font = ui::Font::system(13);
  uploadWaiting->textAlignment = ui::TextAlignment::Center;
  uploadWaiting->textColor = ui::Color::whiteColor();
  uploadWaiting->setBackgroundColor(ui::Color::white(0, 0.6));
  uploadWaiting->userInteractionEnabled = false;  // the photos under it take taps
  view()->addSubview(uploadWaiting);
  showUploadState();
  uploadToken_ = base::NotificationCenter::defaultCenter().observe(kUploadEnded, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<PhotoViewController>(weak)) self->uploadEnded(n);
  });
}

void PhotoViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (photoListViewController) photoListViewController->reloadData();
  showUploadState();
}

void PhotoViewController::showUploadState() {
  if (uploadWaiting) uploadWaiting->setHidden(!InFlight::shared().isOut(uploadKey(relationID)));
}

void PhotoViewController::uploadEnded(const base::Notification& n) {
  const auto* relation = std::any_cast<std::string>(&n.userInfo.at("relation"));
  if (!relation || *relation != relationID) return;
  showUploadState();
  // (Told only while the sign-in that uploaded stands: the request layer
  // drops a later answer.)
  if (std::any_cast<bool>(n.userInfo.at("uploaded")) && photoListViewController)
    photoListViewController->loadJsonData("2", 0);
}

void PhotoViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void PhotoViewController::showUploadChoice() {
  if (InFlight::shared().refuses(uploadKey(relationID), kUploadRefusal)) return;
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
  const signin::Action asked = signin::Action::current();
  if (!asked.maySend("a photo upload")) return;
  auto held = InFlight::shared().start(uploadKey(relationID), kUploadRefusal);
  if (!held) return;
  auto model = PostModel::initWithType(layout);
  model->setImageArray(images);
  model->urlStr = base::AppContext::current().settings().baseUrl() + "/device/photo!upload.do";
  const std::string member = asked.member(), relation = relationID;
  model->params["user_id"] = member;
  model->params["relation_id"] = relationID;
  model->params["title"] = "";
  // The album's newest photo as the upload starts: a look finds the
  // upload's pictures above it.
  const int64_t newest = CommunityStore::newestID(CommunityStore::Table::Photo, relationID);
  showUploadState();
  // The photos as sent stand for the upload: the same photos sent again
  // after an upload whose outcome stayed unknown look first.
  std::string sent;
  std::set<std::string> digests;
  if (model->imageDict)
    for (const auto& [field, path] : *model->imageDict) {
      const std::string bytes = base::files::readFile(path).value_or("");
      sent += field + "\n" + bytes;
      digests.insert(device::digestOf(bytes));
    }
  const std::string key = uploadKey(relation) + " " + device::digestOf(sent);
  auto ended = [held, relation, asked, key](Upload outcome) {
    held->release();
    // Only an answer, or a look that found its pictures, settles it.
    if (outcome != Upload::Unknown) unsettledUploads().forget(asked, key);
    ShowManager::sharedManager().showInfo(outcome == Upload::Stored    ? kUploaded
                                          : outcome == Upload::Unknown ? readback::kUnknownUploadText
                                                                       : kNotUploaded);
    base::Notification n;
    n.name = kUploadEnded;
    n.userInfo = {{"relation", relation}, {"uploaded", outcome == Upload::Stored}};
    base::NotificationCenter::defaultCenter().post(n);
  };
  auto send = [asked, model, ended, relation, member, newest, key, digests] {
    // Recorded before it goes: a kill or a lost answer leaves it unsettled.
    unsettledUploads().keep(asked, key,
                            nlohmann::json{{"newest", newest}, {"pictures", nlohmann::json(digests)}});
    const MemberRecords::Out out = unsettledUploads().sending(asked, key);
    HttpManager::sharedManager().doUploadImage(
        *model,
        [ended, out](const std::string& body, int status) {
          ended(courses::isAcceptedOne(body, status) ? Upload::Stored : Upload::Refused);
        },
        [ended, relation, member, newest, digests, out](const net::HttpError* error) {
          if (!readback::mayHaveActed(error)) {
            ended(Upload::Refused);
            return;
          }
          HttpManager::logFailure("photo upload (read back)", error);
          readback::confirm(lookForUpload(relation, member, newest, digests),
                            [ended](bool seen) { ended(seen ? Upload::Stored : Upload::Unknown); });
        });
  };
  const std::optional<nlohmann::json> earlier = unsettledUploads().find(asked, key);
  if (!earlier) {
    send();
    return;
  }
  if (unsettledUploads().isOut(asked, key)) {
    // Its request (of an earlier sign-in) is still out: no look can tell.
    base::log::line("a photo upload: the same photos are still out: not sent again");
    if (!model->uploadFolder.empty()) base::files::removeAll(model->uploadFolder);
    ended(Upload::Unknown);
    return;
  }
  lookForUpload(relation, member, base::intValue(base::objectWithKey(*earlier, "newest")),
                digests)([send, ended, model](readback::Seen seen) {
    if (seen == readback::Seen::NotThere) return send();
    // Not sent again: the files written for it go.
    if (!model->uploadFolder.empty()) base::files::removeAll(model->uploadFolder);
    ended(seen == readback::Seen::There ? Upload::Stored : Upload::Unknown);
  });
}
