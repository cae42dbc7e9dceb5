/*
 * Places 2D boxes, names and parses blend modes, fits cropped media into frames, wraps drifting
 * positions, and writes these settings as JSON. A box becomes an affine map, and its corners are
 * that map applied to the box's own corner points. Media placement first turns the crop into a UV
 * rectangle, then fits that rectangle to the frame. The blend lookups share one table indexed by
 * enumerator value, so table and enum must keep the same order.
 */
#include "deck_model/transform.hpp"

#include <algorithm>
#include <cmath>

#include "deck_model/json.hpp"

namespace deck_model {

Transform2d Transform2d::rect(float x, float y, float width, float height) {
  Transform2d t;
  // The position is where the anchor lands, so the rectangle begins at (x, y) only while the
  // anchor is (0.5, 0.5).
  t.position = {x + width * 0.5F, y + height * 0.5F};
  t.size = {width, height};
  return t;
}

Affine2 Transform2d::affine() const {
  const float c = std::cos(rotation), s = std::sin(rotation);
  const float kx = std::tan(skew.x), ky = std::tan(skew.y);
  // R * K with R columns (c, s), (-s, c) and K columns (1, ky), (kx, 1).
  const Vec2 rk0{c - s * ky, s + c * ky};
  const Vec2 rk1{c * kx - s, s * kx + c};
  Affine2 m;
  m.x_axis = rk0 * scale.x;
  m.y_axis = rk1 * scale.y;
  // Moves the anchor point to the origin before rotation, skew and scale, so that it ends up at
  // position. With size (200, 100), anchor (0.5, 0.5), scale 2 and position (100, 50), the
  // translation is (-100, -50) and the box centre (100, 50) maps to (100, 50).
  const Vec2 a{-anchor.x * size.x, -anchor.y * size.y};
  m.translation = {position.x + m.x_axis.x * a.x + m.y_axis.x * a.y,
                   position.y + m.x_axis.y * a.x + m.y_axis.y * a.y};
  return m;
}

std::array<Vec2, 4> Transform2d::corners() const {
  const Affine2 m = affine();
  return {m.transform_point({0.0F, 0.0F}), m.transform_point({size.x, 0.0F}),
          m.transform_point({size.x, size.y}), m.transform_point({0.0F, size.y})};
}

void Transform2d::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("position", position);
  w.field("size", size);
  w.field("anchor", anchor);
  w.field("rotation", rotation);
  w.field("scale", scale);
  if (!is_zero_vec(skew)) w.field("skew", skew);
  w.end_object();
}

void Transform3d::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("translation", translation);
  w.field("rotation", rotation);
  w.field("scale", scale);
  w.end_object();
}

