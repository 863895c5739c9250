#pragma once
// The parts of an absolute address, read by libcurl's URL parser.
//
//   auto parts = net::UrlParts::parse("HTTP://Exam.Example.org:8080/a?b");
//   // parts->scheme "http", parts->host "exam.example.org", parts->port "8080"

#include <optional>
#include <string>

namespace net {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address without brackets
  std::string port;    // as written; "" when the address names none

  // nullopt for anything that is not an absolute address with a host.
  static std::optional<UrlParts> parse(const std::string& address);
};

// True for an http or https address on the host of `base` (the academy's
// base address): the pages and files the client opens as the academy's own.
bool isWebAddressOnHostOf(const std::string& address, const std::string& base);

}  // namespace net
