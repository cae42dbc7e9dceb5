// Placing things relative to cameras and boxes: the plane that exactly fills
// a camera's view, the bent path of a camera flight, and the clipping of a
// webcam outline to a box.
#pragma once

#include <vector>

#include "deck_model/math.hpp"
#include "deck_model/transform.hpp"

namespace deck_model {

// The pose of a plane of `slide_size` points that exactly fills the view of a
// camera with vertical field of view `fov_degrees`: a tenth of the size at a
// tenth of the distance, so it stays in front of nearby scene objects.
Transform3d screen_placement(const Transform3d& camera, Vec2 slide_size, float fov_degrees);

struct FlightBend {
  Vec3 direction;  // unit length
  float length = 0.0F;
  friend bool operator==(const FlightBend&, const FlightBend&) = default;
};

// The bend of a flight between orientations a and b: s parts of their mean up
// direction and u parts of their mean forward (+z) direction.
FlightBend flight_bend(Quat a, Quat b, float s, float u);

// The point at t of a flight from start to end that leaves its chord by
// k x the chord length at the middle, along `bend_direction`.
Vec3 flight_point(Vec3 start, Vec3 end, Vec3 bend_direction, float k, float t);

// Clips the polygon in place to the box (0, 0)-(width, height); true when a
// visible area remains.
bool clip_to_box(std::vector<Vec2>& polygon, float width, float height);

}  // namespace deck_model
