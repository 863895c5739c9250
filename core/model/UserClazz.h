#pragma once
// A training class: one of the user's own classes (isUser) or one open for
// sign-up.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class UserClazz {
 public:
  UserClazz() = default;
  // Keys: "status", "id" (classID and uuid, as text), "class_name",
  // "training_type", "start", "end", "introduction"; "class_exam" (text)
  // only when isUser, "sign_verify" only when not.
  static std::shared_ptr<UserClazz> initWithDictionary(const nlohmann::json& dict, bool isUser);

  int32_t status = 0;
  std::string classID;
  std::string uuid;        // the same value as classID
  std::string className;
  std::string trainingType;
  std::string start;
  std::string end;
  std::string introduction;
  int32_t signOpen = 0;
  bool isUser = false;
  bool isOpen = false;     // view flag of the class lists
  std::string classExam;
  int32_t signVerify = 0;  // 0 not signed up, 1 waiting, 2 accepted, 3 refused
};
