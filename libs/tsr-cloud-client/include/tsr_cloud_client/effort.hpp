// Effort levels that agent turns, generation profiles and the agent
// settings share, ranked from least to most effort. In JSON an effort is the
// string of its id.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json_text/reader.hpp"

namespace tsr_cloud_client {

class Effort {
 public:
  enum Value : std::uint8_t { Light, Medium, High, Max };

  constexpr Effort(Value v) : value_(v) {}  // NOLINT: an effort reads as its level
  constexpr Value value() const { return value_; }

  std::string_view id() const;     // "light", "medium", "high", "max"
  std::string_view label() const;  // "Light", "Medium", "High", "Ultra"
  // The level whose id is exactly text (no trimming, case-sensitive).
  static std::optional<Effort> from_id(std::string_view text);
  // The JSON form: the id as a string.
  json_text::Value to_json() const;

  friend constexpr auto operator<=>(Effort, Effort) = default;

 private:
  Value value_;
};

// The four ids, in order; any other string fails naming them. An object of
// one id with null also reads.
json_text::Result<Effort> read_json(const json_text::Reader& r, const json_text::Value& v,
                                    std::type_identity<Effort>);

}  // namespace tsr_cloud_client
