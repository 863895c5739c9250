// A screen's work takes down only the overlay it put up itself. Here
// another screen's spinner is up over the window while each piece of work
// runs to its end (its own spinner, if it asks for one, is then not shown):
// the other spinner must still be up afterwards, for that screen's work to
// take down when its own answer comes.

#include <functional>
#include <string>
#include <vector>

#include "community/ChatViewController.h"
#include "community/NewsViewController.h"
#include "core/util/ShowManager.h"
#include "platform/ui/WebView.h"
#include "shell/LoginViewController.h"
#include "shell/UserManager.h"
#include "tests/community/CommunityTestSupport.h"

namespace communitytest {
namespace {

class OwnOverlayTest : public CommunityTest {};

TEST_F(OwnOverlayTest, EachScreensWorkLeavesAnotherScreensSpinnerUp) {
  signInToLauncher();
  const std::string portal = app().baseUrl().substr(0, app().baseUrl().size() - 3);
  struct Case {
    const char* what;
    std::function<void()> run;  // the work, waited for to its end
  };
  std::shared_ptr<ChatViewController> chat;
  const std::vector<Case> cases = {
      {"a news page's load",
       [&] {
         auto news = push<NewsViewController>("NewsView", [&](NewsViewController& n) {
           n.setUrl(portal + "/portal/index!mobileOrder.action");
         });
         ASSERT_TRUE(news);
         ASSERT_TRUE(waitFor([&] { return news->webView && !news->webView->isLoading(); }));
         ui().settle();
         popTop();
       }},
      {"the chat opened from its stored messages",
       [&] {
         sql({"insert into chat (id, relation_id, user_id, realname, content, avatar, create_time) values "
              "(1, ?, '10002', '李娜', '早', '', '2026-01-05 09:00:00')",
              {kClass}});
         chat = push<ChatViewController>(ChatViewController::kSceneIdentifier,
                                         [](ChatViewController& c) { c.setRelationID(kClass); });
         ASSERT_TRUE(chat);
         ASSERT_EQ(chat->list.size(), 1u);
         popTop();
         chat.reset();
       }},
      {"the upgrade prompt",
       [&] {
         server().handle("version_check", [](const sample::RecordedRequest&) {
           return sample::jsonResponse(R"({"status":1,"update":1})");
         });
         rootStackTop<MainViewController>()->checkVer();
         ASSERT_TRUE(waitFor([] { return ui::Application::shared().frontAlert() != nullptr; }));
         ASSERT_TRUE(ui().answerAlert("暂不升级"));
       }},
      {"a refused sign-in's answer",
       [&] {
         auto login = std::dynamic_pointer_cast<LoginViewController>(
             ui::Storyboard::named("Main")->instantiate("LoginView"));
         ASSERT_TRUE(login);
         login->view();
         login->userName->setText(shelltest::kName);
         login->password->setText("wrong");
         const size_t before = server().requestsFor("login").size();
         login->doLoginAfterDelay();
         ASSERT_TRUE(waitFor([&] { return server().requestsFor("login").size() > before; }));
         waitForNetwork();
         loop().runFor(0.5);
       }},
      {"a password reset's answer",
       [&] {
         UserManager::sharedManager().doResetPassword("张伟", shelltest::kName);
         waitForNetwork();
         loop().runFor(0.2);
       }},
      {"a password change's answer",
       [&] {
         UserManager::sharedManager().doChangePassword(shelltest::kPassword, shelltest::kPassword);
         waitForNetwork();
         loop().runFor(0.2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& show = ShowManager::sharedManager();
    const ShowManager::Ticket others = show.showWithInfo("加载中,请稍后...");
    ASSERT_TRUE(show.isShowing(others));
    c.run();
    EXPECT_TRUE(show.isShowing(others)) << "taken down by work that did not put it up";
    show.dismiss(others);
    loop().runFor(ShowManager::kTextDuration);
    ASSERT_EQ(show.hud, nullptr);
  }
}

}  // namespace
}  // namespace communitytest
