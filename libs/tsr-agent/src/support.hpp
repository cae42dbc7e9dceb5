// Helpers the agent's modules share: moving JSON between the parsed value
// tree and nlohmann's sorted-key objects, and trimming Unicode white space.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "json_text/value.hpp"

namespace tsr_agent::detail {

// Objects sorted by key; of repeated keys the last value is kept.
nlohmann::json to_json(const json_text::Value& value);
// Compact text, keys in ascending order.
std::string text(const nlohmann::json& value);

// The member key of an object, or nullptr (a missing member and any member
// of a value that is not an object read as null).
const json_text::Value* member(const json_text::Value& object, std::string_view key);
bool is_null(const json_text::Value* value);

bool is_white_space(char32_t c);
std::string_view trim(std::string_view text);
// Splits at runs of white space; no empty words.
std::vector<std::string_view> words(std::string_view text);

}  // namespace tsr_agent::detail
