// The password change and reset forms with their checks, and the version
// check with its upgrade prompt.
#include <cstdlib>
#include <future>
#include <iostream>
#include "core/model/Login.h"
#include "platform/base/Files.h"
#include "core/util/UtilManager.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/security/CredentialStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverView.h"
#include "shell/AppDelegate.h"
#include "shell/LoginViewController.h"
#include "shell/MainViewController.h"
#include "shell/PasswordKeychain.h"
#include "shell/ResetPasswordViewController.h"
#include "shell/SetPasswordViewController.h"
#include "shell/SettingViewController.h"
#include "shell/UserManager.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/HomeOnSmallDisk.h"

namespace shelltest {
namespace {

class PasswordAndVersionTest : public ShellTest {
 protected:
  // Waits for an answer's text (any overlay text but `spinner`), moving the
  // clock in small steps once the answers under way have come.
  std::string waitForText(const std::string& spinner = "") {
    auto answered = [&] { return !overlayText().empty() && overlayText() != spinner; };
    // (A read-back looks again a little later while it does not see the
    // change: a few seconds of the clock.)
    for (int i = 0; i < 800 && !answered(); ++i) {
      waitForNetwork();
      if (!answered()) loop().runFor(0.01);
    }
    return overlayText();
  }
  // Fills the change form and submits it; answers the overlay text once the
  // request (if any) has answered.
  std::string change(const std::string& old, const std::string& fresh, const std::string& again) {
    fill("@oldPassword", old);
    fill("@newPassword", fresh);
    fill("@reNewPassword", again);
    EXPECT_TRUE(ui().tap("确认修改")) << ui().lastError();
    if (!spinnerUp()) {
      std::string shown = overlayText();
      loop().runFor(2.0);  // the text covers the screen until it goes
      return shown;
    }
    EXPECT_EQ(overlayText(), "密码更新中,请稍后...");
    loop().runFor(0.1);
    // The form's spinner stays until the answer takes it down for its text.
    std::string shown = waitForText("密码更新中,请稍后...");
    loop().runFor(2.0);
    return shown;
  }
  std::string reset(const std::string& loginName, const std::string& name) {
    fill("@login_name", loginName);
    fill("@user_name", name);
    EXPECT_TRUE(ui().tap("提交"));
    std::string shown = waitForText();
    loop().runFor(2.0);
    return shown;
  }
  std::shared_ptr<ui::AlertView> prompt() {
    auto& alerts = ui::Application::shared().alerts();
    return alerts.empty() ? nullptr : alerts.front();
  }
};

TEST_F(PasswordAndVersionTest, TheChangeFormChecksItsFieldsAndTheServerDecides) {
  ASSERT_NE(openSettings(), nullptr);
  ASSERT_TRUE(ui().tap("修改密码"));
  ui().settle();
  ASSERT_NE(dynamic_cast<SetPasswordViewController*>(ui().visibleScreen()), nullptr);

  EXPECT_EQ(change("", "a", "a"), "请输入所有项目");
  EXPECT_EQ(change(kPassword, "  ", "  "), "请输入所有项目") << "blanks count as empty";
  EXPECT_EQ(change(kPassword, "new1", "new2"), "新密码两次输入不一致");
  offline();
  EXPECT_EQ(change(kPassword, "new1", "new1"), "网络连接失败! ");
  wifi();
  EXPECT_TRUE(server().requestsFor("change_password").empty());
  EXPECT_EQ(change("wrong", "new1", "new1"), "旧密码错误! ");
  EXPECT_EQ(change(kPassword, kPassword, kPassword), "密码修改成功! ") << "the same password is the server's call";
  EXPECT_EQ(PasswordKeychain::password(), kPassword);
  EXPECT_EQ(change(kPassword, "new1", "new1"), "密码修改成功! ");
  auto sent = server().requestsFor("change_password").back();
  EXPECT_EQ(sent.param("user_id"), kUserID);
  EXPECT_EQ(sent.param("new_password"), UtilManager::sharedManager().encryptWithText("new1"));
  // The remembered password follows the change: the login screen's prefill
  // and an offline sign-in use the new one.
  EXPECT_EQ(PasswordKeychain::password(), "new1");
  offline();
  EXPECT_EQ(doLogin(kName, kPassword, false), false);
  EXPECT_EQ(doLogin(kName, "new1", false), true);
  wifi();

  // An error page is a failed request, never a wrong old password, and
  // changes nothing remembered.
  server().setControl("change_password", {.status = 500});
  EXPECT_EQ(change("new1", "new2", "new2"), "密码修改失败! ");
  EXPECT_EQ(PasswordKeychain::password(), "new1");
}

// The server may act and lose its answer: what it holds is read back by a
// sign-in check with the new password before the member is told, and the
// remembered password follows it. A change tried again after such a loss
// reads as the change it is, never as a wrong old password.
TEST_F(PasswordAndVersionTest, AChangeWhoseAnswerWasLostIsReadBackBeforeTheMemberIsTold) {
  ASSERT_NE(openSettings(), nullptr);
  ASSERT_TRUE(ui().tap("修改密码"));
  ui().settle();
  struct Case {
    const char* what;
    sample::Control change, check;  // the controls of change_password and login
    const char* old;
    const char* fresh;
    const char* said;
    const char* held;  // what the server holds afterwards
  };
  const sample::Control none;
  for (const Case& c : {
           Case{"changed, then the answer lost", {.actThenCut = true}, none, kPassword, "new1", "密码修改成功! ", "new1"},
           Case{"the same change tried again", none, none, kPassword, "new1", "密码修改成功! ", "new1"},
           Case{"a wrong old password", none, none, "wrong", "new2", "旧密码错误! ", "new1"},
           // Not seen by any look: unknown, never "failed" (the server may
           // still have been at work).
           Case{"cut before the server acted", {.cut = true}, none, "new1", "new2", UserManager::kChangeUnknownText,
                "new1"},
           Case{"changed, and the check lost as well", {.actThenCut = true}, {.cut = true}, "new1", "new3",
                UserManager::kChangeUnknownText, "new3"},
       }) {
    SCOPED_TRACE(c.what);
    const std::string remembered = PasswordKeychain::password().value_or("");
    server().setControl("change_password", c.change);
    server().setControl("login", c.check);
    EXPECT_EQ(change(c.old, c.fresh, c.fresh), c.said);
    server().clearControls();
    const bool changed = std::string(c.said) == "密码修改成功! ";
    EXPECT_EQ(PasswordKeychain::password(), changed ? c.fresh : remembered)
        << "the remembered password follows what the server is known to hold";
    EXPECT_EQ(doLogin(kName, c.held, false), true) << "the server holds " << c.held;
  }
}

// The server makes a change whose answer the client, stopped, never reads:
// the new password was kept aside (in the credential store, as the
// remembered one) before the change went, so the next sign-in with the
// remembered (old) one, refused, tries it, signs in and remembers it, and
// nothing stays aside. A settled change leaves nothing aside either.
TEST_F(PasswordAndVersionTest, AChangeWhoseAnswerAStopTookSignsInWithTheNewPasswordNextTime) {
  ASSERT_NE(openSettings(), nullptr);
  ASSERT_TRUE(ui().tap("修改密码"));
  ui().settle();
  auto aside = [] { return PasswordKeychain::aside(kName); };
  EXPECT_EQ(change(kPassword, "new1", "new1"), "密码修改成功! ");
  EXPECT_EQ(aside(), std::nullopt) << "settled";

  std::promise<void> never;
  server().setControl("change_password", {.answerHeldUntil = never.get_future().share()});
  fill("@oldPassword", "new1");
  fill("@newPassword", "new2");
  fill("@reNewPassword", "new2");
  ASSERT_TRUE(ui().tap("确认修改")) << ui().lastError();
  loop().runFor(0.1);
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("change_password").size() == 2; }));
  EXPECT_EQ(aside(), std::optional<std::string>("new2")) << "kept aside before it went";
  EXPECT_EQ(PasswordKeychain::aside("lina"), std::nullopt) << "for the name that changed it alone";
  relaunch();  // the client stopped before the answer came
  loop().runFor(1.0);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << ui().describe();
  settleLauncher();
  server().clearControls();
  EXPECT_EQ(PasswordKeychain::password(), std::optional<std::string>("new1"));

  logout();
  ASSERT_TRUE(ui().tap("登录")) << ui().lastError();  // with the remembered name and password
  loop().runFor(0.1);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; })) << ui().describe();
  EXPECT_NE(overlayText(), "账户或密码错误, 请重试!");
  EXPECT_EQ(PasswordKeychain::password(), std::optional<std::string>("new2")) << "the server's is remembered";
  EXPECT_EQ(aside(), std::nullopt);
  offline();
  EXPECT_EQ(doLogin(kName, "new2", false), true) << "and signs in offline";
}

