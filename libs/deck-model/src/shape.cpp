/*
 * Serialises paths, shapes, gradients and blurs, and evaluates gradients on the CPU. A shape's
 * geometry is a variant in which a styled wrapper can hold another geometry, so helpers walk down
 * the chain of wrappers. Gradient evaluation takes two steps: position_at turns a point in a box
 * into a position along the gradient, and color_at_position turns that position into a linear
 * premultiplied color. The first step does not limit linear and radial positions to 0 to 1; the
 * second deals with values outside the stops.
 */
#include "deck_model/shape.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "deck_model/json.hpp"

namespace deck_model {

// Out-of-range values fall through to "butt"; the other name functions below end in a fallback of
// their own in the same way.
std::string_view json_name(StrokeCap v) {
  switch (v) {
    case StrokeCap::Butt:
      return "butt";
    case StrokeCap::Round:
      return "round";
    case StrokeCap::Square:
      return "square";
  }
  return "butt";
}

std::string_view json_name(StrokeJoin v) {
  switch (v) {
    case StrokeJoin::Miter:
      return "miter";
    case StrokeJoin::Round:
      return "round";
    case StrokeJoin::Bevel:
      return "bevel";
  }
  return "miter";
}

std::string_view json_name(GradientKind v) {
  switch (v) {
    case GradientKind::Linear:
      return "linear";
    case GradientKind::Radial:
      return "radial";
    case GradientKind::Conic:
      return "conic";
    case GradientKind::RepeatingLinear:
      return "repeatingLinear";
    case GradientKind::RepeatingRadial:
      return "repeatingRadial";
    case GradientKind::RepeatingConic:
      return "repeatingConic";
  }
  return "linear";
}

std::string_view json_name(StippleShape v) {
  switch (v) {
    case StippleShape::Eclipse:
      return "eclipse";
    case StippleShape::Silk:
      return "silk";
    case StippleShape::Tidal:
      return "tidal";
    case StippleShape::Halo:
      return "halo";
    case StippleShape::Field:
      return "field";
  }
  return "eclipse";
}

void PathStyle::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("evenOdd", even_odd);
  w.field("cap", cap);
  w.field("join", join);
  w.field("dash", dash);
  w.field("dashOffset", dash_offset);
  w.field("strokeProgress", stroke_progress);
  w.end_object();
}

void Stroke::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("width", width);
  w.field("color", color);
  w.end_object();
}

void PathEl::MoveTo::write_fields(JsonWriter& w) const { w.field("p", p); }
void PathEl::LineTo::write_fields(JsonWriter& w) const { w.field("p", p); }
void PathEl::QuadTo::write_fields(JsonWriter& w) const {
  w.field("c", c);
  w.field("p", p);
}
void PathEl::CubicTo::write_fields(JsonWriter& w) const {
  w.field("c1", c1);
  w.field("c2", c2);
  w.field("p", p);
}
// Path elements are tagged with "op", where geometries use "type".
void PathEl::write_json(JsonWriter& w) const { write_tagged(w, "op", value); }

void ShapeGeometry::Rect::write_fields(JsonWriter& w) const {
  w.field("corner_radius", corner_radius);
}
void ShapeGeometry::RoundedRect::write_fields(JsonWriter& w) const { w.field("radii", radii); }
void ShapeGeometry::Styled::write_fields(JsonWriter& w) const {
  // Recurses through the wrapped geometry, so nested wrappers produce nested objects.
  w.field("geometry", *geometry);
  w.field("style", style);
}
bool ShapeGeometry::Styled::operator==(const Styled& other) const {
  return geometry == other.geometry && style == other.style;
}
void ShapeGeometry::Revolved::write_fields(JsonWriter& w) const { w.field("profile", profile); }
void ShapeGeometry::Path::write_fields(JsonWriter& w) const { w.field("elements", elements); }

// A geometry cannot contain itself by value, so the inner one is moved into a Boxed holder.
ShapeGeometry ShapeGeometry::styled(ShapeGeometry inner, PathStyle style) {
  return {Styled{Boxed<ShapeGeometry>(std::move(inner)), std::move(style)}};
}

// Peels wrappers until another alternative is reached. The reference points into this geometry, or
// is this geometry, so it must not outlive it.
const ShapeGeometry& ShapeGeometry::unstyled() const {
  const ShapeGeometry* g = this;
  while (const auto* s = std::get_if<Styled>(&g->value)) g = &*s->geometry;
  return *g;
}

// Each wrapper overwrites the previous result, so the one closest to the bare geometry wins: style
// A around style B around a rect gives B. Returns null when there is no wrapper; otherwise the
// pointer is into this geometry.
const PathStyle* ShapeGeometry::innermost_style() const {
  const PathStyle* style = nullptr;
  const ShapeGeometry* g = this;
  while (const auto* s = std::get_if<Styled>(&g->value)) {
    style = &s->style;
    g = &*s->geometry;
  }
  return style;
}

void ShapeGeometry::write_json(JsonWriter& w) const { write_tagged(w, "type", value); }
// Variant equality compares the active alternative first and then its contents, which reaches
// Styled's own operator for wrappers.
bool ShapeGeometry::operator==(const ShapeGeometry& other) const { return value == other.value; }

