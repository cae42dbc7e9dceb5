// The bridge to nlohmann::json, our value and writer type for documents built
// in code. Only the library's forward declarations are included here; a .cpp
// that builds values includes <nlohmann/json.hpp> itself.
//
// dump writes with the shared number writer and this library's string rules
// (see write.hpp): json writes keys sorted, ordered_json in insertion order.
// It never throws, whatever the strings hold.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "json_text/value.hpp"
#include "json_text/write.hpp"

namespace json_text {

std::string dump(const nlohmann::json& value, Layout layout = Layout::Compact);
std::string dump(const nlohmann::ordered_json& value, Layout layout = Layout::Compact);

// A Value with its members in order; of repeated keys the last value is kept,
// at the place of the first.
nlohmann::ordered_json to_nlohmann(const Value& value);
// A Value without positions, to be read with Positions::Omit.
Value from_nlohmann(const nlohmann::json& value);
Value from_nlohmann(const nlohmann::ordered_json& value);

}  // namespace json_text
