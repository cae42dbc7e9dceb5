// Which properties can carry a keyframe track, and of which kind: a fixed
// list of keys that never animate (each with the sentence that says why),
// then the property catalog's type for the scope, then rules on the key's
// text for keys the catalog does not know. Comparisons are exact.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tsr_model/keyframes/track.hpp"

namespace tsr_model::keyframes::coverage {

class Coverage {
 public:
  static Coverage of(Kind kind) { return Coverage(std::move(kind)); }
  static Coverage unsupported(std::string_view reason) { return Coverage(std::string(reason)); }

  std::optional<Kind> kind() const;
  std::optional<std::string_view> reason() const;
  friend bool operator==(const Coverage&, const Coverage&) = default;

 private:
  explicit Coverage(std::variant<Kind, std::string> value) : value_(std::move(value)) {}
  std::variant<Kind, std::string> value_;
};

Coverage coverage_of(std::string_view scope, std::string_view key);
// The first scope whose catalog knows the key, else the last; "element"
// for no scopes.
Coverage coverage_in(std::span<const std::string_view> scopes, std::string_view key);

// How an effect describes one of its parameters.
struct ParameterValue {
  enum Shape : std::uint8_t { LimitedNumber, Number, Color, Other };
  Shape shape = Other;
  Limits limits;  // LimitedNumber only
};
Kind effect_parameter_coverage(const ParameterValue& value);

// The key rules, each a function of the key's text alone.
std::optional<std::string_view> metadata(std::string_view key);
bool is_held_key(std::string_view key);
bool is_color_key(std::string_view key);
bool is_number_key(std::string_view key);
bool is_count(std::string_view key);
Limits number_limits(std::string_view key);
// The text after the last "." or "-", or the whole key.
std::string_view last_part(std::string_view key);

}  // namespace tsr_model::keyframes::coverage
