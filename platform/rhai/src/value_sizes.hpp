#pragma once
// The nested sizes of a value as the engine's size limits count them.
#include <optional>

#include "rhai/value.hpp"

namespace rhai {

// Array items and blob bytes, map properties and string bytes in `v` and
// everything nested in it. Counts are kept in each container until it is
// written, so counting again after a change visits only what changed.
detail::NestedSizes nested_sizes(const Dynamic& v);
// For contents changed through a reference taken before they were last
// counted (a native function holding its receiver across a callback).
void forget_sizes(const Dynamic& v);
// The kept counts of an array or map, when they are up to date.
std::optional<detail::NestedSizes> counted_sizes(const Dynamic& v);
// Keeps counts worked out from a change (an assignment into the value).
void set_counted_sizes(const Dynamic& v, const detail::NestedSizes& sizes);

}  // namespace rhai
