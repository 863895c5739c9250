// The course page playing a lesson: which player opens it by courseware
// type, download state and network, the embedded player's placing, full
// screen and rotation, leaving the foreground, the switch to cellular data,
// and the player's previous, next, quality and chapter-panel choices.
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/CourseDetailViewController.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppDelegate.h"
#include "study/online/StudyOnlineController.h"
#include "study/player/LessonMedia.h"
#include "study/player/LessonScreens.h"

namespace {

// Courseware types, compared with course->coursewareType. A type outside these four opens nothing
// in selectCourse, which still returns true.
constexpr int32_t kVideo = 1;
constexpr int32_t kPdf = 2;
constexpr int32_t kThreeScreen = 3;
constexpr int32_t kOnline = 5;
// This is a lesson status, not a courseware type. It is compared with ImsmanifestXML::status to
// tell whether a lesson is downloaded.
constexpr int32_t kDownloaded = 4;

// Returns null when the Main storyboard is missing or lacks the scene. Callers then fail their
// dynamic_cast and show lessonscreens::kNotOpenText.
std::shared_ptr<ui::ViewController> sceneIfAny(const std::string& identifier) {
  auto board = ui::Storyboard::named("Main");
  return board && board->hasScene(identifier) ? board->instantiate(identifier) : nullptr;
}

}  // namespace

// Three notifications drive the player: device rotation, the application resigning active, and the
// application's 3G switch. Each block holds only a weak pointer, so a notification that arrives
// after the page is gone does nothing.
void CourseDetailViewController::observePlaying() {
  auto& center = base::NotificationCenter::defaultCenter();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  center.addObserver(this, ui::kDeviceOrientationDidChange, [weak](const base::Notification&) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak))
      self->changeOrientation(ui::Device::current().orientation());
  });
  center.addObserver(this, ui::kApplicationWillResignActive, [weak](const base::Notification&) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->viewDidEnterBackground();
  });
  center.addObserver(this, AppDelegate::kEnable3G, [weak](const base::Notification&) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->isContinuePlay();
  });
}

// --- choosing

bool CourseDetailViewController::selectCourse(const std::shared_ptr<ImsmanifestXML>& lesson,
                                              const ui::IndexPath& path) {
  // The courseware type comes from the course row, so without a row no lesson can be chosen.
  if (!lesson || !course) return false;
  auto& net = UtilManager::sharedManager();
  const bool downloaded = lesson->status == kDownloaded;
  const int32_t type = course->coursewareType;
  // Example: a video lesson with status 0 while offline is refused here, before indexPath, mediaID
  // and ims change. PDF and online lessons pass this test, and pushStudyOnline does its own
  // network check.
  if ((type == kVideo || type == kThreeScreen) && !downloaded && !net.isEnableNetWork()) {
    // Nothing of it is on the phone: the lesson playing (if any) plays on
    // as the current one.
    if (type == kThreeScreen && chapterViewController) chapterViewController->reloadTableView();
    ShowManager::sharedManager().showInfo(kNotOnThePhoneText);
    return false;
  }
  // From here the lesson is current, even if the cellular question below is answered with stop;
  // playAlertAnswered then clears ims.
  indexPath = path;
  // This is the same key that loadPlayerView gives a new player as its mediaID.
  DataManager::sharedManager().mediaID = ImsmanifestXML::lessonKey(courseID, lesson->identifierref);
  ims = lesson;
  // The alert is tagged kCellularAlert. alertViewClickedButtonAtIndex passes its answer to
  // playAlertAnswered, where index 1 is the play or download button.
  auto ask = [this](const char* message, const char* button) {
    auto alert = ui::AlertView::make(std::string(kNetworkTitle), std::string(message), this, std::string("停止"),
                                     {button});
    alert->tag = kCellularAlert;
    alert->show();
  };
  switch (type) {
    case kOnline:
      pushStudyOnline();
      break;
    case kPdf:
      pushPPTView();
      break;
    case kVideo:
      // Downloaded or Wi‑Fi opens at once, and only cellular asks first. With a network that is
      // neither Wi‑Fi nor cellular, nothing opens, yet true is returned.
      if (downloaded || net.isEnableWIFI()) pushSingleVideo();
      else if (net.isEnable3G()) ask(kPlayMessage, "播放");
      break;
    case kThreeScreen:
      if (downloaded || net.isEnableWIFI()) pushNextView();
      else if (net.isEnable3G()) ask(kDownloadMessage, "下载");
      break;
    default:
      break;
  }
  // True means the lesson became the current one, not that a player opened.
  return true;
}

