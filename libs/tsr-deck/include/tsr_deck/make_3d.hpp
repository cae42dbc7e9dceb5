// Make-3D of flat elements: an element's "make-3d." properties turned into
// the render model's extrusion record, the named material presets shared
// with theme extrusions, and the inspector's reads (which kinds can be made
// 3D, whether make-3D was added, each setting with its default filled in).
// Pure reads of the element's own properties; nothing is stored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "deck_model/color.hpp"
#include "deck_model/scene.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::make_3d {

using tsr_model::deck::ElementKind;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using ImageLookup = std::function<std::optional<ImageInfo>(std::string_view path)>;

bool supports(const ElementKind& kind, tsr_blocks::MediaKind media);
bool added(const Props& props, std::uint64_t element);
// Made 3D inside a group whose 3D scene is on: the studio lights it, so the
// theme's effect list is not added to it.
bool in_scene(const Props& props, std::uint64_t element, const ElementKind& kind, tsr_blocks::MediaKind media);
std::string view(const Props& props, std::uint64_t element, const ElementKind& kind);
// Degrees about x, y or z (axis 0, 1, 2), clamped to -180..180.
double custom_angle(const Props& props, std::uint64_t element, const ElementKind& kind, int axis);
std::array<double, 3> angles(const Props& props, std::uint64_t element, const ElementKind& kind);
std::string material(const Props& props, std::uint64_t element);
deck_model::ExtrusionMaterial preset(std::string_view name);
// The inspector's value of one setting, default filled in; none for keys
// that are no make-3D setting.
std::optional<PropValue> value(const Props& props, std::uint64_t element, const ElementKind& kind,
                               std::string_view key);
std::optional<deck_model::Extrusion> resolve(const Props& props, std::uint64_t element,
                                             const ElementKind& kind, tsr_blocks::MediaKind media,
                                             deck_model::Color tint, const ImageLookup& images,
                                             float corners);

}  // namespace tsr_deck::make_3d
