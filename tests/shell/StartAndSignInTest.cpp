// Process start, the splash, the login screen and the sign-in against the
// sample server, driven as a person would.
#include <nlohmann/json.hpp>

#include <chrono>

#include "core/model/Login.h"
#include "core/store/FileManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/security/CredentialStore.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "shell/ADViewController.h"
#include "shell/LoginViewController.h"
#include "shell/MainViewController.h"
#include "shell/NavigationViewController.h"
#include "shell/PasswordKeychain.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace shelltest {
namespace {

class StartAndSignInTest : public ShellTest {};

TEST_F(StartAndSignInTest, FirstStartShowsTheLoginScreenAfterOneSecond) {
  defaults().setBool("isEnable3G", true);
  launch();
  // The launch withdraws any cellular consent and sets the bar look.
  EXPECT_FALSE(defaults().boolForKey("isEnable3G"));
  EXPECT_EQ(ui::NavigationBar::appearance().barTintColor, ui::Color::rgb(16, 68, 197));
  EXPECT_EQ(ui::NavigationBar::appearance().titleFont, ui::Font::boldSystem(20));
  EXPECT_EQ(ui::BarButtonItem::appearance().tintColor, ui::Color::whiteColor());
  ASSERT_NE(rootAs<ADViewController>(), nullptr);

  loop().runFor(0.99);
  EXPECT_NE(rootAs<ADViewController>(), nullptr) << "still the splash before 1.0 s";
  loop().runFor(0.01);
  auto* login = rootAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->userName->text(), "");
  EXPECT_EQ(login->password->text(), "");
  EXPECT_TRUE(server().requestsFor("user_status").empty()) << "no restore is tried";
  // The first appearance checks the version once.
  EXPECT_TRUE(waitFor([&] { return server().requestsFor("version_check").size() == 1; }));
}

TEST_F(StartAndSignInTest, SignInShowsTheSpinnerThenTheLauncherAndRemembersTheUser) {
  launchToLogin();
  submitLogin(kName, kPassword);
  EXPECT_TRUE(spinnerUp());
  EXPECT_EQ(overlayText(), "正在登录...");
  EXPECT_TRUE(server().requestsFor("login").empty()) << "the sign-in starts 0.1 s after the spinner";

  loop().runFor(0.1);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
  auto* launcher = rootStackTop<MainViewController>();
  ASSERT_NE(launcher, nullptr);
  EXPECT_NE(dynamic_cast<NavigationViewController*>(root()), nullptr);
  EXPECT_EQ(ShowManager::sharedManager().hud, nullptr) << "the spinner is gone";

  // What went over the wire: the name as typed and the enciphered password.
  auto posts = server().requestsFor("login");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].param("username"), kName);
  EXPECT_EQ(posts[0].param("password"), UtilManager::sharedManager().encryptWithText(kPassword));

  // The signed-in record and what is remembered.
  ASSERT_TRUE(hub().login);
  EXPECT_EQ(hub().login->ID, kUserID);
  EXPECT_EQ(hub().login->realName.textValue(), "张伟");
  EXPECT_TRUE(defaults().boolForKey("NotLogin"));
  EXPECT_EQ(defaults().getString("username"), kName);
  EXPECT_EQ(defaults().getString("userID"), kUserID);
  EXPECT_EQ(defaults().getString("host"), app().baseUrl());
  EXPECT_EQ(defaults().getString("system_uuid"), "3f6c2a1e-0b7d-4c1a-9e55-5a0d2c7e9b10");
  EXPECT_TRUE(defaults().boolForKey("is_class_teacher"));
  nlohmann::json record;
  ASSERT_TRUE(defaults().getValue("user_10001", record));
  EXPECT_EQ(record["realname"], "张伟");
  EXPECT_EQ(PasswordKeychain::password(), kPassword);
  // The password is kept only in the credential store.
  defaults().synchronize();
  EXPECT_EQ(base::files::readFile(defaults().filePath())->find(kPassword), std::string::npos);
  const std::string folder = FileManager::sharedManager().QoDownloadPath();
  EXPECT_EQ(folder, base::files::join(app().ctx().documentsDirectory(), kUserID));
  auto saved = base::files::readFile(base::files::join(folder, "json/login.json"));
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("\"system_uuid\""), std::string::npos);
  EXPECT_TRUE(base::files::isFile(FileManager::sharedManager().databasePath())) << "the launcher opened the database";
}