// kCellularAlert comes from selectCourse before anything plays. kSwitchedToCellularAlert comes
// from isContinuePlay while the player is paused.
void CourseDetailViewController::playAlertAnswered(int64_t tag, int64_t buttonIndex) {
  if (tag == kCellularAlert) {
    if (buttonIndex == 1) {
      if (course && course->coursewareType == kVideo) pushSingleVideo();
      else if (course && course->coursewareType == kThreeScreen) pushNextView();
      return;
    }
    // On stop, the chosen lesson is dropped, and the chapter list's first status is reset and
    // redrawn.
    ims.reset();
    if (chapterViewController) {
      chapterViewController->resetFirstStatus();
      chapterViewController->refreshView();
    }
    return;
  }
  // For the switch alert, play resumes the existing player. Stop clears the lesson and replaces
  // the player with a fresh one.
  if (buttonIndex == 1) {
    if (playerViewController) playerViewController->startPlayer(true);
    return;
  }
  ims.reset();
  if (chapterViewController) chapterViewController->resetFirstStatus();
  stopPlaySingleVideo(nullptr, true);
}

// The embedded player's button starts the first lesson of the first chapter, only for video
// courses and only once the user has elected the course.
void CourseDetailViewController::buttonClicked() {
  if (!course || course->coursewareType != kVideo) return;
  if (scormArray.empty() || scormArray.front()->cellList.empty()) {
    ShowManager::sharedManager().showInfo(kNoLessonText);
    return;
  }
  if (!DataManager::sharedManager().isChoose) {
    ShowManager::sharedManager().showInfo(DataManager::sharedManager().notElectedText(kNotElectedText));
    return;
  }
  // The list is checked again after loadScormList, before front() is read.
  loadScormList();
  if (scormArray.empty() || scormArray.front()->cellList.empty()) return;
  auto first = scormArray.front()->cellList.front();
  selectCourse(first, ui::IndexPath{0, 0});
}

// --- opening by type

void CourseDetailViewController::pushSingleVideo() {
  if (!ims || !course) return;
  // A lesson marked downloaded whose media has no local source counts as a missing file; nothing
  // is recorded or replaced.
  if (ims->status == kDownloaded && !lessonmedia::sourceOf(*course, *ims).local) {
    ShowManager::sharedManager().showInfo(kNoFileText);
    return;
  }
  if (chapterViewController) chapterViewController->changeFirstStatus();
  // Order: record the visit, drop the old player, build a new one, give it the lesson, start it,
  // then seek. getMediaTimeStamp comes last so the stored position reaches the player that holds
  // the lesson.
  doRecordStudy();
  if (playerViewController) {
    playerViewController->stopPlayer();
    playerViewController->view()->removeFromSuperview();
  }
  loadPlayerView();
  // With no index path yet, the player is told the first row.
  playerViewController->loadScorm(ims, indexPath.value_or(ui::IndexPath{0, 0}));
  playerViewController->startPlayer(true);
  getMediaTimeStamp();
}

void CourseDetailViewController::loadPlayerView() {
  if (!isViewLoaded()) return;
  playerViewController = std::make_shared<PlayerViewController>();
  if (ims) playerViewController->mediaID = ImsmanifestXML::lessonKey(courseID, ims->identifierref);
  playerViewController->delegate = this;
  // Reading view() loads the player's view before it is placed.
  playerViewController->view();
  placePlayer(false);
  // While the page is in big size, a new player opens full straight away.
  if (isBigSize) playerViewController->openFull(ims);
  // Only video courses show the embedded player. It goes above sizeView, which changeSizeWith
  // shows only in big size.
  if (course && course->coursewareType == kVideo)
    view()->insertSubviewAbove(playerViewController->view(), sizeView.get());
}

void CourseDetailViewController::placePlayer(bool animated) {
  if (!playerViewController) return;
  auto player = playerViewController->view();
  const double W = view()->bounds().width(), H = view()->bounds().height();
  double angle = 0;
  // LandscapeRight turns the player by −π/2; every other orientation turns it by +π/2.
  if (isBigSize) angle = ui::Device::current().orientation() == ui::DeviceOrientation::LandscapeRight ? -M_PI / 2 : M_PI / 2;
  auto place = [player, W, H, angle, big = isBigSize] {
    player->setTransform(ui::AffineTransform::identity());
    if (big) {
      // Turned a quarter, the player's landscape bounds fill the portrait page.
      player->setBounds({0, 0, H, W});
      player->setCenter({W / 2, H / 2});
      player->setTransform(ui::AffineTransform::rotation(angle));
    } else {
      // Small size: full width and kPlayerHeight tall, kHeaderTop below the top of the page.
      player->setFrame({0, kHeaderTop, W, kPlayerHeight});
    }
  };
  if (animated) ui::View::animate(kTurnDuration, place);
  else place();
  // Called right away, not after the animation, so the player lays out its contents for the new
  // size.
  playerViewController->viewDidLayoutSubviews();
}

