// Paint and outline types: shapes (a geometry with optional fill and stroke),
// path elements and styles, gradients, the highlight shape behind a run of
// text, the stipple figures and backdrop blurs. Lengths are slide units. A
// shape and a gradient carry no tag of their own: their keys go inside the
// object of the layer kind that holds them (`write_fields`).
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/boxed.hpp"
#include "deck_model/color.hpp"
#include "deck_model/math.hpp"

namespace deck_model {

class JsonWriter;

enum class StrokeCap { Butt, Round, Square };
enum class StrokeJoin { Miter, Round, Bevel };
std::string_view json_name(StrokeCap v);
std::string_view json_name(StrokeJoin v);

struct PathStyle {
  bool even_odd = false;
  std::optional<StrokeCap> cap;  // absent: the drawing default
  std::optional<StrokeJoin> join;
  std::vector<float> dash;  // dash and gap lengths; empty is solid
  float dash_offset = 0.0F;
  // Fraction of the outline's arc length drawn from its start; absent: all.
  std::optional<float> stroke_progress;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const PathStyle&, const PathStyle&) = default;
};

struct Stroke {
  float width = 0.0F;
  Color color;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// One element of a free outline, in the box's local coordinates.
struct PathEl {
  struct MoveTo {
    static constexpr std::string_view tag = "moveTo";
    Vec2 p;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
  };
  struct LineTo {
    static constexpr std::string_view tag = "lineTo";
    Vec2 p;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const LineTo&, const LineTo&) = default;
  };
  struct QuadTo {
    static constexpr std::string_view tag = "quadTo";
    Vec2 c, p;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const QuadTo&, const QuadTo&) = default;
  };
  struct CubicTo {
    static constexpr std::string_view tag = "cubicTo";
    Vec2 c1, c2, p;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const CubicTo&, const CubicTo&) = default;
  };
  struct Close {
    static constexpr std::string_view tag = "close";
    friend bool operator==(const Close&, const Close&) = default;
  };

  std::variant<MoveTo, LineTo, QuadTo, CubicTo, Close> value;

  static PathEl move_to(Vec2 p) { return {MoveTo{p}}; }
  static PathEl line_to(Vec2 p) { return {LineTo{p}}; }
  static PathEl quad_to(Vec2 c, Vec2 p) { return {QuadTo{c, p}}; }
  static PathEl cubic_to(Vec2 c1, Vec2 c2, Vec2 p) { return {CubicTo{c1, c2, p}}; }
  static PathEl close() { return {Close{}}; }

  void write_json(JsonWriter& w) const;  // tag key "op"
  friend bool operator==(const PathEl&, const PathEl&) = default;
};

struct ShapeGeometry {
  // The layer's box with all four corners rounded by one radius (0: sharp).
  struct Rect {
    static constexpr std::string_view tag = "rect";
    // No member initialisers in these nested records: g++ would then not see
    // them as default-constructible inside the enclosing class. The variant
    // value-initialises them, which zeroes them.
    float corner_radius;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  // The ellipse inscribed in the layer's box.
  struct Ellipse {
    static constexpr std::string_view tag = "ellipse";
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
  };
  // One radius per corner: top-left, top-right, bottom-right, bottom-left.
  struct RoundedRect {
    static constexpr std::string_view tag = "roundedRect";
    std::array<float, 4> radii;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
  };
  // Another geometry drawn with a path style; chains are allowed.
  struct Styled {
    static constexpr std::string_view tag = "styled";
    Boxed<ShapeGeometry> geometry;
    PathStyle style;
    void write_fields(JsonWriter& w) const;
    bool operator==(const Styled& other) const;
  };
  // A profile curve that extrusion revolves about an axis.
  struct Revolved {
    static constexpr std::string_view tag = "revolved";
    std::vector<Vec2> profile;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Revolved&, const Revolved&) = default;
  };
  // A free outline: (0, 0) the box's top-left, (width, height) its bottom-right.
  struct Path {
    static constexpr std::string_view tag = "path";
    std::vector<PathEl> elements;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Path&, const Path&) = default;
  };

  std::variant<Rect, Ellipse, RoundedRect, Styled, Revolved, Path> value;

  static ShapeGeometry rect(float corner_radius = 0.0F) { return {Rect{corner_radius}}; }
  static ShapeGeometry ellipse() { return {Ellipse{}}; }
  static ShapeGeometry rounded_rect(std::array<float, 4> radii) { return {RoundedRect{radii}}; }
  static ShapeGeometry styled(ShapeGeometry inner, PathStyle style);
  static ShapeGeometry revolved(std::vector<Vec2> profile) {
    return {Revolved{std::move(profile)}};
  }
  static ShapeGeometry path(std::vector<PathEl> elements) { return {Path{std::move(elements)}}; }

  // The first geometry of the chain that is not "styled", and the innermost
  // style met on the way (none when this geometry is not styled).
  const ShapeGeometry& unstyled() const;
  const PathStyle* innermost_style() const;

  void write_json(JsonWriter& w) const;  // tag key "type"
  bool operator==(const ShapeGeometry& other) const;
};

struct Shape {
  ShapeGeometry geometry;
  std::optional<Color> fill;     // absent: not filled (written as null)
  std::optional<Stroke> stroke;  // absent: not stroked (written as null)

  void write_fields(JsonWriter& w) const;
  void write_json(JsonWriter& w) const;
  friend bool operator==(const Shape&, const Shape&) = default;
};

enum class GradientKind { Linear, Radial, Conic, RepeatingLinear, RepeatingRadial, RepeatingConic };
std::string_view json_name(GradientKind v);

struct Gradient {
  GradientKind kind = GradientKind::Linear;
  // In the unit square of the box. For the conic kinds `start` is the centre
  // and `end.x` the starting angle in radians, clockwise from straight up.
  Vec2 start;
  Vec2 end;
  std::vector<std::pair<float, Color>> stops;  // (position, colour), in order
  float corner_radius = 0.0F;                  // left out when zero

  // The compositor draws with this many stops and ignores the rest.
  static constexpr std::size_t max_drawn_stops = 6;

  // Position t of a point (box units) in a box of `box` size, before the
  // repeating kinds wrap it.
  float position_at(Vec2 point, Vec2 box) const;
  // Premultiplied linear colour at position t (repeating kinds wrapped),
  // from the drawn stops; transparent when there are none.
  std::array<float, 4> color_at_position(float t) const;

  void write_fields(JsonWriter& w) const;
  void write_json(JsonWriter& w) const;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// The highlight box behind a run of text.
struct BackgroundShape {
  float radius = 0.0F;
  float skew_degrees = 0.0F;
  Vec2 padding;  // horizontal, vertical

  void write_json(JsonWriter& w) const;
  friend bool operator==(const BackgroundShape&, const BackgroundShape&) = default;
};

// Density figures of the stipple generator.
enum class StippleShape { Eclipse, Silk, Tidal, Halo, Field };
std::string_view json_name(StippleShape v);

struct BackdropBlur {
  float radius = 0.0F;
  std::optional<std::array<float, 4>> region;  // x, y, width, height; left out when absent
  float corner_radius = 0.0F;
  std::optional<std::array<float, 4>> corner_radii;  // left out when absent

  void write_json(JsonWriter& w) const;
  friend bool operator==(const BackdropBlur&, const BackdropBlur&) = default;
};

}  // namespace deck_model
