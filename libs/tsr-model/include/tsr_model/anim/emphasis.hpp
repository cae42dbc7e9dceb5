// The emphasis entries of an element and their editing. An element keeps
// emphasis in two forms read together: the legacy "emphasis" property with
// its "emphasis.{setting}" fields, and items of its emphasis collection
// ("type" and bare setting names). Edits turn the legacy entry into the
// first item before they reorder; each edit is one property undo group.
#pragma once

#include <array>
#include <cstddef>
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

// The emphasis effects that can be added, in menu order.
inline constexpr std::array<std::string_view, 13> kEmphasisEffects = {
    "pulse", "shake", "wiggle",     "bounce", "spin", "flash", "heartbeat", "rubber-band",
    "glow",  "fire",  "color-shift", "rotate-letters", "jump-letters"};

struct EmphasisEntry {
  std::optional<std::uint64_t> item;  // none for the legacy entry
  std::string effect;
  friend bool operator==(const EmphasisEntry&, const EmphasisEntry&) = default;
};

// "stagger", "stagger-delay" and "trigger": one value for all entries, kept
// on the element as "emphasis.{setting}".
bool shared_emphasis_field(std::string_view name);

// The legacy entry first, then the items whose "type" is text, in
// collection order; names that are empty or "off" are not entries.
std::vector<EmphasisEntry> emphasis_entries(const props::Props& props, std::uint64_t element);

// Each entry's animation in entry order, one per animated property; with no
// entries, the theme's default emphasis if any.
std::vector<Anim> emphasis_animations(const props::Props& props, std::uint64_t element,
                                      const std::optional<Scope>& scope, std::optional<std::uint64_t> slide);

// The property `effect` would animate twice on this element, if any.
std::optional<std::string_view> emphasis_conflict(const props::Props& props, std::uint64_t element,
                                                  std::string_view effect);

// The element's "emphasis.{setting}" properties other than the shared ones,
// as (setting, value) in key order.
std::vector<std::pair<std::string, props::PropValue>> legacy_emphasis_fields(const props::Props& props,
                                                                             std::uint64_t element);

// Turns the legacy entry into the first item and clears the legacy fields.
void materialize_emphasis(props::Props& props, std::uint64_t element);
// The new item's id; none when the effect is not one of kEmphasisEffects or
// would animate a property another entry animates.
std::optional<std::uint64_t> add_emphasis(props::Props& props, std::uint64_t element, std::string_view effect);
// Moves entry `from` to the place of entry `to`; false when nothing moved.
bool move_emphasis(props::Props& props, std::uint64_t element, std::size_t from, std::size_t to);
// Removes an item, or with no item the legacy entry.
void remove_emphasis(props::Props& props, std::uint64_t element, std::optional<std::uint64_t> item);

}  // namespace tsr_model::anim
