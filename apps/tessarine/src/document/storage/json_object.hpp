// The editor JSON as an object whose top-level keys the storage side
// changes: read with the JSON reader's messages, written back compact with
// every key sorted, as the envelope itself is written.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessarine::document::storage::detail {

std::expected<nlohmann::json, std::string> parse_object(std::string_view json);
std::string write_object(const nlohmann::json& object);

// The replica check over a parsed object.
std::expected<bool, std::string> replica_matches(const std::filesystem::path& path,
                                                 std::string_view replica_id,
                                                 const nlohmann::json& object);

}  // namespace tessarine::document::storage::detail
