#pragma once
// Whether the network is up, and over what.
//
// In this client the state is Wi-Fi while the probe host accepts a TCP
// connection and none otherwise. The probe host is the setting "probe_host"
// ("host" or "host:port"; empty: the host and port of the base address).
// Tests and the terminal set the state directly with setOverride(),
// cellular included.
//
//   auto& reach = net::Reachability::shared();       // single of the AppContext
//   if (reach.isReachable()) ...                     // any thread
//   auto token = base::NotificationCenter::defaultCenter().observe(
//       net::Reachability::kChangedNotification,
//       [&](const base::Notification& n) { use(reach.currentStatus()); });
//   reach.startNotifier();                           // probe periodically
//   reach.setOverride(net::NetworkStatus::Cellular); // tests: posts a change
//
// Change notification: kChangedNotification ("NetworkReachabilityChanged"),
// posted on the main run loop (never synchronously from the call that caused
// it), sender the Reachability object, object the new NetworkStatus. It is
// posted on every change of the reported state: an override that differs
// from the state before it, clearing an override, or a probe of the running
// monitor that differs from the previous one. Starting the monitor does not
// post the state it starts with.
//
// Queries: with an override, its state; while the monitor runs, the state of
// its latest probe; otherwise a probe made there and then (a TCP connect of
// at most kProbeTimeout seconds).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace base {
class AppContext;
}

namespace net {

enum class NetworkStatus { None, WiFi, Cellular };

// "none", "wifi", "cellular".
const char* toString(NetworkStatus status);

class Reachability {
 public:
  static constexpr const char* kChangedNotification = "NetworkReachabilityChanged";
  static constexpr double kProbeTimeout = 2.0;

  explicit Reachability(base::AppContext& context);
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  static Reachability& shared();

  // Any thread.
  NetworkStatus currentStatus();
  bool isReachable() { return currentStatus() != NetworkStatus::None; }
  bool isReachableViaWiFi() { return currentStatus() == NetworkStatus::WiFi; }
  bool isReachableViaCellular() { return currentStatus() == NetworkStatus::Cellular; }

  // The monitor: probes once on the calling thread (the state it starts
  // from, not posted), then every `interval` real seconds on a thread of its own.
  void startNotifier(double interval = 5.0);
  void stopNotifier();
  bool isNotifierRunning() const;

  // Sets the reported state, whatever the probe says, until clearOverride().
  void setOverride(NetworkStatus status);
  // Back to probing (probes once at once to know the state).
  void clearOverride();
  std::optional<NetworkStatus> override() const;

  // "host:port" probed (from the settings, read at each probe).
  std::string probeTarget() const;
  // One probe now, on the calling thread, ignoring any override.
  NetworkStatus probe() const;

 private:
  void monitorLoop(double interval);
  void report(NetworkStatus status);  // a probe's result: records, posts when changed
  void post(NetworkStatus status);    // the change notification, on the main loop

  base::AppContext& context_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<NetworkStatus> override_;
  std::optional<NetworkStatus> reported_;  // last state reported
  mutable std::optional<NetworkStatus> probed_;  // last probe's result, for the log
  bool monitoring_ = false;
  bool stop_ = false;
  std::thread monitor_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace net
