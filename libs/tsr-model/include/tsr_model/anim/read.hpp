// What the animation reader asks of an element besides its animation
// settings: how a table or a list builds, the direction a build moves in,
// and the build-in a theme offers for a new element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/anim/build.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_model::anim {

// The element's effective "build" in the table scope: "rows", "columns" or "all".
std::string_view table_build(const props::Props& props, std::uint64_t element);
// The list builds entry by entry: its effective "type" is "one".
bool list_builds_by_entry(const props::Props& props, std::uint64_t element);
// Seconds between the entries of a list built at once; 0 when unset or negative.
float list_entry_stagger(const props::Props& props, std::uint64_t element);
bool list_nests_with_parent(const props::Props& props, std::uint64_t element);

// The direction to keep for a build: a named direction stays; a vector text
// or "custom" takes the "direction-vector" setting when that reads as a
// vector, else a vector text stays and "custom" becomes `fallback`.
std::string resolve_direction(std::string_view direction, std::optional<std::string_view> vector_setting,
                              std::string_view fallback);

// The build-in settings a theme offers for a new element, as properties to
// write on it; empty when it offers none.
std::vector<std::pair<std::string, props::PropValue>> offered_build(const props::Props& props,
                                                                    const std::optional<Scope>& scope);

// A setting's text read as a 32-bit float: signs, "inf" and "nan" read,
// values too large become infinite; empty or malformed text gives none.
std::optional<float> parse_f32(std::string_view text);

}  // namespace tsr_model::anim
