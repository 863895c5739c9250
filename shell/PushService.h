#pragma once
// The boundary to the closed push-notification service client that
// PushManager wraps. The client links no such service: the default
// implementation accepts every call and does nothing, and nothing in the
// client starts the wrapper.

#include <any>
#include <cstdint>
#include <map>
#include <string>

class PushService {
 public:
  virtual ~PushService() = default;

  // Starts the service with the access identifier and key; true when the
  // service asks the device to register again.
  virtual bool start(uint32_t accessId, const std::string& accessKey) { return false; }
  virtual bool isUnregistered() { return false; }
  // The launch options handed to the service's launch handling.
  virtual void handleLaunch(const std::map<std::string, std::any>& launchOptions) {}
  // Registers the notification settings (badge, sound, alert) with one
  // category of actions, then the device for remote notifications.
  virtual void registerNotificationSettings(const std::string& category, const std::string& actionIdentifier,
                                            const std::string& actionTitle) {}
  // The device token as the service writes it.
  virtual std::string deviceTokenText(const std::string& token) { return ""; }
  virtual void setChannel(const std::string& channel, const std::string& serverName) {}
  virtual void registerDevice(const std::string& token) {}
  virtual void handleLocalNotification(const std::map<std::string, std::any>& userInfo, const std::string& key,
                                       const std::string& value) {}
  virtual void deleteLocalNotification() {}
  virtual void handleReceivedNotification(const std::map<std::string, std::any>& userInfo) {}
  virtual void setTag(const std::string& tag) {}
  virtual void deleteTag(const std::string& tag) {}
};