namespace {

struct BlendNames {
  std::string_view json, display;
};

constexpr BlendNames blend_names[blend_mode_count] = {
    {"normal", "normal"},         {"multiply", "multiply"},
    {"screen", "screen"},         {"add", "add"},
    {"overlay", "overlay"},       {"softLight", "soft-light"},
    {"hardLight", "hard-light"},  {"difference", "difference"},
    {"exclusion", "exclusion"},   {"colorDodge", "color-dodge"},
    {"colorBurn", "color-burn"},  {"darken", "darken"},
    {"lighten", "lighten"},       {"hue", "hue"},
    {"saturation", "saturation"}, {"color", "color"},
    {"luminosity", "luminosity"},
};

std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(space);
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string_view json_name(BlendMode mode) {
  return blend_names[static_cast<std::size_t>(mode)].json;
}
std::string_view name(BlendMode mode) {
  return blend_names[static_cast<std::size_t>(mode)].display;
}

std::optional<BlendMode> blend_mode_from_name(std::string_view text) {
  const std::string_view t = trim(text);
  // Blank text means Normal, while an unknown name gives nullopt. Matching is case-sensitive and
  // uses the display spelling, so "soft-light" is found and "softLight" is not.
  if (t.empty()) return BlendMode::Normal;
  if (t == "plus-lighter") return BlendMode::Add;
  for (std::size_t i = 0; i < blend_mode_count; ++i) {
    if (blend_names[i].display == t) return static_cast<BlendMode>(i);
  }
  return std::nullopt;
}

bool needs_backdrop(BlendMode mode) {
  // Relies on enumerator order: normal, multiply, screen and add come before Overlay and give
  // false; the rest give true.
  return static_cast<int>(mode) >= static_cast<int>(BlendMode::Overlay);
}

std::string_view json_name(FitMode mode) {
  switch (mode) {
    case FitMode::Fill:
      return "fill";
    case FitMode::Fit:
      return "fit";
    case FitMode::Stretch:
      return "stretch";
  }
  return "fill";
}

std::array<float, 4> Framing::crop_uv() const {
  const auto finite_or_zero = [](float v) { return std::isfinite(v) ? v : 0.0F; };
  const float left = finite_or_zero(crop[0]), top = finite_or_zero(crop[1]);
  const float right = finite_or_zero(crop[2]), bottom = finite_or_zero(crop[3]);
  const float umin = std::clamp(left, 0.0F, 0.99F);
  const float vmin = std::clamp(top, 0.0F, 0.99F);
  // At least 0.01 of each axis survives, even when the crops overlap: left 0.7 and right 0.6 give
  // 0.7 to 0.71. The outer min stops a negative right crop from reaching past 1.
  const float umax = std::min(std::max(1.0F - right, umin + 0.01F), 1.0F);
  const float vmax = std::min(std::max(1.0F - bottom, vmin + 0.01F), 1.0F);
  return {umin, vmin, umax, vmax};
}

FramePlacement Framing::place(Vec2 source_size, Vec2 frame_size) const {
  const auto [umin, vmin, umax, vmax] = crop_uv();
  const float fw = frame_size.x, fh = frame_size.y;
  const FramePlacement whole{{0.0F, 0.0F}, {fw, fh}, {umin, vmin}, {umax, vmax}};
  if (fit == FitMode::Stretch) return whole;
  const float cw = source_size.x * (umax - umin);
  const float ch = source_size.y * (vmax - vmin);
  // A NaN size fails these comparisons the same way a zero one does.
  if (!(std::min(cw, ch) > 0.0F) || !(std::min(fw, fh) > 0.0F) || !std::isfinite(cw) ||
      !std::isfinite(ch)) {
    return whole;
  }
  const float ax = std::clamp(align.x, 0.0F, 1.0F);
  const float ay = std::clamp(align.y, 0.0F, 1.0F);
  if (fit == FitMode::Fit) {
    // The smaller ratio keeps the whole crop inside the frame. An uncropped 1600x900 source in a
    // 1000x1000 frame gets k = 0.625 and a height of 562.5, and align 0.5 puts it at y = 218.75.
    const float k = std::min(fw / cw, fh / ch);
    const float w = cw * k, h = ch * k;
    const float x = (fw - w) * ax, y = (fh - h) * ay;
    return {{x, y}, {x + w, y + h}, {umin, vmin}, {umax, vmax}};
  }
  // The larger ratio covers the frame, and the UVs lose what overhangs. For the same sizes k is
  // about 1.111, fx is 0.5625, and a centred u runs from 0.21875 to 0.78125. The min with 1
  // absorbs rounding.
  const float k = std::max(fw / cw, fh / ch);
  const float fx = std::min(fw / k / cw, 1.0F);
  const float fy = std::min(fh / k / ch, 1.0F);
  const float u0 = umin + (umax - umin) * (1.0F - fx) * ax;
  const float v0 = vmin + (vmax - vmin) * (1.0F - fy) * ay;
  return {{0.0F, 0.0F}, {fw, fh}, {u0, v0}, {u0 + (umax - umin) * fx, v0 + (vmax - vmin) * fy}};
}

void Framing::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("fit", fit);
  w.field("align", align);
  w.field("crop", crop);
  w.end_object();
}

std::string_view json_name(MatteSource source) {
  return source == MatteSource::Luma ? "luma" : "alpha";
}

void Matte::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("source", source);
  w.field("invert", invert);
  w.end_object();
}

Vec2 Drift::position(float t) const {
  const auto axis = [t](float origin_, float velocity_, float period_) {
    float v = t * velocity_;
    // A period of zero or less leaves the axis unwrapped. Otherwise a negative remainder is moved
    // up by one period: v = -3 with period 10 gives 7.
    if (period_ > 0.0F) {
      v = std::fmod(v, period_);  // truncated: the sign of v
      if (v < 0.0F) v += period_;
    }
    return origin_ + v;
  };
  return {axis(origin.x, velocity.x, period.x), axis(origin.y, velocity.y, period.y)};
}

void Drift::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("origin", origin);
  w.field("velocity", velocity);
  w.field("period", period);
  w.field("time", time);
  w.end_object();
}

}  // namespace deck_model
