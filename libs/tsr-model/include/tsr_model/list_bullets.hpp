// List bullet markers: the marker drawn in front of each list entry, chosen
// per nesting level from the element's bullet properties. The slide layout
// and the inspector read those properties differently, so the rule takes a
// lookup instead of a store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tsr_model::list_bullets {

inline constexpr std::string_view kImagePrefix = "bullet-image:";

struct Marker {
  std::string text;                 // always present; a picture keeps the level's default
  std::optional<std::string> path;  // picture marker
  friend bool operator==(const Marker&, const Marker&) = default;
};

// A property key to its text value, none when not set.
using Lookup = std::function<std::optional<std::string>(std::string_view key)>;

Marker marker(std::uint8_t level, const Lookup& lookup);
// The path after "bullet-image:"; none without the prefix, with nothing after
// it, or with "none".
std::optional<std::string> image_path(std::string_view value);
std::string image_value(std::string_view path);
// The picture a stored value refers to (an "element." prefix on the key is
// ignored): the marker keys hold picture markers, every other key a path.
std::optional<std::string> asset_reference(std::string_view key, std::string_view value);

}  // namespace tsr_model::list_bullets
