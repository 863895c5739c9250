#pragma once
// Reading the demo data: an id as the text the device interface compares.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace sample {

// "%@" text of an id that may come as a number or as text ("" otherwise).
std::string idText(const nlohmann::json& value);

}  // namespace sample
