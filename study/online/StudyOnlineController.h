#pragma once
// An online lesson: the lesson's page from the course package on the
// server in a web view, while a clock adds one second per second to the
// lesson's study row. The course page records the visit, sets the lesson
// and pushes the screen (bottom bar hidden).
//
//   auto online = std::make_shared<StudyOnlineController>();
//   online->setIms(lesson);
//   navigation->pushViewController(online, true);
//
// The back button walks back through the lesson's pages until the entry
// page (an address holding "index.htm"), then leaves. The clock runs from
// the view's load while the screen is on a navigation stack of the signed-in
// user who opened it: it stops when the screen leaves its stack by any way
// (back, a pop, the window's root replaced at logout) and never books a
// second for another user.
//
// THREADS: main thread.

#include <memory>
#include <optional>
#include <string>

#include "core/net/MemberAction.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/URLRequest.h"
#include "platform/ui/WebView.h"
#include "shell/BaseViewController.h"

class ImsmanifestXML;

class StudyOnlineController : public BaseViewController, public ui::WebViewDelegate {
 public:
  static constexpr const char* kLoadingText = "加载中,请稍后...";
  static constexpr const char* kNetworkFailedText = "网络连接失败! ";
  static constexpr const char* kNoPageText = "文件不存在";
  static constexpr const char* kEntryPage = "index.htm";
  static constexpr double kClockInterval = 1.0;

  ~StudyOnlineController() override;

  std::shared_ptr<ImsmanifestXML> ims;
  std::shared_ptr<ui::WebView> webView;
  ui::URLRequest request;
  std::shared_ptr<base::Timer> sessionTimer;
  bool isGoBack = false;

  void setIms(const std::shared_ptr<ImsmanifestXML>& lesson) { ims = lesson; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didMoveToParentViewController(ui::ViewController* parent) override;
  bool sendsStudyRecordItself() const override { return true; }

  void loadWebView();
  void startTimer();
  void stopTimer();
  void handleControlsTimer();
  void goBack();

  // The lesson page's path inside the course's folder: `href` with its "."
  // and ".." segments (also written %2e) resolved, its query and fragment
  // kept; nullopt when it climbs out of the folder.
  static std::optional<std::string> pageInCourse(const std::string& href);

  bool shouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                  ui::WebViewNavigationType navigationType) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;
  void didFailLoadWithError(ui::WebView& webView, const std::string& error) override;

 private:
  std::optional<signin::Action> opened_;  // the member's opening of the lesson
  uint64_t spinner_ = 0;
};