void CourseDetailViewController::getMediaTimeStamp() {
  // The row is read before the course test and passed on as the optional it is.
  auto row = loadScorm(ims);
  if (!course) return;
  if (course->coursewareType == kVideo && playerViewController) playerViewController->setTimeWith(row);
  if (course->coursewareType == kThreeScreen)
    if (auto* three = dynamic_cast<ThreeScreenLesson*>(threeScreen.get())) three->seekTimeTo(row);
}

void CourseDetailViewController::pushPPTView() {
  if (!ims || !course) return;
  const std::string folder = ims->lessonFolder();
  std::string path;
  // Both the course number and the folder must pass isSafeComponent. Otherwise the path stays
  // empty and is reported as a missing file. Example: <download
  // path>/course/<courseNO>/<folder>/1.pdf.
  if (base::files::isSafeComponent(course->courseNO) && base::files::isSafeComponent(folder))
    path = base::files::join(FileManager::sharedManager().QoDownloadPath(),
                             "course/" + course->courseNO + "/" + folder + "/1.pdf");
  if (path.empty() || !FileManager::sharedManager().fileExists(path)) {
    ShowManager::sharedManager().showInfo(kNoFileText);
    return;
  }
  auto screen = sceneIfAny(lessonscreens::kPdfScene);
  auto* pdf = dynamic_cast<PdfLesson*>(screen.get());
  if (!pdf || !navigationController()) {
    ShowManager::sharedManager().showInfo(lessonscreens::kNotOpenText);
    return;
  }
  pdf->setFilepath(path);
  navigationController()->presentViewController(screen, true);
}

void CourseDetailViewController::pushNextView() {
  if (!ims || !course) return;
  // The scene is tested before any file check or download. pushThreeScreen instantiates its own
  // copy.
  if (!dynamic_cast<ThreeScreenLesson*>(sceneIfAny(lessonscreens::kThreeScreenScene).get())) {
    ShowManager::sharedManager().showInfo(lessonscreens::kNotOpenText);
    return;
  }
  const std::string folder = ims->lessonFolder();
  if (!base::files::isSafeComponent(course->courseNO) || !base::files::isSafeComponent(folder)) {
    ShowManager::sharedManager().showInfo(kNoFileText);
    return;
  }
  const std::string lessonPath = course->courseNO + "/" + folder;
  const std::string root = base::files::join(FileManager::sharedManager().QoDownloadPath(), "course/" + lessonPath);
  auto& files = FileManager::sharedManager();
  // Three cases: a downloaded lesson needs 1.mp3 on disk; status 1 streams at once; any other
  // status streams once data/data.xml exists.
  if (ims->status == kDownloaded) {
    if (files.fileExists(root + "/1.mp3")) pushThreeScreen(true);
    else ShowManager::sharedManager().showInfo(kNoFileText);
    return;
  }
  if (ims->status == 1) {
    pushThreeScreen(false);
    return;
  }
  // Any other state plays streamed with the package's data at hand: fetched
  // first when its data file is missing.
  if (files.fileExists(root + "/data/data.xml")) {
    pushThreeScreen(false);
    return;
  }
  // The spinner's ticket is captured, so the callback dismisses this spinner even if the page has
  // gone.
  const ShowManager::Ticket spinner = ShowManager::sharedManager().showWithInfo(kLoadingText, view());
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const std::string dataFile = root + "/data/data.xml";
  DataManager::sharedManager().downloadFile(lessonPath, false, [weak, dataFile, spinner](bool ok) {
    ShowManager::sharedManager().dismiss(spinner);
    auto self = ui::lockAs<CourseDetailViewController>(weak);
    // The screen opens only if the page still exists, the download reported success and the data
    // file is now on disk. Otherwise only the spinner goes away.
    if (self && ok && FileManager::sharedManager().fileExists(dataFile)) self->pushThreeScreen(false);
  });
}

void CourseDetailViewController::pushThreeScreen(bool local) {
  auto screen = sceneIfAny(lessonscreens::kThreeScreenScene);
  if (!dynamic_cast<ThreeScreenLesson*>(screen.get()) || !navigationController()) {
    ShowManager::sharedManager().showInfo(lessonscreens::kNotOpenText);
    return;
  }
  // isHide and threeScreen are set before presenting, so the completion block and
  // getMediaTimeStamp find the screen.
  isHide = true;
  threeScreen = screen;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // After the presentation ends, the lesson is loaded into the screen, then seeked to its stored
  // position, then recorded. A page gone by then does nothing.
  navigationController()->presentViewController(screen, true, [weak, local] {
    auto self = ui::lockAs<CourseDetailViewController>(weak);
    if (!self) return;
    if (auto* three = dynamic_cast<ThreeScreenLesson*>(self->threeScreen.get())) {
      three->setCourseID(self->courseID);
      three->loadCourseWithCourse(self->ims, local);
    }
    self->getMediaTimeStamp();
    self->doRecordStudy();
  });
}

