/*
 * Describes a slide as a plane that rays can be tested against: the forward matrix supplies the
 * plane's origin and normal, and its inverse carries the world hit back into slide points.
 */
#include "deck_interact/pick.hpp"

#include "deck_model/deck.hpp"

namespace deck_interact::pick {

SlidePlane SlidePlane::of(const deck_model::Slide& slide) {
  return {slide.slide_to_world(), slide.size};
}

Vec3 SlidePlane::to_world(Vec2 p) const {
  const auto c = slide_to_world.transform({p.x, p.y, 0.0F, 1.0F});
  return {c[0], c[1], c[2]};
}

std::optional<SlidePlaneHit> SlidePlane::hit(const view::Ray& ray) const {
  const auto& m = slide_to_world.cols;
  const Vec3 origin{m[3][0], m[3][1], m[3][2]};
  const Vec3 axis{m[2][0], m[2][1], m[2][2]};
  // A zero-length axis gives a NaN normal here, which Ray::plane answers with none.
  const Vec3 normal = axis * (1.0F / axis.length());
  const std::optional<float> t = ray.plane(origin, normal);
  if (!t) return std::nullopt;
  const std::optional<Mat4> to_slide = slide_to_world.inverse();
  if (!to_slide) return std::nullopt;
  const Vec3 world = ray.at(*t);
  const auto s = to_slide->transform({world.x, world.y, world.z, 1.0F});
  return SlidePlaneHit{{s[0], s[1]}, *t};
}

}  // namespace deck_interact::pick
