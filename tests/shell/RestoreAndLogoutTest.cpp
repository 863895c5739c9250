// A remembered sign-in restored at the next start, the offline sign-in
// against the remembered account, and logout.
#include <nlohmann/json.hpp>

#include "core/model/Download.h"
#include "core/model/Login.h"
#include "core/store/FileManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "shell/ADViewController.h"
#include "shell/LoginViewController.h"
#include "shell/MainViewController.h"
#include "shell/PasswordKeychain.h"
#include "tests/shell/ShellTestSupport.h"

namespace shelltest {
namespace {

class RestoreAndLogoutTest : public ShellTest {
 protected:
  // Signs in, then starts the client again; the splash is up.
  void signInThenRelaunch() {
    signIn();
    ASSERT_NE(rootStackTop<MainViewController>(), nullptr);
    relaunch();
  }
  void logout() {
    // The urgent-notice pop-up, when it came, covers the bar: close it first.
    ui().close();
    ASSERT_TRUE(ui().tap("注销")) << ui().lastError();
    ui().settle();
  }
};

TEST_F(RestoreAndLogoutTest, ARestartRestoresTheSignInAfterTheStatusCall) {
  signInThenRelaunch();
  EXPECT_FALSE(hub().login) << "a new run starts without a record";
  loop().runFor(1.0);
  ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
  auto asked = server().requestsFor("user_status");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("user_id"), kUserID);
  ASSERT_TRUE(hub().login);
  EXPECT_EQ(hub().login->ID, kUserID);
  EXPECT_EQ(FileManager::sharedManager().QoDownloadPath(),
            base::files::join(app().ctx().documentsDirectory(), kUserID));
  EXPECT_TRUE(server().requestsFor("login").size() == 1u) << "no second sign-in";
  EXPECT_EQ(overlayText(), "") << "restored with the server: nothing to say";
}

TEST_F(RestoreAndLogoutTest, TheStatusCallDecidesAndANoAnswerKeepsTheSignIn) {
  struct Case {
    const char* what;
    std::function<void(sample::Server&)> arrange;
    bool restored;
  };
  const std::vector<Case> cases = {
      {"refused", [](sample::Server& s) {
         s.handle("user_status", [](const sample::RecordedRequest&) { return sample::textResponse("0"); });
       }, false},
      {"error page", [](sample::Server& s) { s.setControl("user_status", {.status = 500}); }, false},
      {"no answer", [](sample::Server& s) { s.setControl("user_status", {.dropAfterBytes = 0}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    signInThenRelaunch();
    c.arrange(server());
    loop().runFor(1.0);
    ASSERT_TRUE(waitFor([&] { return rootAs<ADViewController>() == nullptr; }));
    if (c.restored) {
      EXPECT_NE(rootStackTop<MainViewController>(), nullptr);
      EXPECT_TRUE(defaults().boolForKey("NotLogin"));
      continue;
    }
    EXPECT_NE(rootAs<LoginViewController>(), nullptr);
    EXPECT_EQ(overlayText(), "该账号无权限, 请更换账号! ");
    EXPECT_TRUE(defaults().has("NotLogin"));
    EXPECT_FALSE(defaults().boolForKey("NotLogin"));
    // The login screen's version check answers meanwhile and leaves the text
    // up for its two seconds.
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("version_check").size() == 2; }));
    waitForNetwork();
    loop().runFor(1.9);
    EXPECT_EQ(overlayText(), "该账号无权限, 请更换账号! ");
    loop().runFor(0.1);
    EXPECT_EQ(overlayText(), "");
    // The next start goes straight to the login screen.
    relaunch();
    server().clearRequests();
    loop().runFor(1.0);
    EXPECT_NE(rootAs<LoginViewController>(), nullptr);
    EXPECT_TRUE(server().requestsFor("user_status").empty());
  }
}

TEST_F(RestoreAndLogoutTest, AChangedServerAddressRefusesTheRestoreAndItsTextStaysReadable) {
  signInThenRelaunch();
  app().ctx().settings().set(base::Settings::kBaseUrl, app().baseUrl() + "/other");
  loop().runFor(1.0);
  EXPECT_NE(rootAs<LoginViewController>(), nullptr);
  EXPECT_EQ(overlayText(), "登陆错误, 请重试! ");
  EXPECT_FALSE(defaults().boolForKey("NotLogin"));
  // The login screen's version check answers meanwhile; it put up no
  // overlay and takes none down: the text stays its full two seconds.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& r : server().requests())
      if (r.path == "/tm/other/device/version_check.do") return true;
    return false;
  }));
  waitForNetwork();
  loop().runFor(1.9);
  EXPECT_EQ(overlayText(), "登陆错误, 请重试! ");
  loop().runFor(0.1);
  EXPECT_EQ(overlayText(), "");
}

