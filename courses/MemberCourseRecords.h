#pragma once
// What this run keeps about an action on a course until it is settled (an
// elect the server took without its enrolment, a rating whose answer was
// lost), by the member signed in and the course: another member signed in
// later finds none. One set per kind of record: hold it as an application
// context's single.
//
//   struct Rating { int32_t score; std::string comment; };
//   auto& unconfirmed = base::AppContext::current().single<MemberCourseRecords<Rating>>();
//   unconfirmed.keep("1001", rating);
//   if (const Rating* earlier = unconfirmed.find("1001")) ...
//
// Main thread (the member is the service hub's signed-in user).

#include <map>
#include <string>
#include <utility>

#include "core/net/DeviceRequest.h"

template <typename T>
class MemberCourseRecords {
 public:
  // The signed-in member's record of the course, or nullptr.
  const T* find(const std::string& course) const {
    auto it = records_.find(key(course));
    return it == records_.end() ? nullptr : &it->second;
  }
  void keep(const std::string& course, T record) { records_[key(course)] = std::move(record); }
  void forget(const std::string& course) { records_.erase(key(course)); }

 private:
  static std::pair<std::string, std::string> key(const std::string& course) { return {device::userID(), course}; }
  std::map<std::pair<std::string, std::string>, T> records_;
};