TEST_F(StartAndSignInTest, TheFormRisesOverTheKeyboardAndSettlesOnATap) {
  launchToLogin();
  auto* login = rootAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->moveView->frame().y(), 10);
  ASSERT_TRUE(ui().focus(login->userName.get()));
  const double lifted = 568 - login->moveView->bounds().height() - 225;
  EXPECT_EQ(login->topLayout->constant, lifted);
  EXPECT_EQ(login->moveView->frame().y(), lifted);
  ASSERT_TRUE(ui().tap("移动学习"));  // a tap away from the fields
  EXPECT_FALSE(login->userName->isFirstResponder());
  EXPECT_EQ(login->moveView->frame().y(), 10);
}

TEST_F(StartAndSignInTest, EmptyFieldsAskForBothWithoutARequest) {
  launchToLogin();
  submitLogin(kName, "");
  EXPECT_EQ(overlayText(), "请输入账号和密码！");
  EXPECT_FALSE(spinnerUp());
  loop().runFor(1.0);
  EXPECT_TRUE(server().requestsFor("login").empty());
  EXPECT_NE(rootAs<LoginViewController>(), nullptr);
}

// A refused sign-in: the spinner goes with the answer and the text follows
// 0.5 s later; nothing is remembered.
TEST_F(StartAndSignInTest, RefusedSignInsShowTheirTextHalfASecondLater) {
  struct Case {
    const char* what;
    std::function<void(sample::Server&)> arrange;
    std::string name, password;
    std::string text;  // "" : none
  };
  const std::vector<Case> cases = {
      {"wrong password", [](sample::Server&) {}, kName, "wrong", "账户或密码错误, 请重试!"},
      {"unknown user", [](sample::Server&) {}, "nobody", kPassword, "账户或密码错误, 请重试!"},
      {"disabled account", [](sample::Server&) {}, "wangfang", kPassword, "该账号无权限, 请更换账号! "},
      {"connection dropped", [](sample::Server& s) { s.setControl("login", {.dropAfterBytes = 0}); }, kName,
       kPassword, "登录错误, 请重试!"},
      // The network is up and nobody listens where the server was.
      {"no server",
       [this](sample::Server&) {
         sample::Server gone;
         ASSERT_TRUE(gone.start());
         app().ctx().settings().set(base::Settings::kBaseUrl, gone.baseUrl());
         gone.stop();
       },
       kName, kPassword, "无法连接服务器, 请重试!"},
      {"error page", [](sample::Server& s) { s.setControl("login", {.status = 500}); }, kName, kPassword, ""},
      {"blank user id",
       [](sample::Server& s) {
         s.handle("login", [](const sample::RecordedRequest&) {
           return sample::jsonResponse(R"({"status":1,"user":{"id":" ","status":1,"realname":"x"}})");
         });
       },
       kName, kPassword, "登录错误, 请重试!"},
      {"answer nested 100000 levels deep",
       [](sample::Server& s) {
         s.handle("login", [](const sample::RecordedRequest&) {
           return sample::jsonResponse(R"({"status":1,"user":{"id":10001,"status":1,"x":)" +
                                       std::string(100000, '[') + std::string(100000, ']') + "}}");
         });
       },
       kName, kPassword, ""},
      {"user id that is no folder name",
       [](sample::Server& s) {
         s.handle("login", [](const sample::RecordedRequest&) {
           return sample::jsonResponse(R"({"status":1,"user":{"id":"../x","status":1}})");
         });
       },
       kName, kPassword, "登录错误, 请重试!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.arrange(server());
    launchToLogin();
    submitLogin(c.name, c.password);
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] { return ShowManager::sharedManager().hud == nullptr; }))
        << "the spinner went with the answer";
    loop().runFor(0.49);
    EXPECT_EQ(overlayText(), "");
    loop().runFor(0.01);
    EXPECT_EQ(overlayText(), c.text);
    EXPECT_NE(rootAs<LoginViewController>(), nullptr);
    EXPECT_FALSE(hub().login);
    EXPECT_FALSE(defaults().has("NotLogin"));
    EXPECT_FALSE(defaults().has("host"));
    EXPECT_FALSE(defaults().has("userID"));
    EXPECT_FALSE(PasswordKeychain::password());
    EXPECT_TRUE(base::files::listDirectory(app().ctx().documentsDirectory()).empty()) << "no folder was made";
  }
}

