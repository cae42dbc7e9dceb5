// The value a field shows when nothing is stored for it and nothing else
// supplies one: the last step of the inspector's value lookup. Pure: the
// key alone decides.
#pragma once

#include <optional>
#include <string_view>

#include "tsr_model/props/value.hpp"

namespace tsr_inspector_ui {

// The default of a property key (without a leading "element." or
// "slide."); none for a key that has no fixed default here.
std::optional<tsr_model::props::PropValue> field_default(std::string_view key);

}  // namespace tsr_inspector_ui
