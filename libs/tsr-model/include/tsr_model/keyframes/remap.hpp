// Renumbering the element ids a keyframe track holds: a held track whose keys
// name elements follows the elements when they are given new ids.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tsr_model::keyframes {

// The element id a mapping gives for an old one, or none to keep it.
using ElementMapping = std::function<std::optional<std::uint64_t>(std::uint64_t)>;

// The payload with its element ids renumbered, or none when the payload is
// unreadable, is not a held element track, or no id changed. Numbers stay
// numbers and texts stay texts.
std::optional<std::string> remap_element_references(std::string_view payload, const ElementMapping& mapping);

}  // namespace tsr_model::keyframes
