// Bullet markers of a list: the four marker fields (the list's own level
// and three nested levels) and their control, which takes a typed
// character, one of the offered characters or a picture. A picture marker
// is stored as "bullet-image:" and the picture's name; the dock adds the
// picture choices to the control.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "tsr_design/form/spec.hpp"

namespace tsr_inspector_ui::bullets {

namespace spec = tsr_design::form::spec;

// The prefix of a picture marker's value.
inline constexpr std::string_view kImagePrefix = "bullet-image:";

// "Characters": the nine offered marker characters.
spec::ChoiceGroup characters();
// The element field of the level's marker, levels 0 to 3 ("el.bullet-marker",
// "el.bullet-marker.1", ...); a higher level is taken as 3.
spec::FieldId key(std::size_t level);
// The marker key without its scope, as `key` names it.
std::string_view key_name(std::size_t level);
// The level of a marker key, or none for any other key.
std::optional<std::size_t> level_of(std::string_view key);
// Typed text or a choice of `characters`.
spec::Control control();

}  // namespace tsr_inspector_ui::bullets
