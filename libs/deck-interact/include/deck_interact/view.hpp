// Camera rays and projection: the pixel a world point lands on and the ray
// of world points behind a pixel, for a camera with an infinite
// reversed-depth perspective (depth 1 at the near plane, towards 0 far away).
// Pixels count from the viewport's top-left corner, y down.
#pragma once

#include <optional>

#include "deck_model/math.hpp"

namespace deck_interact::view {

using deck_model::Mat4;
using deck_model::Vec2;
using deck_model::Vec3;

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length

  Vec3 at(float t) const { return origin + direction * t; }
  // The distance along the ray to the plane through `point` with `normal`;
  // none when the ray runs parallel to it (|direction . normal| < 1e-8),
  // points away from it or holds a NaN.
  std::optional<float> plane(Vec3 point, Vec3 normal) const;
};

struct CameraView {
  Mat4 camera;      // the camera's world transform
  Mat4 projection;  // view to clip space
  Vec2 viewport;    // width and height in pixels

  // Near plane 0.1, no far plane; `fov` is the vertical field of view in
  // radians.
  static CameraView perspective(const Mat4& camera, float fov, float width, float height);

  // The ray from the near plane through pixel (x, y). A camera or
  // projection that cannot be inverted gives a ray of NaNs, which meets no
  // plane.
  Ray ray(float x, float y) const;
  // The pixel of a world point; none behind the camera.
  std::optional<Vec2> project(Vec3 point) const;
};

}  // namespace deck_interact::view
