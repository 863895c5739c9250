#pragma once
// The exam centre (scene "ExaminationCenterController"): the academy's exam
// pages, which the server renders as web pages of its device interface,
// shown in a full-width web view. Everything inside an exam happens in the
// server's pages; the screen only shows them.
//
//   type  opened by                      page
//   0     the tab container (a tab)      the user's exams    "exam_user!getExamList.do"
//   1     the course page's exam button  the open course's   "course_exam!start.do"
//   2     a class's exam button          the open class's    "exam_user!classExam.do"
//
//   auto exam = std::dynamic_pointer_cast<ExaminationCenterController>(
//       ui::Storyboard::named("Main")->instantiate("ExaminationCenterController"));
//   exam->type = 1;
//   exam->isPush = true;
//   exam->hidesBottomBarWhenPushed = true;
//   navigation->pushViewController(exam, true);
//
// Each appearance builds a fresh web view and loads the page from its
// start; it goes on screen when its first load finishes. Each disappearance
// drops the web view and the process's cached pages, so no exam page
// survives leaving the screen. The web view loads and follows only http and
// https addresses on the academy's own host (links, frames and redirects
// alike); anything else is refused.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/net/MemberAction.h"
#include "core/util/ShowManager.h"
#include "platform/ui/URLRequest.h"
#include "platform/ui/WebView.h"
#include "shell/BaseViewController.h"

namespace ui {
class Label;
}

class ExaminationCenterController : public BaseViewController, public ui::WebViewDelegate {
 public:
  static constexpr const char* kLoadingText = "加载中,请稍后...";
  static constexpr const char* kFailedText = "考试页面加载失败，请稍后重试";
  static constexpr const char* kRefusedText = "不能打开本平台以外的页面";
  // A link followed again whose earlier answer was lost (a hand-in): not
  // sent, as a second hand-in would count twice.
  static constexpr const char* kNotAgainRefusal =
      "not sent: the answer to this page's earlier request was lost; it may have been done";
  static constexpr double kBarsHeight = 64;
  static constexpr double kTabBarHeight = 49;

  int32_t type = 0;
  bool isPush = false;
  std::string classExam;  // kept for the class opener; not read here
  std::shared_ptr<ui::WebView> webView;
  std::optional<ui::URLRequest> request;
  std::shared_ptr<ui::Label> failedLabel;

  void setType(int32_t value) { type = value; }
  void setIsPush(bool value) { isPush = value; }
  void setClassExam(const std::string& value) { classExam = value; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Builds the page's address and a new web view, and loads it.
  void loadWebView();
  // The page's address by type, for the signed-in user.
  std::string pageAddress() const;
  // An address the web view may load: http or https on the academy's host.
  static bool isAcademyAddress(const std::string& url);
  // A link from `from` (the page on show) to `to` that only reads: one
  // followed from the member's exam list (it opens an exam) or back to it.
  // Any other (a hand-in from an exam's page) is recorded before it goes.
  static bool onlyReads(const std::string& from, const std::string& to);
  void goBack();

  bool shouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                  ui::WebViewNavigationType navigationType) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;
  void didFailLoadWithError(ui::WebView& webView, const std::string& error) override;

 private:
  ShowManager::Ticket spinner_ = ShowManager::kNoTicket;
  // The link followed whose answer is out, recorded in the member's
  // records until its answer settles it, and the member's action that
  // followed it.
  std::string followed_;
  std::optional<signin::Action> followedBy_;
};