// The home of the child below (PasswordChangeChild).
constexpr const char* kChangeChildVariable = "ORVANE_PASSWORD_CHANGE_CHILD";

// The client killed as a change the server took settles: strace kills the
// child after each write of the credential store that settles it (each
// write is followed by the opening of the store's folder, to flush it).
// Whatever the kill left, the store holds the new password, remembered or
// aside, so that the next sign-in with the remembered one finds it (never
// only the old password, which the server no longer takes).
TEST(PasswordChangeKillTest, AKillAsTheChangeSettlesLeavesTheNewPasswordInTheStore) {
  if (!testsupport::ChildProcess::canTrace()) GTEST_SKIP() << "strace cannot trace here";
  // The store's writes in the child: the sign-in's, the password kept
  // aside, then the two that settle the change.
  for (const int write : {3, 4}) {
    SCOPED_TRACE("killed after store write " + std::to_string(write));
    testsupport::TempDir home;
    const std::string folder = base::files::join(home.path(), "Library/Keychains");
    const std::string store = base::files::join(folder, "credentials.json");
    auto child = testsupport::ChildProcess::runTraced(
        {"-f", "-qq", "-o", "/dev/null", "-P", folder, "-e", "trace=openat", "-e",
         "inject=openat:signal=KILL:when=" + std::to_string(write)},
        "PasswordChangeChild.*", {std::string(kChangeChildVariable) + "=" + home.path()});
    ASSERT_EQ(child.out.find("[       OK ]"), std::string::npos) << "not killed: " << child.out << child.err;
    ASSERT_NE(child.out.find("the change went"), std::string::npos) << child.out << child.err;
    security::CredentialStore kept(store);
    const auto remembered = kept.get(PasswordKeychain::kService, PasswordKeychain::kAccount);
    const auto aside =
        kept.get(PasswordKeychain::kService, std::string(PasswordKeychain::kAsideAccount) + "/" + kName);
    EXPECT_TRUE(remembered == std::optional<std::string>("new1") || aside == std::optional<std::string>("new1"))
        << "remembered " << remembered.value_or("none") << ", aside " << aside.value_or("none");
  }
}

