#include "courses/ExaminationCenterController.h"

#include <nlohmann/json.hpp>

#include <cerrno>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/ReadBack.h"
#include "core/util/MemberRecords.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/net/UrlParts.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchRefusal.h"
#include "platform/ui/URLCache.h"

void ExaminationCenterController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
}

void ExaminationCenterController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("考试中心");
  // As a tab there is nowhere to go back to: no back arrow.
  if (isPush) setGoBackButton(*this, &ExaminationCenterController::goBack);
}

void ExaminationCenterController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  loadWebView();
}

void ExaminationCenterController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ui::URLCache::shared().removeAllCachedResponses();
  if (webView) {
    webView->delegate = nullptr;
    webView->stopLoading();
    webView->removeFromSuperview();
    webView.reset();
  }
  ShowManager::sharedManager().dismiss(spinner_);
  spinner_ = ShowManager::kNoTicket;
}

std::string ExaminationCenterController::pageAddress() const {
  auto& hub = DataManager::sharedManager();
  const std::string user = device::userID();
  switch (type) {
    case 1:
      return device::address("course_exam!start",
                             {{"user_id", user}, {"user_course_id", hub.currentCourse ? hub.currentCourse->user_course_id : ""}});
    case 2:
      return device::address("exam_user!classExam", {{"user_id", user}, {"class_id", hub.classID.value_or("")}});
    default:
      return device::address("exam_user!getExamList", {{"user_id", user}});
  }
}

void ExaminationCenterController::loadWebView() {
  auto& show = ShowManager::sharedManager();
  if (UtilManager::sharedManager().isEnableNetWork()) {
    spinner_ = show.showWithInfo(kLoadingText);
  } else {
    show.showInfo(DataManager::kNetworkFailedText);
  }
  if (failedLabel) failedLabel->setHidden(true);
  // A link followed from the page before whose answer had not come stays
  // recorded: this page's answer is not its answer.
  followed_.clear();
  followedBy_.reset();
  request = ui::URLRequest(pageAddress());
  // The exam lists are asked for anew at every appearance and only read:
  // they may go again over a new connection. A course's exam page starts an
  // attempt, and goes out once, as does what acts inside a page (an answer,
  // a submission: a link followed).
  request->resendable = type != 1;

  // The top 64 points stay free for the bars; as a tab the bottom 49 too.
  // Pushed, the page is shown with the tab bar hidden, so it reaches the
  // bottom of the view.
  const ui::Rect bounds = view()->bounds();
  const double height = bounds.height() - kBarsHeight - (isPush ? 0 : kTabBarHeight);
  if (webView) {
    webView->delegate = nullptr;
    webView->stopLoading();
    webView->removeFromSuperview();
  }
  webView = std::make_shared<ui::WebView>(ui::Rect{0, kBarsHeight, bounds.width(), height});
  webView->name = "webView";
  webView->scrollView().setBackgroundColor(ui::Color::whiteColor());
  webView->scalesPageToFit = true;
  webView->delegate = this;
  webView->loadRequest(*request);
}

bool ExaminationCenterController::isAcademyAddress(const std::string& url) {
  return net::isWebAddressOnHostOf(url, base::AppContext::current().settings().baseUrl());
}

namespace {

// Pages followed inside the exam centre (a hand-in, an answer) whose
// outcome no answer has told, by address: recorded in the member's
// records before the link goes, so that a lost answer, a kill or a
// restart never lets the same link go a second time (a second hand-in
// would count twice).
MemberRecords& unsettledPages() { return MemberRecords::of("exam"); }

}  // namespace

bool ExaminationCenterController::onlyReads(const std::string& from, const std::string& to) {
  const std::string list = device::address("exam_user!getExamList", {{"user_id", device::userID()}});
  return from == list || to == list;
}

bool ExaminationCenterController::shouldStartLoadWithRequest(ui::WebView& page, const ui::URLRequest& next,
                                                             ui::WebViewNavigationType navigationType) {
  if (!isAcademyAddress(next.url)) {
    base::log::line("exam centre: refused " + next.url);
    if (navigationType == ui::WebViewNavigationType::LinkClicked) ShowManager::sharedManager().showInfo(kRefusedText);
    return false;
  }
  if (navigationType != ui::WebViewNavigationType::LinkClicked) return true;
  // The member's exam list and an exam opened from it are only read: they
  // open again whatever became of an earlier answer. What is followed from
  // an exam's own page (its hand-in) acts.
  if (onlyReads(page.shownURL(), next.url)) return true;
  const signin::Action asked = signin::Action::current();
  if (unsettledPages().find(asked, next.url)) {
    base::log::line(std::string(kNotAgainRefusal) + ": " + next.url);
    ui::noteTouchRefused(kNotAgainRefusal);
    ShowManager::sharedManager().showInfo(readback::kUnknownExamText);
    return false;
  }
  // Kept before it goes, or not sent: a record that only this run holds
  // would let a restart hand it in again.
  errno = 0;
  if (!unsettledPages().keep(asked, next.url, true)) {
    const int why = errno;
    unsettledPages().forget(asked, next.url);
    const std::string refusal = std::string("not sent: the member's records cannot be written (") +
                                DataManager::writeFailureText(why) + ")";
    base::log::line("exam centre: " + refusal + ": " + next.url);
    ui::noteTouchRefused(refusal);
    ShowManager::sharedManager().showInfo(DataManager::writeFailureText(why));
    return false;
  }
  followed_ = next.url;
  followedBy_ = asked;
  return true;
}

void ExaminationCenterController::webViewDidFinishLoad(ui::WebView& loaded) {
  if (webView.get() == &loaded && !loaded.superview()) view()->addSubview(webView);
  ShowManager::sharedManager().dismiss(spinner_);
  spinner_ = ShowManager::kNoTicket;
  // The followed page's answer came: it is settled.
  if (followedBy_) unsettledPages().forget(*followedBy_, followed_);
  followed_.clear();
  followedBy_.reset();
}

void ExaminationCenterController::didFailLoadWithError(ui::WebView& failed, const std::string&) {
  ShowManager::sharedManager().dismiss(spinner_);
  spinner_ = ShowManager::kNoTicket;
  if (followedBy_) {
    // A page followed from one on show that acts (a hand-in from the exam
    // page) whose answer was lost: its outcome is unknown, said so, and
    // the link stays recorded, never followed again. One that never
    // reached the server is settled.
    if (failed.superview() && failed.lastFailureMayHaveActed()) {
      base::log::line("exam centre: the answer of " + followed_ + " was lost; it may have been done");
      ShowManager::sharedManager().showInfo(readback::kUnknownExamText);
    } else if (!failed.lastFailureMayHaveActed()) {
      unsettledPages().forget(*followedBy_, followed_);
    }
    followed_.clear();
    followedBy_.reset();
  }
  // A page that never loaded stays off screen; the screen says so.
  if (webView.get() != &failed || failed.superview()) return;
  if (!failedLabel) {
    failedLabel = std::make_shared<ui::Label>(ui::Rect{20, 200, view()->bounds().width() - 40, 40});
    failedLabel->name = "failedLabel";
    failedLabel->textAlignment = ui::TextAlignment::Center;
    failedLabel->setText(kFailedText);
    view()->addSubview(failedLabel);
  }
  failedLabel->setHidden(false);
}

void ExaminationCenterController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}