// A server that takes the sign-in and never answers holds nothing: the
// main loop runs on behind the spinner, and after the sign-in's own
// time-out (the setting "login_timeout", 15 s unless set) the text says the
// server did not answer in time (the network is up) and the screen takes a
// new sign-in. The answer that
// comes late for the first one changes nothing.
TEST_F(StartAndSignInTest, ASilentServerHoldsNothingAndTheSignInFailsAfterItsOwnTimeOut) {
  struct Case {
    const char* setting;  // nullptr: unset
    double seconds;
  };
  for (const Case& c : {Case{nullptr, 15.0}, Case{"4", 4.0}}) {
    SCOPED_TRACE(c.seconds);
    TearDown();
    SetUp();
    // The general time-out is not the sign-in's (and would end a held main
    // loop early).
    app().ctx().settings().set(base::Settings::kHttpTimeout, "2");
    if (c.setting) app().ctx().settings().set(base::Settings::kLoginTimeout, c.setting);
    testsupport::HeldAnswer speak(server(), "login");
    launchToLogin();
    submitLogin(kName, kPassword);
    const auto started = std::chrono::steady_clock::now();
    loop().runFor(0.1);  // the request goes out
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "the main loop was held";
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("login").size() == 1; }));

    bool ran = false;
    dispatch::after(c.seconds - 1, [&ran] { ran = true; });
    loop().runFor(c.seconds - 0.01);
    EXPECT_TRUE(ran) << "the loop runs on while the answer is out";
    EXPECT_TRUE(spinnerUp());
    EXPECT_EQ(overlayText(), "正在登录...");
    loop().runFor(0.01);
    EXPECT_FALSE(spinnerUp()) << "the time-out ends the wait";
    loop().runFor(0.5);
    EXPECT_EQ(overlayText(), "服务器响应超时, 请重试!");
    EXPECT_NE(rootAs<LoginViewController>(), nullptr);

    // The server speaks at last: the first request's late answer finds no
    // one; a new sign-in goes out once and opens the launcher.
    speak.release();
    loop().runFor(2.0);  // the text goes
    waitForNetwork();
    EXPECT_FALSE(hub().login);
    EXPECT_FALSE(defaults().has("host"));
    ASSERT_TRUE(ui().tap("登录")) << ui().lastError();
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
    EXPECT_EQ(server().requestsFor("login").size(), 2u);
  }
}

TEST_F(StartAndSignInTest, NullsInTheUserRecordAreStoredAsEmptyTexts) {
  server().handle("login", [](const sample::RecordedRequest&) {
    return sample::jsonResponse(
        R"({"status":1,"user":{"id":10001,"status":1,"uuid":null,"realname":null,"avatar":null},)"
        R"("system_uuid":null,"is_class_teacher":null})");
  });
  signIn();
  ASSERT_NE(rootStackTop<MainViewController>(), nullptr);
  nlohmann::json record;
  ASSERT_TRUE(defaults().getValue("user_10001", record));
  EXPECT_EQ(record["realname"], "");
  EXPECT_EQ(record["avatar"], "");
  EXPECT_EQ(record["uuid"], "");
  EXPECT_EQ(defaults().getString("system_uuid"), "");
  EXPECT_FALSE(defaults().boolForKey("is_class_teacher"));
  EXPECT_EQ(hub().login->realName.textValue(), "");
}

}  // namespace
}  // namespace shelltest