void CourseDetailViewController::pushStudyOnline() {
  // Online lessons always need the network. When it is off, the chapter table is redrawn and no
  // visit is recorded.
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    if (chapterViewController) chapterViewController->reloadTableView();
    ShowManager::sharedManager().showInfo(kNetworkFailedText);
    return;
  }
  if (!navigationController()) return;
  doRecordStudy();
  auto online = std::make_shared<StudyOnlineController>();
  online->setIms(ims);
  online->hidesBottomBarWhenPushed = true;
  navigationController()->pushViewController(online, true);
}

// --- the embedded player

void CourseDetailViewController::stopPlaySingleVideo(const std::shared_ptr<ImsmanifestXML>& lesson, bool all) {
  // With all false, the player is replaced only when the given lesson is the current one (same
  // identifierref). With all true, it is always replaced by a fresh one.
  if (!all && (!lesson || !ims || lesson->identifierref != ims->identifierref)) return;
  if (playerViewController) {
    playerViewController->stopPlayer();
    playerViewController->view()->removeFromSuperview();
  }
  loadPlayerView();
}

void CourseDetailViewController::showInfoMessage(const std::string& text) {
  // The message goes over the player's view when there is a player, and over the page otherwise.
  ShowManager::sharedManager().showInfo(text, playerViewController ? playerViewController->view() : view());
}

void CourseDetailViewController::changeSizeWith(int32_t size) {
  auto& app = ui::Application::shared();
  auto* nav = navigationController();
  // isBigSize is true only for PlayerViewController::kSmall. The size view, status bar
  // orientation, navigation bar and status bar follow it, then the player is placed with
  // animation.
  isBigSize = size == PlayerViewController::kSmall;
  if (sizeView) sizeView->setHidden(!isBigSize);
  app.setStatusBarOrientation(isBigSize ? ui::InterfaceOrientation::LandscapeRight : ui::InterfaceOrientation::Portrait);
  if (nav) nav->setNavigationBarHidden(isBigSize);
  app.setStatusBarHidden(isBigSize);
  placePlayer(true);
}

void CourseDetailViewController::changeOrientation(ui::DeviceOrientation orientation) {
  // Rotation matters only in big size, and only landscape orientations count. Portrait or face-up
  // keep the last landscape turn.
  if (!isBigSize || !playerViewController) return;
  if (orientation != ui::DeviceOrientation::LandscapeLeft && orientation != ui::DeviceOrientation::LandscapeRight)
    return;
  placePlayer(true);
}

void CourseDetailViewController::viewDidEnterBackground() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  dispatch::main([weak] {
    auto self = ui::lockAs<CourseDetailViewController>(weak);
    if (!self || !self->playerViewController) return;
    // The player pauses and leaves full screen, then kFull makes the page small again.
    self->playerViewController->startPlayer(false);
    self->playerViewController->closeFull();
    self->changeSizeWith(PlayerViewController::kFull);
  });
}

void CourseDetailViewController::isContinuePlay() {
  // Only a video streamed in the embedded player spends cellular data here.
  if (!ims || ims->status == kDownloaded || !course || course->coursewareType != kVideo || !playerViewController ||
      !playerViewController->currentIms)
    return;
  // The player is paused and made small before the question, so the alert never sits over a turned
  // player.
  playerViewController->startPlayer(false);
  playerViewController->closeFull();
  changeSizeWith(PlayerViewController::kFull);
  auto alert = ui::AlertView::make(std::string(kNetworkTitle), std::string(kPlayMessage), this, std::string("停止"),
                                   {"播放"});
  alert->tag = kSwitchedToCellularAlert;
  alert->show();
}

void CourseDetailViewController::nextClass(bool next) {
  // The player's previous and next, quality and chapter-panel choices go to the chapter list.
  if (chapterViewController) chapterViewController->nextClass(next);
}

void CourseDetailViewController::changeDefinition() {
  if (chapterViewController) chapterViewController->changeDefinition();
}

void CourseDetailViewController::selectPlayerCourse(const ui::IndexPath& path) {
  if (chapterViewController) chapterViewController->didSelectImsmanifest(path);
}
