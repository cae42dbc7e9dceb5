// Slide points and world units. A slide is measured in points from its
// top-left corner, y down; its plane in the 3D world in units of 1000 points,
// centred, y up, facing +z.
#pragma once

#include "deck_model/math.hpp"

namespace deck_model::coords {

inline constexpr float points_per_world_unit = 1000.0F;

// The plane's size in world units.
Vec2 plane_size(float slide_width, float slide_height);
// Slide point (x, y) to ((x - w/2) / 1000, (h/2 - y) / 1000, 0).
Mat4 slide_to_plane(float slide_width, float slide_height);
Vec2 plane_point_to_slide(Vec2 plane_point, float slide_width, float slide_height);

}  // namespace deck_model::coords
