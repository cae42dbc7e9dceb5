// Picking on a slide's plane in 3D: where a camera ray meets the plane of a
// slide, in slide points (origin top left, y down).
#pragma once

#include <optional>

#include "deck_interact/view.hpp"
#include "deck_model/math.hpp"

namespace deck_model {
struct Slide;
}

namespace deck_interact::pick {

using deck_model::Mat4;
using deck_model::Vec2;
using deck_model::Vec3;

struct SlidePlaneHit {
  Vec2 point;             // slide points; may lie outside the slide
  float distance = 0.0F;  // along the ray
  friend bool operator==(const SlidePlaneHit&, const SlidePlaneHit&) = default;
};

struct SlidePlane {
  Mat4 slide_to_world;  // slide points to the world
  Vec2 size;            // the slide's width and height in points

  static SlidePlane of(const deck_model::Slide& slide);

  Vec3 to_world(Vec2 slide_point) const;
  // Where the ray meets the slide's plane, the slide's size playing no part;
  // none when it runs parallel, points away or the plane is degenerate.
  std::optional<SlidePlaneHit> hit(const view::Ray& ray) const;
};

}  // namespace deck_interact::pick
