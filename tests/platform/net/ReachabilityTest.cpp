// Reachability: the probe host decides Wi-Fi or none, tests set the state
// directly (cellular included), and changes are posted on the main loop.

#include <gtest/gtest.h>

#include <any>

#include "SampleServer.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Settings.h"
#include "platform/net/Reachability.h"
#include "tests/support/TestApp.h"

namespace {

using net::NetworkStatus;
using net::Reachability;

class ReachabilityTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    token_ = base::NotificationCenter::defaultCenter().observe(
        Reachability::kChangedNotification, [this](const base::Notification& n) {
          senders_.push_back(n.sender);
          posted_.push_back(std::any_cast<NetworkStatus>(n.object));
        });
  }
  void TearDown() override {
    token_.reset();  // before the context and its notification centre go
    TestAppTest::TearDown();
  }
  void setProbe(const std::string& value) { app().ctx().settings().set(base::Settings::kProbeHost, value); }

  base::NotificationCenter::Token token_;
  std::vector<NetworkStatus> posted_;
  std::vector<const void*> senders_;
};

TEST_F(ReachabilityTest, TheProbeHostDecidesBetweenWiFiAndNone) {
  auto& reach = Reachability::shared();
  EXPECT_EQ(&reach, &app().ctx().single<Reachability>());
  std::string port = std::to_string(app().server().port());

  // Empty setting: the base address's host and port.
  EXPECT_EQ(reach.probeTarget(), "127.0.0.1:" + port);
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::WiFi);
  EXPECT_TRUE(reach.isReachable());
  EXPECT_TRUE(reach.isReachableViaWiFi());
  EXPECT_FALSE(reach.isReachableViaCellular());

  sample::Server gone;
  ASSERT_TRUE(gone.start());
  std::string closedPort = std::to_string(gone.port());
  gone.stop();
  struct Case {
    std::string setting, target;
    NetworkStatus status;
  };
  for (const auto& c : std::vector<Case>{{"127.0.0.1:" + port, "127.0.0.1:" + port, NetworkStatus::WiFi},
                                         {" localhost:" + port + " ", "localhost:" + port, NetworkStatus::WiFi},
                                         {"127.0.0.1:" + closedPort, "127.0.0.1:" + closedPort, NetworkStatus::None},
                                         {"[::1]:" + closedPort, "[::1]:" + closedPort, NetworkStatus::None},
                                         {"no-such-host.invalid", "no-such-host.invalid:80", NetworkStatus::None}}) {
    SCOPED_TRACE(c.setting);
    setProbe(c.setting);
    EXPECT_EQ(reach.probeTarget(), c.target);
    EXPECT_EQ(reach.currentStatus(), c.status);
  }
  app().loop().drain();
  EXPECT_TRUE(posted_.empty());  // queries alone announce nothing
}

TEST_F(ReachabilityTest, WithTheDefaultProbeTheServerItselfDecides) {
  auto& reach = Reachability::shared();
  ASSERT_EQ(app().ctx().settings().get(base::Settings::kProbeHost), "");
  // The server answers: the network is up.
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::WiFi);
  // The server is down: the client reads that as no network at all.
  sample::Server gone;
  ASSERT_TRUE(gone.start());
  const std::string down = gone.baseUrl(), up = app().ctx().settings().baseUrl();
  gone.stop();
  app().ctx().settings().set(base::Settings::kBaseUrl, down);
  const std::string target = "127.0.0.1:" + std::to_string(gone.port());
  EXPECT_EQ(reach.probeTarget(), target);
  base::log::Capture log;
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::None);
  // No request goes out, so the log says where the probe tried: once, not
  // at every probe.
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::None);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"network: " + target + " does not accept a connection: no network"}));
  app().ctx().settings().set(base::Settings::kBaseUrl, up);
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::WiFi);
  EXPECT_TRUE(log.contains("accepts connections again")) << log.lines().back();
}

TEST_F(ReachabilityTest, AnOverrideSetsTheStateAndPostsChangesOnTheMainLoop) {
  auto& reach = Reachability::shared();
  reach.setOverride(NetworkStatus::Cellular);
  EXPECT_TRUE(posted_.empty());  // not from inside the call
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::Cellular);
  EXPECT_TRUE(reach.isReachable());
  EXPECT_TRUE(reach.isReachableViaCellular());
  EXPECT_FALSE(reach.isReachableViaWiFi());
  app().loop().drain();
  ASSERT_EQ(posted_, std::vector<NetworkStatus>{NetworkStatus::Cellular});
  EXPECT_EQ(senders_[0], &reach);

  reach.setOverride(NetworkStatus::Cellular);  // no change, no post
  reach.setOverride(NetworkStatus::None);
  EXPECT_FALSE(reach.isReachable());
  reach.setOverride(NetworkStatus::WiFi);
  reach.clearOverride();  // the probe says Wi-Fi too: no change
  app().loop().drain();
  EXPECT_EQ(posted_, (std::vector<NetworkStatus>{NetworkStatus::Cellular, NetworkStatus::None, NetworkStatus::WiFi}));
  EXPECT_FALSE(reach.override().has_value());

  reach.setOverride(NetworkStatus::None);
  reach.clearOverride();
  app().loop().drain();
  EXPECT_EQ(posted_.back(), NetworkStatus::WiFi);
  EXPECT_EQ(posted_.size(), 5u);
}

TEST_F(ReachabilityTest, TheMonitorPostsWhenTheProbeHostGoesAndComesBack) {
  sample::Server::Options o;
  sample::Server probe(o);
  ASSERT_TRUE(probe.start());
  int port = probe.port();
  setProbe("127.0.0.1:" + std::to_string(port));
  auto& reach = Reachability::shared();
  reach.startNotifier(0.02);
  EXPECT_TRUE(reach.isNotifierRunning());
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::WiFi);
  probe.stop();
  ASSERT_TRUE(app().loop().runUntil([&] { return !posted_.empty(); }, 20));
  EXPECT_EQ(posted_, std::vector<NetworkStatus>{NetworkStatus::None});  // the starting state was not posted
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::None);

  // Back on the same port.
  sample::Server::Options again;
  again.port = port;
  sample::Server back(again);
  ASSERT_TRUE(back.start());
  ASSERT_TRUE(app().loop().runUntil([&] { return posted_.size() == 2; }, 20));
  EXPECT_EQ(posted_.back(), NetworkStatus::WiFi);

  // An override wins over the monitor's probes.
  reach.setOverride(NetworkStatus::Cellular);
  app().loop().runUntil([] { return false; }, 0.1);
  EXPECT_EQ(reach.currentStatus(), NetworkStatus::Cellular);
  EXPECT_EQ(posted_.back(), NetworkStatus::Cellular);
  reach.stopNotifier();
  EXPECT_FALSE(reach.isNotifierRunning());
}

}  // namespace
