#include "deck_model/math.hpp"

#include "deck_model/json.hpp"

namespace deck_model {

void Vec2::write_json(JsonWriter& w) const {
  w.begin_array();
  w.number(x);
  w.number(y);
  w.end_array();
}

void Vec3::write_json(JsonWriter& w) const {
  w.begin_array();
  w.number(x);
  w.number(y);
  w.number(z);
  w.end_array();
}

void Quat::write_json(JsonWriter& wr) const {
  wr.begin_array();
  wr.number(x);
  wr.number(y);
  wr.number(z);
  wr.number(w);
  wr.end_array();
}

Quat Quat::from_axis_angle(Vec3 axis, float angle) {
  const float s = std::sin(angle * 0.5F);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5F)};
}

Vec3 Quat::rotate(Vec3 v) const {
  // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
  const Vec3 u{x, y, z};
  const Vec3 t = u.cross(v) * 2.0F;
  return v + t * w + u.cross(t);
}

Vec3 Mat4::transform_point(Vec3 p) const {
  const auto& c = cols;
  return {c[0][0] * p.x + c[1][0] * p.y + c[2][0] * p.z + c[3][0],
          c[0][1] * p.x + c[1][1] * p.y + c[2][1] * p.z + c[3][1],
          c[0][2] * p.x + c[1][2] * p.y + c[2][2] * p.z + c[3][2]};
}

}  // namespace deck_model