class PasswordChangeChild : public PasswordAndVersionTest {
 protected:
  testsupport::TestApp::Options appOptions() override {
    testsupport::TestApp::Options options;
    if (const char* home = std::getenv(kChangeChildVariable)) options.home = home;
    return options;
  }
};

TEST_F(PasswordChangeChild, ChangesThePassword) {
  if (!std::getenv(kChangeChildVariable)) GTEST_SKIP() << "run by PasswordChangeKillTest only";
  ASSERT_NE(openSettings(), nullptr);
  ASSERT_TRUE(ui().tap("修改密码"));
  ui().settle();
  std::cout << "the change went" << std::endl;
  EXPECT_EQ(change(kPassword, "new1", "new1"), "密码修改成功! ");
}

// A reset cannot be read back: one whose answer was lost says that its
// outcome is unknown, never a failure that invites a second reset.
TEST_F(PasswordAndVersionTest, AResetWhoseAnswerWasLostSaysItsOutcomeIsUnknown) {
  launchToLogin();
  ASSERT_TRUE(ui().tap("忘记密码?"));
  ui().settle();
  server().setControl("reset_password", {.actThenCut = true});
  EXPECT_EQ(reset(kName, "张伟"), UserManager::kResetUnknownText);
  EXPECT_EQ(server().requestsFor("reset_password").size(), 1u);
}

