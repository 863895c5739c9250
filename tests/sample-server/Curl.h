#pragma once
// The sample server seen through the curl command-line tool, as any HTTP
// client would see it: answers inflated, the status taken from the last line
// curl writes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace curltest {

struct Fetched {
  int status = 0;
  std::string body;
  nlohmann::json answer() const { return nlohmann::json::parse(body, nullptr, false); }
};

// curl with the given arguments, already quoted for the shell.
inline Fetched curl(const std::string& arguments) {
  Fetched out;
  std::string command = "curl -s --compressed --max-time 20 -w '\\n%{http_code}' " + arguments;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.body.append(buffer, n);
    pclose(pipe);
  }
  auto cut = out.body.rfind('\n');
  if (cut != std::string::npos) {
    out.status = std::atoi(out.body.c_str() + cut + 1);
    out.body.resize(cut);
  }
  return out;
}

}  // namespace curltest
