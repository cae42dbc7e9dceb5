// Floor reflections: a squashed, mirrored and faded copy of a layer's
// picture under its lower edge. The presets by reflection mode and the
// strength a layer reflects at; the draw itself is the compositor's.
#pragma once

#include <cstdint>

#include "deck_model/scene.hpp"

namespace deck_comp::reflection {

struct Preset {
  std::uint32_t quad_mode = 10;  // 10 x, 11 z, 2 frosted (a plain picture)
  float squash = 0.68F;          // vertical
  float width_scale = 1.0F;
  float gap = 0.0F;      // below the content, layer units
  float feather = 6.0F;  // sampling offset constant
};

// For content `height` layer units tall (at least 1 is used).
Preset preset(deck_model::ReflectionMode mode, float height);
// opacity x min(z reflection, 1); a z reflection that is not a number
// counts as 1.
float strength(float opacity, float z_reflection);
// The padding a reflection adds to an offscreen render, layer units.
float padding(deck_model::ReflectionMode mode, float blur_radius);

}  // namespace deck_comp::reflection