class PasswordOnFullDiskTest : public testsupport::HomeOnSmallDisk<PasswordAndVersionTest> {};

// A change the server took on a full disk says so, and that the device
// could not store the new password; the remembered password is the new one
// all the same (the prefill, an offline sign-in), and it is written as soon
// as there is room.
TEST_F(PasswordOnFullDiskTest, AChangeTheDeviceCannotStoreIsToldAndTheRememberedPasswordFollowsTheServer) {
  ASSERT_NE(openSettings(), nullptr);
  ASSERT_TRUE(ui().tap("修改密码"));
  ui().settle();
  const std::string credentials = security::CredentialStore::shared().filePath();
  auto stored = [&] { return security::CredentialStore(credentials).get(PasswordKeychain::kService, PasswordKeychain::kAccount); };
  ASSERT_TRUE(disk.fill());
  EXPECT_EQ(change(kPassword, "new1", "new1"),
            std::string(UserManager::kChangedText) + UserManager::kNotStoredText + DataManager::kNoSpaceText);
  EXPECT_EQ(stored(), std::optional<std::string>(kPassword)) << "the disk took nothing";
  EXPECT_EQ(PasswordKeychain::password(), std::optional<std::string>("new1"));
  offline();
  EXPECT_EQ(doLogin(kName, kPassword, false), false);
  EXPECT_EQ(doLogin(kName, "new1", false), true);

  disk.unfill();
  EXPECT_EQ(PasswordKeychain::password(), std::optional<std::string>("new1"));
  EXPECT_EQ(stored(), std::optional<std::string>("new1")) << "written once there is room";
}

TEST_F(PasswordAndVersionTest, TheResetFormFromTheLoginScreenReturnsToANewLoginScreen) {
  launchToLogin();
  ASSERT_TRUE(ui().tap("忘记密码?"));
  ui().settle();
  ASSERT_NE(rootStackTop<ResetPasswordViewController>(), nullptr);

  EXPECT_EQ(reset("", "张伟"), "请输入登录名！");
  EXPECT_EQ(reset(kName, ""), "请输入姓名！");
  EXPECT_TRUE(server().requestsFor("reset_password").empty());
  EXPECT_EQ(reset(kName, " "), "重置密码失败! ") << "a blank counts as filled here";
  EXPECT_EQ(reset(kName, "李娜"), "重置密码失败! ");
  EXPECT_EQ(reset(kName, "张伟"), "重置密码成功! ");
  auto sent = server().requestsFor("reset_password").back();
  EXPECT_EQ(sent.param("login_name"), kName);
  EXPECT_EQ(sent.param("user_name"), "张伟");

  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_NE(rootAs<LoginViewController>(), nullptr);
}

// The form shows no spinner: while a reset's answer is out, a second tap on
// 提交 sends nothing and says so; once answered, a reset goes out again.
TEST_F(PasswordAndVersionTest, WhileAResetsAnswerIsOutASecondTapSendsNothing) {
  launchToLogin();
  ASSERT_TRUE(ui().tap("忘记密码?"));
  ui().settle();
  ASSERT_NE(rootStackTop<ResetPasswordViewController>(), nullptr);
  fill("@login_name", kName);
  fill("@user_name", "张伟");
  {
    testsupport::HeldAnswer held(server(), "reset_password");
    ASSERT_TRUE(ui().tap("提交")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("reset_password").size() == 1; }));
    EXPECT_FALSE(ui().tap("提交"));
    EXPECT_EQ(ui().lastError(), UserManager::kResetRefusal);
  }
  EXPECT_EQ(waitForText(), UserManager::kResetText);
  loop().runFor(2.0);
  EXPECT_EQ(server().requestsFor("reset_password").size(), 1u);

  EXPECT_EQ(reset(kName, "张伟"), UserManager::kResetText);
  EXPECT_EQ(server().requestsFor("reset_password").size(), 2u);
}

TEST_F(PasswordAndVersionTest, TheResetFormFromSettingsReturnsToSettings) {
  ASSERT_NE(openSettings(), nullptr);
  auto* settings = ui().visibleScreen();
  ASSERT_TRUE(ui().tap("重置密码"));
  ui().settle();
  ASSERT_NE(dynamic_cast<ResetPasswordViewController*>(ui().visibleScreen()), nullptr);
  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_EQ(ui().visibleScreen(), settings);
}

