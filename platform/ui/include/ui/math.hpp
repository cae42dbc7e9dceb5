// Small float geometry for the UI layer: points, rectangles and 2D affine
// transforms. Coordinates are pixels with y downwards.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
  friend Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
  friend bool operator==(Vec2, Vec2) = default;
  static Vec2 splat(float v) { return {v, v}; }
  Vec2 max(Vec2 o) const { return {std::max(x, o.x), std::max(y, o.y)}; }
  Vec2 min(Vec2 o) const { return {std::min(x, o.x), std::min(y, o.y)}; }
  float min_element() const { return std::min(x, y); }
  float length() const { return std::hypot(x, y); }
};

struct Rect {
  Vec2 min, max;
  static Rect from_corners(Vec2 a, Vec2 b) { return {a.min(b), a.max(b)}; }
  static Rect from_center_size(Vec2 c, Vec2 size) { return {c - size / 2, c + size / 2}; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) / 2; }
  // Edges included.
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  bool is_empty() const { return !(max.x > min.x) || !(max.y > min.y); }
  Rect intersect(const Rect& o) const {
    Rect r{min.max(o.min), max.min(o.max)};
    r.min = r.min.min(r.max);
    return r;
  }
  Rect grow(float d) const { return {min - Vec2::splat(d), max + Vec2::splat(d)}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine2 identity() { return {}; }
  static Affine2 from_translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  // Scale first, then rotation (radians, +x towards +y, clockwise on
  // screen), then translation.
  static Affine2 from_scale_angle_translation(Vec2 scale, float angle, Vec2 t) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    return {cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, t.x, t.y};
  }
  Vec2 translation() const { return {tx, ty}; }
  Vec2 transform_point(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 transform_vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  // This transform applied after `inner`.
  Affine2 operator*(const Affine2& i) const {
    return {a * i.a + c * i.b, b * i.a + d * i.b, a * i.c + c * i.d, b * i.c + d * i.d,
            a * i.tx + c * i.ty + tx, b * i.tx + d * i.ty + ty};
  }
  float determinant() const { return a * d - b * c; }
  std::optional<Affine2> inverse() const {
    const float det = determinant();
    if (!(std::abs(det) > 1e-12f) || !std::isfinite(det)) return std::nullopt;
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return Affine2{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  // The axis-aligned bounds of a rectangle after this transform.
  Rect transform_rect(const Rect& r) const {
    const Vec2 p[4] = {transform_point(r.min), transform_point({r.max.x, r.min.y}),
                       transform_point(r.max), transform_point({r.min.x, r.max.y})};
    Rect out{p[0], p[0]};
    for (const Vec2& q : p) out = {out.min.min(q), out.max.max(q)};
    return out;
  }
  friend bool operator==(const Affine2&, const Affine2&) = default;
};

}  // namespace ui
