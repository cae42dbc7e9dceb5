// How a picture element fills its box (fit mode, focus point, crop) and
// the aspect ratio left after cropping; and an element's CSS-like 3D
// settings (rotations about x and y, depth, perspective, back faces).
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "deck_model/transform.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::framing {

// None when the element has no fit mode, even when it is cropped.
std::optional<deck_model::Framing> framing(const tsr_model::props::Props& props,
                                           const tsr_model::deck::Element& element);
// aspect × max(1 - left - right, 0.01) / max(1 - top - bottom, 0.01).
float cropped_aspect(const tsr_model::props::Props& props, const tsr_model::deck::Element& element, float aspect);

}  // namespace tsr_deck::framing

namespace tsr_deck::flat {

struct Settings {
  std::optional<float> perspective;  // only when positive
  std::optional<float> children_perspective;
  float rotate_x = 0.0F, rotate_y = 0.0F;  // radians
  float translate_z = 0.0F;
  bool preserve_3d = false;
  bool backface_hidden = false;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// An element's value of a key (its own, else the theme's for its kind).
using Lookup = std::function<std::optional<tsr_model::props::PropValue>(std::string_view key)>;

// "rotate-x", "rotate-y" (degrees), "translate-z", "transform-perspective"
// else "perspective", and "backface-visibility" "hidden"; none when all of
// them leave the element flat.
std::optional<Settings> resolve(const Lookup& value);

}  // namespace tsr_deck::flat
