#include "core/net/DeviceRequest.h"

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Strings.h"

namespace device {

std::string address(const std::string& action, const Query& query) {
  std::string url = base::AppContext::current().settings().baseUrl() + "/device/" + action + ".do";
  char separator = '?';
  for (const auto& [name, value] : query) {
    url += separator + name + "=" + base::strings::encodeQueryValue(value);
    separator = '&';
  }
  return url;
}

std::string userID() {
  const auto& login = DataManager::sharedManager().login;
  return login ? login->ID : "";
}

std::string fileNamePart(const std::string& id) { return base::strings::encodeQueryValue(id); }

}  // namespace device
