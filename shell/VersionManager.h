#pragma once
// Asks the server whether a build newer than the installed one exists.
//
//   VersionManager::sharedManager().doVersionCheck(
//       [](bool newer) { if (newer) AppDelegate::shared()->showAlertView(false); },
//       [](const net::HttpError* error) { ... });   // nullptr: offline
//
// The request is a GET of "%@/device/version_check.do?version=%@&device=1"
// with the installed "CFBundleVersion". The answer is a JSON object
// {"status": 1, "version": "<latest build>", "update": 1 | 0}: a newer build
// exists exactly when "status" and "update" are both 1 (the sample server
// documents how it decides). Any other answer means no newer build.
//
// THREADS: call on the main thread; exactly one callback runs, on the main
// thread (offline: at once, with nullptr).

#include <functional>
#include <string>

namespace base {
class AppContext;
}
namespace net {
struct HttpError;
}

class VersionManager {
 public:
  using SuccessBlock = std::function<void(bool newer)>;
  using FailBlock = std::function<void(const net::HttpError* error)>;

  explicit VersionManager(base::AppContext& context);
  static VersionManager& sharedManager();

  // The check puts up no overlay and so takes none down: a caller that
  // shows a spinner for it (the settings row) closes its own, and a text up
  // meanwhile (a failed restore on the login screen) stays readable.
  void doVersionCheck(SuccessBlock success, FailBlock failure);

  // The installed build: the bundle's "CFBundleVersion".
  static std::string installedVersion();
  // Whether an answer of the version check reports a newer build.
  static bool reportsNewerBuild(const std::string& body);

 private:
  base::AppContext& context_;
};
