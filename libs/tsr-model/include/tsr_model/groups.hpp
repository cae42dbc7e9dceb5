// Group links: a group is an id with bit 62 set that lives only in the
// property store, addressed as an element target. An element or group names
// its parent in its "group" property as decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tsr_model/props.hpp"

namespace tsr_model::groups {

inline constexpr std::uint64_t kGroupBit = 1ull << 62;

inline bool is_group(std::uint64_t id) { return (id & kGroupBit) != 0; }
// The parent group; none for a missing or malformed link.
std::optional<std::uint64_t> group_of(const props::Props& store, std::uint64_t id);
// One property write; true when the store changed.
bool set_parent(props::Props& store, std::uint64_t id, std::optional<std::uint64_t> group);
// Enclosing groups, innermost first; a cycle ends the list.
std::vector<std::uint64_t> ancestors(const props::Props& store, std::uint64_t id);

}  // namespace tsr_model::groups
