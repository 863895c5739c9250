#pragma once
// The list a server answer maps to (DataManager::getDownloadArray), chosen by
// the answer type. Elements are held in std::any; what each holds depends on
// the type:
//
//   type          elements
//   1             two JsonList: Comment of "comment"; then one Comment of
//                 "mycomment", or none when that object is empty
//   2, 7, 12      std::shared_ptr<Course> (parse type 0, 1, 2)
//   3             std::shared_ptr<CourseCategory>
//   4, 14, 19,    nlohmann::json, the elements of the answer's list
//   20, 22
//   6             four JsonList: "recommend_big" (json), "recommend_small"
//                 (std::shared_ptr<const nlohmann::json>, a group each),
//                 the teacher groups (std::shared_ptr<Teacher>),
//                 "category" (std::shared_ptr<const nlohmann::json>): the
//                 groups are shared, so taking them costs no copy of
//                 their tiles
//   8, 21, 26     one nlohmann::json: the whole answer
//   10, 11        std::shared_ptr<UserClazz>
//   13            a JsonList of std::shared_ptr<Chat>, then the value of
//                 "delete_chat" (nlohmann::json; "" when absent)
//   15            nothing, or one JsonDictionary: "1" a JsonList of
//                 std::shared_ptr<Photo>, "2" the value of "delete_photo"
//   18            std::shared_ptr<Photo>
//   23            std::shared_ptr<Discuss>
//   24, 25        std::shared_ptr<Thread>
//   other         nothing
//
// A member of a list without a usable id is left out (ListMembers.h): the
// lists above hold only members that carry theirs.
//
//   if (auto* course = jsonlist::at<std::shared_ptr<Course>>(list, 0)) use(**course);

#include <any>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using JsonList = std::vector<std::any>;
using JsonDictionary = std::map<std::string, std::any>;

namespace jsonlist {

// The element at `index` when it holds a T, else nullptr.
template <typename T>
const T* at(const JsonList& list, size_t index) {
  return index < list.size() ? std::any_cast<T>(&list[index]) : nullptr;
}

// Every element that holds a T, in order.
template <typename T>
std::vector<T> all(const JsonList& list) {
  std::vector<T> out;
  for (const std::any& item : list)
    if (const T* value = std::any_cast<T>(&item)) out.push_back(*value);
  return out;
}

}  // namespace jsonlist

// The answer types of the device interface's lists.
namespace jsontype {
inline constexpr int64_t kComment = 1;
inline constexpr int64_t kCourse = 2;
inline constexpr int64_t kCategory = 3;
inline constexpr int64_t kSubject = 4;
inline constexpr int64_t kRecommend = 6;
inline constexpr int64_t kUserCourse = 7;
inline constexpr int64_t kWholeAnswer = 8;  // status not tested
inline constexpr int64_t kUserClass = 10;
inline constexpr int64_t kClass = 11;
inline constexpr int64_t kClassCourse = 12;
inline constexpr int64_t kChat = 13;
inline constexpr int64_t kClassUsers = 14;
inline constexpr int64_t kPhotoPage = 15;
inline constexpr int64_t kPhotoPraise = 18;
inline constexpr int64_t kChannel = 19;
inline constexpr int64_t kPushTags = 20;
inline constexpr int64_t kStudyRecord = 21;
inline constexpr int64_t kTeacher = 22;
inline constexpr int64_t kDiscuss = 23;
inline constexpr int64_t kThread = 24;
inline constexpr int64_t kReply = 25;
inline constexpr int64_t kDocument = 26;
}  // namespace jsontype