TEST_F(RestoreAndLogoutTest, OfflineTheRememberedRecordDecides) {
  signInThenRelaunch();
  offline();
  loop().runFor(1.0);
  EXPECT_NE(rootStackTop<MainViewController>(), nullptr);
  EXPECT_TRUE(server().requestsFor("user_status").empty());
  EXPECT_EQ(overlayText(), "网络不可用,已离线登录") << "restored without the server: said as such";

  // A remembered record without permission.
  nlohmann::json record;
  ASSERT_TRUE(defaults().getValue("user_10001", record));
  record["status"] = 0;
  defaults().setValue("user_10001", record);
  relaunch();
  offline();
  loop().runFor(1.0);
  EXPECT_NE(rootAs<LoginViewController>(), nullptr);
  EXPECT_EQ(overlayText(), "该账号无权限, 请更换账号! ");
}

TEST_F(RestoreAndLogoutTest, LogoutStopsDownloadsAndPrefillsTheLoginScreen) {
  signIn();
  hub().downloadCourseList.push_back(std::make_shared<Download>());
  // The logout sits where a back button would: `back` does not press it,
  // and says what a tap on it does.
  ui().close();
  EXPECT_FALSE(ui().back());
  EXPECT_EQ(ui().lastError(),
            "no back button on this screen (\"注销\" is a button of its own: it signs out at once, back to the "
            "login screen)");
  ASSERT_NE(rootStackTop<MainViewController>(), nullptr);
  logout();
  auto* login = rootAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(hub().downloadCourseList.empty());
  EXPECT_FALSE(defaults().has("NotLogin"));
  EXPECT_TRUE(hub().login) << "the record stays until the next sign-in";
  EXPECT_EQ(login->userName->text(), kName);
  EXPECT_EQ(login->password->text(), kPassword);
  EXPECT_EQ(ui().describe().find(kPassword), std::string::npos) << "the password field is masked";
  // The next start shows the login screen.
  relaunch();
  loop().runFor(1.0);
  EXPECT_NE(rootAs<LoginViewController>(), nullptr);
}

TEST_F(RestoreAndLogoutTest, OfflineSignInAcceptsOnlyTheRememberedAccount) {
  signIn();
  logout();
  relaunch();  // a run that never signs in online
  loop().runFor(1.0);
  offline();
  const size_t posts = server().requestsFor("login").size();

  struct Case {
    std::string name, password;
  };
  for (const Case& c : {Case{kName, "wrong"}, Case{"lina", kPassword}}) {
    SCOPED_TRACE(c.name + "/" + c.password);
    submitLogin(c.name, c.password);
    loop().runFor(0.1);
    loop().runFor(0.5);
    EXPECT_EQ(overlayText(), "网络连接失败! ");
    EXPECT_NE(rootAs<LoginViewController>(), nullptr);
    EXPECT_FALSE(hub().login);
    loop().runFor(2.0);
  }
  submitLogin(kName, kPassword);
  loop().runFor(0.1);
  ASSERT_NE(rootStackTop<MainViewController>(), nullptr);
  ASSERT_TRUE(hub().login);
  EXPECT_EQ(hub().login->ID, kUserID);
  EXPECT_EQ(hub().login->realName.textValue(), "张伟");
  EXPECT_EQ(server().requestsFor("login").size(), posts) << "nothing was sent";
  // The member is told that they work offline, on the launcher.
  loop().runFor(0.5);
  EXPECT_EQ(overlayText(), "网络不可用,已离线登录");
}

}  // namespace
}  // namespace shelltest
