/*
 * Shows one lesson's page from the server in a web view and counts study time while the page is
 * open. viewDidLoad records the current sign-in and starts a repeating clock. Each tick adds one
 * second through studytime. The clock stops itself once the controller has left its navigation
 * stack or window, or that sign-in has passed. Each appearance builds a fresh web view, which
 * joins the view only after its page has finished loading. goBack steps back through the page's
 * history while the last request left the entry page, and otherwise stops the clock and pops.
 */
#include "study/online/StudyOnlineController.h"

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/Window.h"
#include "study/player/StudyTime.h"

// Normalises the path part before any "?" or "#": a "." segment is dropped and ".." removes the
// last kept segment. A ".." with nothing left to remove would leave the course folder, so the
// result is nullopt. Example: "a/../b/./c.html?x=1" gives "b/c.html?x=1", and "../x" gives
// nullopt.
std::optional<std::string> StudyOnlineController::pageInCourse(const std::string& href) {
  const size_t cut = href.find_first_of("?#");
  const std::string rest = cut == std::string::npos ? "" : href.substr(cut);
  std::vector<std::string> kept;
  for (const std::string& segment : base::strings::split(href.substr(0, cut), "/")) {
    // A dot written as %2e is still a dot to the server.
    const std::string plain =
        base::strings::replaceAll(base::strings::replaceAll(segment, "%2e", "."), "%2E", ".");
    if (plain == ".") continue;
    if (plain == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    // The segment is kept as written, with any %2e still encoded. Only the checks above use the
    // decoded form.
    kept.push_back(segment);
  }
  std::string path;
  for (size_t i = 0; i < kept.size(); ++i) path += (i ? "/" : "") + kept[i];
  return path + rest;
}

StudyOnlineController::~StudyOnlineController() { stopTimer(); }

void StudyOnlineController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  setGoBackButton(*this, &StudyOnlineController::goBack);
  if (ims) navigationItem().setTitle(ims->title);
  // The sign-in at opening is kept so that the clock can stop once it has passed.
  opened_ = signin::Action::current();
  startTimer();
}

void StudyOnlineController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // This runs on every appearance and replaces any earlier web view.
  loadWebView();
}

void StudyOnlineController::loadWebView() {
  auto& overlay = ShowManager::sharedManager();
  auto course = DataManager::sharedManager().currentCourse;
  const std::string courseNO = course ? course->courseNO : "";
  // The course number is one path segment; the lesson's href is a path
  // inside the course package and keeps its slashes. Both come from the
  // server: neither may lead out of the course's folder.
  const std::optional<std::string> page = pageInCourse(ims ? ims->resource : "");
  if (!base::files::isSafeComponent(courseNO) || !page) {
    base::log::line("lesson page refused: course \"" + courseNO + "\", href \"" + (ims ? ims->resource : "") +
                    "\" leads out of the course's folder");
    webView.reset();
    overlay.showInfo(kNoPageText);
    return;
  }
  if (UtilManager::sharedManager().isEnableNetWork()) spinner_ = overlay.showWithInfo(kLoadingText);
  else overlay.showInfo(kNetworkFailedText);
  const std::string address = base::AppContext::current().settings().baseUrl() + "/course/" +
                              base::strings::encodeQueryValue(courseNO) + "/" + *page;
  request = ui::URLRequest(address);
  request.resendable = true;  // a lesson page is only read
  const double W = view()->bounds().width(), H = view()->bounds().height();
  // The web view starts 64 points from the top and is not added to the view here;
  // webViewDidFinishLoad adds it.
  webView = std::make_shared<ui::WebView>(ui::Rect{0, 64, W, H - 64});
  webView->name = "lessonPage";
  webView->scrollView().setBackgroundColor(ui::Color::whiteColor());
  webView->scalesPageToFit = true;
  webView->delegate = this;
  webView->loadRequest(request);
}

void StudyOnlineController::webViewDidFinishLoad(ui::WebView& page) {
  // Only the current web view is added, and only once. A late finish from a replaced view adds
  // nothing but still dismisses the spinner.
  if (&page == webView.get() && !page.superview()) view()->addSubview(webView);
  ShowManager::sharedManager().dismiss(spinner_);
}

void StudyOnlineController::didFailLoadWithError(ui::WebView&, const std::string& error) {
  base::log::line("error = " + error);
  ShowManager::sharedManager().dismiss(spinner_);
}

bool StudyOnlineController::shouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& next,
                                                       ui::WebViewNavigationType) {
  base::log::line("url = " + next.url);
  // Any request whose URL lacks kEntryPage turns in-page back on. A return to the entry page turns
  // it off again, so the next goBack leaves the screen.
  isGoBack = next.url.find(kEntryPage) == std::string::npos;
  return true;
}

void StudyOnlineController::goBack() {
  if (webView && webView->canGoBack() && isGoBack) {
    webView->goBack();
    return;
  }
  stopTimer();
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void StudyOnlineController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Leaving the screen drops all cached responses and removes the web view; the next
  // viewWillAppear builds a new one.
  ui::URLCache::shared().removeAllCachedResponses();
  if (webView) webView->removeFromSuperview();
}

void StudyOnlineController::didMoveToParentViewController(ui::ViewController* parent) {
  BaseViewController::didMoveToParentViewController(parent);
  // A null parent means the controller was removed from its container, so the clock stops even
  // when goBack was not used.
  if (!parent) stopTimer();
}

// --- the study clock

void StudyOnlineController::startTimer() {
  // The timer holds only a weak reference, so it never keeps the controller alive, and a tick
  // after the controller is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  sessionTimer = base::Timer::scheduled(kClockInterval, true, [weak](base::Timer&) {
    if (auto self = ui::lockAs<StudyOnlineController>(weak)) self->handleControlsTimer();
  });
}

void StudyOnlineController::stopTimer() {
  // Calling this again after a stop only resets an empty pointer.
  if (sessionTimer && sessionTimer->isValid()) sessionTimer->invalidate();
  sessionTimer.reset();
}

void StudyOnlineController::handleControlsTimer() {
  // Off its stack, out of every window (the root was replaced), or the
  // sign-in that opened it has passed: the lesson is no longer being studied.
  auto* nav = navigationController();
  // An empty opened_ also stops the clock.
  if (!nav || !nav->view()->window() || !opened_ || !opened_->stands()) {
    stopTimer();
    return;
  }
  studytime::addOneSecond();
}
