/*
 * Wraps the push-notification service client. registerStatus starts it with the access id and key
 * from settings, registerDevice hands over the token, and the notification handlers forward
 * payloads. setPushTag keeps the device's tag subscriptions matched with the channel ids the
 * server returns. The subscribed tags are kept in user defaults under kTagsKey, and setTag diffs
 * each new list against that stored list. Every service call goes through the replaceable
 * `service` pointer.
 */
#include "shell/PushManager.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/net/DeviceRequest.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"

PushManager::PushManager(base::AppContext& context) : context_(context) {}

PushManager& PushManager::sharedManager() { return base::AppContext::current().single<PushManager>(); }

void PushManager::setPushTag() {
  auto& dm = DataManager::sharedManager();
  // The id comes from the server: encoded, it stays one query value.
  std::string url = base::strings::formatAt(
      "%@/device/notice!register.do?user_id=%@",
      {context_.settings().baseUrl(), base::strings::encodeQueryValue(device::userID())});
  // The callback captures this. A failed fetch yields no list and returns early, so the current
  // subscriptions and the stored list stay as they are.
  dm.parseJsonData(url, "notice_register.json", false, jsontype::kPushTags,
                   [this](const std::optional<JsonList>& list) {
                     if (!list) return;
                     std::vector<std::string> tags;
                     for (const auto& value : jsonlist::all<nlohmann::json>(*list))
                       tags.push_back(value.is_string() ? value.get<std::string>() : base::textOf(value));
                     setTag(tags);
                   });
}

std::vector<std::string> PushManager::storedTags() const {
  nlohmann::json stored;
  std::vector<std::string> tags;
  // A missing or non-array stored value gives an empty list, and every non-empty incoming tag is
  // then subscribed.
  if (!context_.userDefaults().getValue(kTagsKey, stored) || !stored.is_array()) return tags;
  for (const auto& t : stored)
    if (t.is_string()) tags.push_back(t.get<std::string>());
  return tags;
}

void PushManager::setTag(const std::vector<std::string>& tags) {
  const std::vector<std::string> stored = storedTags();
  auto contains = [](const std::vector<std::string>& list, const std::string& t) {
    return std::find(list.begin(), list.end(), t) != list.end();
  };
  for (const std::string& tag : tags) {
    // Stored tags are skipped so they are not subscribed twice; empty tags are never subscribed.
    if (tag.empty() || contains(stored, tag)) continue;
    service->setTag(tag);
    base::log::line("set uuid = " + tag);
  }
  // Example: stored [a, b] with new [b, c] subscribes c above and unsubscribes a here.
  for (const std::string& tag : stored) {
    if (contains(tags, tag)) continue;
    service->deleteTag(tag);
    base::log::line("del uuid = " + tag);
  }
  // An empty new list has already unsubscribed every stored tag, but the stored list is left as it
  // was. Example: stored [a] with new [] deletes a and still stores [a].
  if (tags.empty()) return;
  // An empty tag is never subscribed, so it is not kept either.
  std::vector<std::string> kept;
  for (const std::string& tag : tags)
    if (!tag.empty()) kept.push_back(tag);
  auto& defaults = context_.userDefaults();
  // Duplicates in the new list are stored as given.
  defaults.setValue(kTagsKey, nlohmann::json(kept));
  defaults.synchronize();
}

void PushManager::registerStatus(const std::map<std::string, std::any>& launchOptions) {
  // Parsed in base 10. A missing or non-numeric setting gives 0, and a value above 32 bits is
  // reduced modulo 2^32 by the cast.
  const auto id = static_cast<uint32_t>(std::strtoul(context_.settings().get("push_app_id").c_str(), nullptr, 10));
  // The notification settings are registered only when start asks for it and the device is not
  // unregistered. The launch options are handed over in every case.
  if (service->start(id, context_.settings().get("push_app_key")) && !service->isUnregistered()) registerPush();
  service->handleLaunch(launchOptions);
  base::log::line("push service launch handled");
}

void PushManager::registerPush() { service->registerNotificationSettings(kCategory, kAction, "Accept"); }

void PushManager::registerDevice(const std::string& deviceToken) {
  std::string text = service->deviceTokenText(deviceToken);
  // The channel is set before the device registers with the service.
  service->setChannel("appstore", "orvane");
  service->registerDevice(deviceToken);
  base::log::line("deviceTokenStr is " + text);
}

void PushManager::registerLocalNotification(const std::map<std::string, std::any>& userInfo) {
  service->handleLocalNotification(userInfo, "clockID", "myid");
  // The local notification is handed to the service first, then deleted.
  service->deleteLocalNotification();
}

void PushManager::registerRemoteNotification(const std::map<std::string, std::any>& userInfo) {
  service->handleReceivedNotification(userInfo);
}
