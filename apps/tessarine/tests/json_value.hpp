// A JSON value written in the test with nlohmann::json, as the JSON reader
// gives it.
#pragma once

#include <nlohmann/json.hpp>

#include "json_text/parse.hpp"

namespace json_value {

inline json_text::Value value(const nlohmann::json& j) { return *json_text::parse(j.dump()); }

}  // namespace json_value
