/*
 * Converts the signed-in user's record between its fields and the dictionary the server sends and
 * the user default stores.
 */
#include "core/model/Login.h"

#include <nlohmann/json.hpp>

#include "core/model/ModelFields.h"

std::shared_ptr<Login> Login::initWithDictionary(const nlohmann::json& dict) {
  auto l = std::make_shared<Login>();
  l->ID = modelfields::textField(dict, "id");
  l->uuid = modelfields::textField(dict, "uuid");
  l->status = modelfields::valueField(dict, "status");
  l->realName = modelfields::valueField(dict, "realname");
  l->iconUrl = modelfields::valueField(dict, "avatar");
  return l;
}

nlohmann::json Login::toDictionary() const {
  nlohmann::json d = nlohmann::json::object();
  d["id"] = ID;
  // Only a field never filled is left out; a key read as JSON null keeps the Null kind and is
  // written back as null.
  if (!status.isAbsent()) d["status"] = status.toJson();
  d["uuid"] = uuid;
  if (!realName.isAbsent()) d["realname"] = realName.toJson();
  if (!iconUrl.isAbsent()) d["avatar"] = iconUrl.toJson();
  return d;
}