// Kept apart from write_json so the fields can go into an object that is already open.
void Shape::write_fields(JsonWriter& w) const {
  w.field("geometry", geometry);
  w.field("fill", fill);
  w.field("stroke", stroke);
}

void Shape::write_json(JsonWriter& w) const {
  w.begin_object();
  write_fields(w);
  w.end_object();
}

namespace {

bool is_conic(GradientKind k) {
  return k == GradientKind::Conic || k == GradientKind::RepeatingConic;
}
bool is_radial(GradientKind k) {
  return k == GradientKind::Radial || k == GradientKind::RepeatingRadial;
}
bool is_repeating(GradientKind k) {
  return k == GradientKind::RepeatingLinear || k == GradientKind::RepeatingRadial ||
         k == GradientKind::RepeatingConic;
}

// Lower limit for gradient lengths, so a gradient whose start and end coincide does not divide by
// zero.
constexpr float tiny_length = 1e-6F;

}  // namespace

// Start and end are fractions of the box, except that end.x of a conic gradient is its starting
// angle in radians.
float Gradient::position_at(Vec2 point, Vec2 box) const {
  const Vec2 s{start.x * box.x, start.y * box.y};
  const Vec2 d = point - s;
  if (is_conic(kind)) {
    // Clockwise from straight up in a y-down box.
    const float angle = std::atan2(d.x, -d.y) - end.x;
    const float turn = 2.0F * std::numbers::pi_v<float>;
    float t = std::fmod(angle / turn, 1.0F);
    // fmod keeps the sign of its input, so a quarter turn backwards gives -0.25 and becomes 0.75.
    if (t < 0.0F) t += 1.0F;
    // Adding 1 to a tiny negative t can round to exactly 1, which is the same direction as 0.
    return t >= 1.0F ? 0.0F : t;
  }
  const Vec2 e{end.x * box.x, end.y * box.y};
  const Vec2 axis = e - s;
  if (is_radial(kind)) {
    // End is a point on the circle where the position reaches 1. Distances use scaled coordinates,
    // so the circle stays round in an oblong box.
    const float radius = std::max(std::hypot(axis.x, axis.y), tiny_length);
    return std::hypot(d.x, d.y) / radius;
  }
  const float len2 = std::max(axis.x * axis.x + axis.y * axis.y, tiny_length * tiny_length);
  // Projects the point on the axis. In a 200 by 100 box with start (0, 0) and end (1, 0), the
  // point (50, 80) gives 50 * 200 / 40000 = 0.25.
  return (d.x * axis.x + d.y * axis.y) / len2;
}

std::array<float, 4> Gradient::color_at_position(float t) const {
  // Stops past the limit are ignored, and the repeat period is then measured to the last stop
  // kept.
  const std::size_t n = std::min(stops.size(), max_drawn_stops);
  if (n == 0) return {0.0F, 0.0F, 0.0F, 0.0F};
  const float first = stops[0].first;
  const float last = stops[n - 1].first;
  if (is_repeating(kind) && n >= 2 && last > first) {
    const float period = last - first;
    // Wraps t into the stop range. With stops from 0.2 to 0.6, t = 0.7 leaves 0.1 and becomes 0.3;
    // t = 0.1 leaves -0.1, is raised to 0.3 and becomes 0.5.
    float r = std::fmod(t - first, period);
    if (r < 0.0F) r += period;
    t = first + r;
  }
  // The answer for a t before the first stop, and for a NaN, which fails each comparison in the
  // loop.
  std::array<float, 4> color = stops[0].second.to_linear_premul();
  for (std::size_t i = 1; i < n; ++i) {
    const float p0 = stops[i - 1].first;
    const float p1 = stops[i].first;
    // There is no early exit: later segments that start at or before t overwrite the color, so the
    // last such segment decides.
    if (!(p0 <= t)) continue;
    const auto c1 = stops[i].second.to_linear_premul();
    // Two stops at one position make a hard edge, and the later color applies from that position
    // on.
    if (!(p1 > p0)) {
      color = c1;
      continue;
    }
    const auto c0 = stops[i - 1].second.to_linear_premul();
    // Clamping holds the last color for a t beyond the last stop.
    const float f = std::clamp((t - p0) / (p1 - p0), 0.0F, 1.0F);
    // The values are premultiplied, so a fully transparent stop does not tint the blend.
    for (std::size_t k = 0; k < 4; ++k) color[k] = c0[k] + (c1[k] - c0[k]) * f;
  }
  return color;
}

void Gradient::write_fields(JsonWriter& w) const {
  w.field("kind", kind);
  w.field("start", start);
  w.field("end", end);
  w.field("stops", stops);
  if (!is_zero(corner_radius)) w.field("corner_radius", corner_radius);
}

void Gradient::write_json(JsonWriter& w) const {
  w.begin_object();
  write_fields(w);
  w.end_object();
}

void BackgroundShape::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("radius", radius);
  w.field("skewDegrees", skew_degrees);
  w.field("padding", padding);
  w.end_object();
}

void BackdropBlur::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("radius", radius);
  w.field_if_present("region", region);
  // The single radius is written even when separate corner radii are present.
  w.field("cornerRadius", corner_radius);
  w.field_if_present("cornerRadii", corner_radii);
  w.end_object();
}

}  // namespace deck_model
