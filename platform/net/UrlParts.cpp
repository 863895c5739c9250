/*
 * Splits an absolute address with libcurl's URL parser, making scheme and host lower case and
 * dropping IPv6 brackets. isWebAddressOnHostOf() parses both addresses and compares only their
 * schemes and hosts.
 */
#include "platform/net/UrlParts.h"

#include <curl/curl.h>

#include <memory>

#include "platform/base/Strings.h"

namespace net {

namespace {

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

std::optional<UrlParts> UrlParts::parse(const std::string& address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // CURLU_NON_SUPPORT_SCHEME lets addresses whose scheme curl itself does not handle still parse.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  UrlParts parts;
  parts.scheme = base::strings::toLower(*scheme);
  parts.host = base::strings::toLower(*host);
  if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  // No default-port flag is passed, so the port stays "" unless the address writes one.
  parts.port = part(url.get(), CURLUPART_PORT).value_or("");
  return parts;
}

bool isWebAddressOnHostOf(const std::string& address, const std::string& base) {
  auto target = UrlParts::parse(address);
  auto academy = UrlParts::parse(base);
  return target && academy && (target->scheme == "http" || target->scheme == "https") &&
         target->host == academy->host;
}

}  // namespace net
