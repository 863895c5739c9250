#pragma once
// The wrapper of the push-notification service: starts it, registers the
// device and its notification settings, and keeps the device's subscription
// tags in step with the notice channels the server names for the user
// ("notice!register", answer type 20). Nothing in the client creates it or
// calls it; an implementation that starts it behaves as written here.
//
// Settings: "push_app_id" (the access identifier, a 32-bit number) and
// "push_app_key" (12 characters); no values are shipped.
//
// THREADS: main thread.

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/PushService.h"

namespace base {
class AppContext;
}

class PushManager {
 public:
  // The user default holding the subscribed tags (notice-channel uuids).
  static constexpr const char* kTagsKey = "PushTags";
  static constexpr const char* kCategory = "INVITE_CATEGORY";
  static constexpr const char* kAction = "ACCEPT_IDENTIFIER";

  explicit PushManager(base::AppContext& context);
  static PushManager& sharedManager();

  // The service client; a plain one that does nothing unless replaced.
  std::shared_ptr<PushService> service = std::make_shared<PushService>();

  // Fetches the user's notice channels ("notice_register.json") and hands
  // them to setTag. A fetch that brings nothing changes no subscription.
  void setPushTag();
  // Subscribes each non-empty tag the stored list lacks ("set uuid = %@"),
  // unsubscribes each stored tag the new list lacks ("del uuid = %@"), and
  // stores a non-empty new list.
  void setTag(const std::vector<std::string>& tags);
  // The stored tags.
  std::vector<std::string> storedTags() const;

  void registerStatus(const std::map<std::string, std::any>& launchOptions);
  void registerPush();
  void registerDevice(const std::string& deviceToken);
  void registerLocalNotification(const std::map<std::string, std::any>& userInfo);
  void registerRemoteNotification(const std::map<std::string, std::any>& userInfo);

 private:
  base::AppContext& context_;
};
