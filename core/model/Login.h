#pragma once
// The record of the signed-in user. Kept by the service hub from a sign-in
// or a restore until the next one, and stored in the user default "user_%@"
// (with the user id) as a dictionary with the keys "id", "status", "uuid",
// "realname" and "avatar".
//
// `ID` names the user's folder under Documents; FileManager refuses an id
// that is blank or not a safe path component (no folder is made then).

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ModelValue.h"

class Login {
 public:
  Login() = default;

  // From the server's "user" object or the stored dictionary. Missing keys
  // give the empty text; "id" and "uuid" become "%@" text (1234 -> "1234").
  // Extra keys are ignored.
  static std::shared_ptr<Login> initWithDictionary(const nlohmann::json& dict);

  // {"id", "status", "uuid", "realname", "avatar"} from the fields; a field
  // without value (absent) is left out. `ID` and `uuid` are always written.
  nlohmann::json toDictionary() const;

  std::string ID;        // "id"
  std::string uuid;      // "uuid"
  ModelValue status;     // "status": integer value 1 = the account may use the app
  ModelValue realName;   // "realname"
  ModelValue iconUrl;    // "avatar"
};
