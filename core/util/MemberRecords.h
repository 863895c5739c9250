#pragma once
// What this run keeps about a member's action until it is settled (an
// elect the server took without its enrolment, a rating or a chat message
// whose answer was lost), by the member signed in and a key of the action
// (a course, a class and the message's text): another member signed in
// later finds none; the same member signed in again finds theirs. One set
// per kind of record: hold it as an application context's single.
//
//   struct Rating { int32_t score; std::string comment; };
//   auto& unconfirmed = base::AppContext::current().single<MemberRecords<Rating>>();
//   unconfirmed.keep("1001", rating);
//   if (const Rating* earlier = unconfirmed.find("1001")) ...
//
// Main thread (the member is the service hub's signed-in user).

#include <map>
#include <string>
#include <utility>

#include "core/net/DeviceRequest.h"

template <typename T>
class MemberRecords {
 public:
  // The signed-in member's record under `key`, or nullptr.
  const T* find(const std::string& key) const {
    auto it = records_.find(memberKey(key));
    return it == records_.end() ? nullptr : &it->second;
  }
  void keep(const std::string& key, T record) { records_[memberKey(key)] = std::move(record); }
  void forget(const std::string& key) { records_.erase(memberKey(key)); }

 private:
  static std::pair<std::string, std::string> memberKey(const std::string& key) { return {device::userID(), key}; }
  std::map<std::pair<std::string, std::string>, T> records_;
};
