// The transition table: the fixed names of slide transitions, whose effect
// id is "transition:" followed by the name; a row's index is the kind number
// the compositor's transition shader switches on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace deck_effects::transition {

struct TransitionInfo {
  std::string_view name;   // lower case, words joined by "-"
  std::string_view title;  // display text
  std::uint32_t index;
};

std::span<const TransitionInfo> table();
// Exact, whole-text match of a bare name.
const TransitionInfo* find(std::string_view name);
// The row of an effect id "transition:{name}".
const TransitionInfo* from_effect(std::string_view effect_id);
// "transition:" + name, unchecked.
std::string effect_name(std::string_view name);

}  // namespace deck_effects::transition
