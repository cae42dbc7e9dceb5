// The element, part and effect bindings: identity, kind, paints, parts and
// layers, copying, removing, restacking, properties, the pose members with
// animation, and the effects on an element's layers. Reads see the slide as
// shown at the call's time; writes are overlay operations of the call's
// transaction.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/effect.hpp"
#include "rhai/rhai.hpp"
#include "tsr_script/api/handles.hpp"

namespace tsr_script::api {
struct Entry;
}

namespace tsr_script::api::element {

// Group 2 (18), group 3 (10), group 4 (2), group 5 (10) and group 6 (3).
std::span<const Entry> element_entries();
std::span<const Entry> element_pose_entries();
std::span<const Entry> part_entries();
std::span<const Entry> part_pose_entries();
std::span<const Entry> effect_entries();

// An inspector property of the element, or of the slide without one.
rhai::Result<rhai::Dynamic> get_prop(const Shared& tx, std::uint64_t slide,
                                     std::optional<std::uint64_t> element, std::string_view key);
rhai::Result<void> set_prop(const rhai::Engine& engine, const Shared& tx, std::uint64_t slide,
                            std::optional<std::uint64_t> element, std::string_view key,
                            const rhai::Dynamic& value);

// The effect names on a target's layers, each once in order of first
// appearance, with the enabled flag of that first instance.
std::vector<std::pair<std::string, bool>> effects_on(const Shared& tx, std::uint64_t slide,
                                                     const overlay::Target& target);
// A bool, a number, a colour text, four numbers (a colour, channels as
// given) or a vector.
rhai::Result<deck_model::ParamValue> param_value(const rhai::Engine& engine,
                                                 const rhai::Dynamic& value,
                                                 std::string_view label);

}  // namespace tsr_script::api::element