TEST_F(PasswordAndVersionTest, ANewerBuildIsOfferedOnceAndInstalledFromItsLink) {
  ui::Bundle::main().setInfoValue("CFBundleVersion", "0.9.1");
  launchToLogin();
  ASSERT_TRUE(waitFor([&] { return prompt() != nullptr; }));
  auto alert = prompt();
  EXPECT_EQ(alert->title, "Halvero升级提示");
  EXPECT_EQ(alert->message, "目前有新版本,请更新");
  EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"暂不升级", "立即升级"}));
  EXPECT_EQ(server().requestsFor("version_check")[0].param("version"), "0.9.1");
  EXPECT_EQ(server().requestsFor("version_check")[0].param("device"), "1");

  // Becoming active again while it is up: still one prompt.
  base::NotificationCenter::defaultCenter().post("checkVer");
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("version_check").size() == 2; }));
  waitForNetwork();
  EXPECT_EQ(ui::Application::shared().alerts().size(), 1u);

  // "暂不升级" lets the next check prompt again.
  ASSERT_TRUE(ui().answerAlert("暂不升级"));
  EXPECT_EQ(AppDelegate::shared()->upadteAlertView, nullptr);
  base::NotificationCenter::defaultCenter().post("checkVer");
  ASSERT_TRUE(waitFor([&] { return prompt() != nullptr; }));

  ASSERT_TRUE(ui().answerAlert("立即升级"));
  EXPECT_EQ(exitCode, 0);
  ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
  EXPECT_EQ(ui::Application::shared().openedURLs().back(), AppDelegate::upgradeLink());
  // The manifest's setting is unset: it lies on the portal's host.
  const std::string portal = app().baseUrl().substr(0, app().baseUrl().size() - 3);
  EXPECT_EQ(AppDelegate::upgradeLink(), "itms-services://?action=download-manifest&url=" +
                                            base::strings::encodeQueryValue(portal + "/app/manifest.plist"));
}

TEST_F(PasswordAndVersionTest, TheSameBuildIsNotOfferedAndTheSettingsRowSaysSo) {
  ASSERT_NE(openSettings(), nullptr);
  EXPECT_EQ(prompt(), nullptr);
  EXPECT_EQ(server().requestsFor("version_check").size(), 1u) << "one check at the login screen's first appearance";

  ASSERT_TRUE(ui().tap("检查更新"));
  EXPECT_TRUE(spinnerUp());
  EXPECT_EQ(overlayText(), "升级检查中,请稍后...");
  loop().runFor(0.1);
  ASSERT_TRUE(waitFor([&] { return overlayText() == "您已经是最新版本！"; }));
  EXPECT_EQ(prompt(), nullptr);
  loop().runFor(2.0);

  // A check that fails leaves no spinner on screen: the row closes its own
  // when the failure is reported.
  server().setControl("version_check", {.dropAfterBytes = 0});
  ASSERT_TRUE(ui().tap("检查更新"));
  loop().runFor(0.1);
  auto spinnerGone = [] { return ShowManager::sharedManager().hud == nullptr; };
  for (int i = 0; i < 400 && !spinnerGone(); ++i) {
    waitForNetwork();
    if (!spinnerGone()) loop().runFor(0.01);
  }
  EXPECT_TRUE(spinnerGone());

  offline();
  ASSERT_TRUE(ui().tap("检查更新"));
  EXPECT_EQ(overlayText(), "网络连接失败! ");
}

TEST_F(PasswordAndVersionTest, TheLoginScreenChecksTheVersionOncePerRun) {
  signIn();
  // Logout shows a second login screen in the same run.
  auto* launcher = rootStackTop<MainViewController>();
  launcher->popover->dismiss();
  ASSERT_TRUE(ui().tap("注销"));
  ui().settle();
  ASSERT_NE(rootAs<LoginViewController>(), nullptr);
  waitForNetwork();
  EXPECT_EQ(server().requestsFor("version_check").size(), 1u);
}

}  // namespace
}  // namespace shelltest
