/*
 * Checks colours, shape geometry and gradients, both as values and as JSON text. Gradient sampling
 * has two steps that are tested apart: position_at turns a point in a box into a number along the
 * gradient, and color_at_position turns such a number into a premultiplied linear colour. The
 * geometry tests treat nested styles as plain values that copy deeply and compare field by field.
 * Most records start from default construction, so their expected texts fix those defaults too.
 */
#include "deck_model/shape.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "deck_model/color.hpp"
#include "deck_model/json.hpp"

namespace {

using namespace deck_model;

TEST(Color, HexIgnoresTheTopByte) {
  // 0x33 is 51, and 51/255 gives 0.2; 0x66 and 0x99 give 0.4 and 0.6 likewise. The comparison is
  // exact, so the division must land on the same floats as the literals.
  EXPECT_EQ(Color::hex(0x336699), Color::rgba(0.2F, 0.4F, 0.6F, 1.0F));
  // Bits above the low 24 are dropped and alpha becomes 1, so a packed value with alpha in its top
  // byte loses that alpha.
  EXPECT_EQ(Color::hex(0xFF336699), Color::hex(0x336699));
  EXPECT_EQ(Color::hex(0x000000), Color::rgba(0, 0, 0, 1));
}

TEST(Color, ConvertsBetweenSrgbAndLinear) {
  struct Case {
    float srgb, linear;
  };
  // At the knee, 0.04045 / 12.92 gives 0.0031308. Above it the power curve applies: ((0.5 + 0.055)
  // / 1.055)^2.4 is about 0.214041. Negative input stays on the linear branch and keeps its sign.
  const Case cases[] = {
      {0.04045F, 0.0031308F},  // the linear branch up to and including the knee
      {0.5F, 0.214041F},      {1.0F, 1.0F}, {0.0F, 0.0F}, {-0.5F, -0.5F / 12.92F},  // unclamped
  };
  // Each row is checked in both directions, so the two functions must stay inverses of each other,
  // including at the knee and below zero.
  for (const auto& c : cases) {
    EXPECT_NEAR(Color::srgb_to_linear(c.srgb), c.linear, 1e-6F) << c.srgb;
    EXPECT_NEAR(Color::linear_to_srgb(c.linear), c.srgb, 2e-6F) << c.linear;
  }
  // Values above 1 are not clamped either, so brighter than white input survives the conversion.
  EXPECT_GT(Color::srgb_to_linear(1.5F), 1.0F);
}

TEST(Color, PremultipliesInLinearLight) {
  using A4 = std::array<float, 4>;
  EXPECT_EQ(Color::rgba(1, 1, 1, 0.5F).to_linear_premul(), (A4{0.5F, 0.5F, 0.5F, 0.5F}));
  // With alpha 0 the colour channels vanish entirely, so the original red, green and blue can't be
  // recovered from the result.
  EXPECT_EQ(Color::rgba(0.3F, 0.9F, 1, 0).to_linear_premul(), (A4{0, 0, 0, 0}));
  // The alpha of 0.25 has no influence here: green stays 1.0, where a premultiplied result would
  // hold 0.25.
  const auto rgb = Color::rgba(0.5F, 1.0F, 0.0F, 0.25F).to_linear_rgb();
  EXPECT_NEAR(rgb[0], 0.214041F, 1e-6F);
  EXPECT_EQ(rgb[1], 1.0F);
  EXPECT_EQ(rgb[2], 0.0F);
}

TEST(Color, ReadsOnlyArraysOfFourNumbers) {
  // Two std::expected values are equal when both hold equal colours or both hold equal errors, so
  // one column covers success and failure.
  struct Case {
    std::string_view text;
    std::expected<Color, ColorReadError> want;
  };
  // The error tells the stage that failed. The unclosed array has too few numbers as well, but is
  // reported as invalid JSON, while an array of four with a string in it is a type error and not a
  // length error.
  const Case cases[] = {
      {"[1.0, 0.5, 0.0, 1.0]", Color::rgba(1, 0.5F, 0, 1)},
      {"[0.1,0.2,0.3,0.4]", Color::rgba(0.1F, 0.2F, 0.3F, 0.4F)},
      {"[1, 0.5, 0]", std::unexpected(ColorReadError::InvalidLength)},
      {"[1, 0.5, 0, 1, 1]", std::unexpected(ColorReadError::InvalidLength)},
      {"[1, \"0.5\", 0, 1]", std::unexpected(ColorReadError::InvalidType)},
      {"{\"r\": 1}", std::unexpected(ColorReadError::InvalidType)},
      {"[1, 0.5", std::unexpected(ColorReadError::InvalidJson)},
  };
  for (const auto& c : cases) EXPECT_EQ(color_from_json(c.text), c.want) << c.text;
  EXPECT_FALSE(display(ColorReadError::InvalidLength).empty());
}

TEST(ShapeJson, WritesEachRecordInDeclarationOrder) {
  // Every field is moved away from its default, so that the nested styled case below shows a fully
  // set style beside an empty one.
  PathStyle dashed;
  dashed.even_odd = true;
  dashed.cap = StrokeCap::Round;
  dashed.join = StrokeJoin::Bevel;
  dashed.dash = {4, 2};
  dashed.dash_offset = 1;
  dashed.stroke_progress = 0.5F;

  Gradient plain_gradient;
  plain_gradient.kind = GradientKind::RepeatingRadial;
  plain_gradient.end = {1, 1};
  plain_gradient.stops = {{0.0F, Color::rgba(1, 1, 1, 1)}};
  Gradient rounded_gradient = plain_gradient;
  rounded_gradient.corner_radius = 0.5F;

  // The two optionals are the region and the per-corner radii. Without values their keys
  // disappear, whereas the plain corner radius is written in both cases.
  BackdropBlur blur{8, std::nullopt, 4, std::nullopt};
  BackdropBlur region_blur{8, std::array<float, 4>{1, 2, 3, 4}, 4,
                           std::array<float, 4>{1, 1, 0, 0}};

  struct Case {
    std::string json, want;
  };
  // Absence is written in two ways, and readers of the format depend on which: a shape without
  // fill or stroke has null there, while a gradient without a corner radius has no such key.
  const Case cases[] = {
      {to_json_text(Shape{ShapeGeometry::ellipse(), std::nullopt, std::nullopt}),
       R"({"geometry":{"type":"ellipse"},"fill":null,"stroke":null})"},
      {to_json_text(
           Shape{ShapeGeometry::rect(12), Color::hex(0xFF0000), Stroke{2, Color::hex(0x000000)}}),
       R"({"geometry":{"type":"rect","corner_radius":12},"fill":[1,0,0,1],)"
       R"("stroke":{"width":2,"color":[0,0,0,1]}})"},
      {to_json_text(ShapeGeometry::rounded_rect({1, 2, 3, 4})),
       R"({"type":"roundedRect","radii":[1,2,3,4]})"},
      {to_json_text(ShapeGeometry::revolved({{0, 0}, {1, 2}})),
       R"({"type":"revolved","profile":[[0,0],[1,2]]})"},
      {to_json_text(
           ShapeGeometry::styled(ShapeGeometry::styled(ShapeGeometry::ellipse(), {}), dashed)),
       R"({"type":"styled","geometry":{"type":"styled","geometry":{"type":"ellipse"},)"
       R"("style":{"evenOdd":false,"cap":null,"join":null,"dash":[],"dashOffset":0,"strokeProgress":null}},)"
       R"("style":{"evenOdd":true,"cap":"round","join":"bevel","dash":[4,2],"dashOffset":1,"strokeProgress":0.5}})"},
      {to_json_text(ShapeGeometry::path(
           {PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::quad_to({5, 5}, {10, 10}),
            PathEl::cubic_to({1, 2}, {3, 4}, {5, 6}), PathEl::close()})),
       R"({"type":"path","elements":[{"op":"moveTo","p":[0,0]},{"op":"lineTo","p":[10,0]},)"
       R"({"op":"quadTo","c":[5,5],"p":[10,10]},{"op":"cubicTo","c1":[1,2],"c2":[3,4],"p":[5,6]},)"
       R"({"op":"close"}]})"},
      {to_json_text(plain_gradient),
       R"({"kind":"repeatingRadial","start":[0,0],"end":[1,1],"stops":[[0,[1,1,1,1]]]})"},
      {to_json_text(rounded_gradient),
       R"({"kind":"repeatingRadial","start":[0,0],"end":[1,1],"stops":[[0,[1,1,1,1]]],"corner_radius":0.5})"},
      {to_json_text(BackgroundShape{3, -12, {0.5F, 1}}),
       R"({"radius":3,"skewDegrees":-12,"padding":[0.5,1]})"},
      {to_json_text(blur), R"({"radius":8,"cornerRadius":4})"},
      {to_json_text(region_blur),
       R"({"radius":8,"region":[1,2,3,4],"cornerRadius":4,"cornerRadii":[1,1,0,0]})"},
      {to_json_text(std::vector<StippleShape>{StippleShape::Eclipse, StippleShape::Silk,
                                              StippleShape::Tidal, StippleShape::Halo,
                                              StippleShape::Field}),
       R"(["eclipse","silk","tidal","halo","field"])"},
      {to_json_text(std::vector<StrokeJoin>{StrokeJoin::Miter, StrokeJoin::Round}),
       R"(["miter","round"])"},
      {to_json_text(std::vector<GradientKind>{GradientKind::Linear, GradientKind::Radial,
                                              GradientKind::Conic, GradientKind::RepeatingLinear,
                                              GradientKind::RepeatingConic}),
       R"(["linear","radial","conic","repeatingLinear","repeatingConic"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.json, c.want);
}

// The record keeps all eight stops, although colour sampling uses the first six, as the last
// gradient test shows.
TEST(ShapeJson, WritesEveryStop) {
  Gradient g;
  for (int i = 0; i < 8; ++i)
    g.stops.push_back({static_cast<float>(i) / 7.0F, Color::hex(0x000000)});
  const std::string text = to_json_text(g);
  std::size_t count = 0;
  // Opaque black prints as [0,0,0,1] once per stop, and neither start nor end can match it because
  // they have two numbers.
  for (std::size_t at = text.find("[0,0,0,1]"); at != std::string::npos;
       at = text.find("[0,0,0,1]", at + 1))
    ++count;
  EXPECT_EQ(count, 8U);
}

TEST(Shape, StyledGeometriesAreDeepValues) {
  PathStyle style;
  style.dash = {1};
  ShapeGeometry inner = ShapeGeometry::rect(3);
  ShapeGeometry outer = ShapeGeometry::styled(ShapeGeometry::styled(inner, {}), style);
  ShapeGeometry copy = outer;
  EXPECT_EQ(copy, outer);
  // Changes the rectangle two styles down in the copy. If copying shared the nested geometry,
  // outer would change with it and the two would still compare equal.
  std::get<ShapeGeometry::Rect>(
      std::get<ShapeGeometry::Styled>(std::get<ShapeGeometry::Styled>(copy.value).geometry->value)
          .geometry->value)
      .corner_radius = 4;
  EXPECT_NE(copy, outer);
  // Both style layers are removed, not just the outer one, and the untouched radius of 3 comes
  // back.
  EXPECT_EQ(outer.unstyled(), inner);
  // A geometry without any style yields a null pointer, so callers must test it before use.
  ASSERT_NE(outer.innermost_style(), nullptr);
  EXPECT_TRUE(outer.innermost_style()->dash.empty());  // the inner style, nearest the geometry
  EXPECT_EQ(inner.innermost_style(), nullptr);
}

TEST(Shape, EqualityIsFieldByField) {
  // A NaN radius makes the shape unequal even to itself, so equality must not take a shortcut
  // through the object's address.
  Shape a{ShapeGeometry::rect(std::nanf("")), std::nullopt, std::nullopt};
  EXPECT_NE(a, a);
  Shape b{ShapeGeometry::ellipse(), Color::hex(0x112233), std::nullopt};
  Shape c = b;
  EXPECT_EQ(b, c);
  c.fill->a = 0.5F;
  EXPECT_NE(b, c);
}

TEST(Gradient, PositionsFollowTheKind) {
  // Start and end are fractions of this box while the sampled points are in its units, so 0.5, 0.5
  // means the point 100, 50. The unequal sides expose any mix-up of width and height.
  const Vec2 box{200, 100};
  Gradient conic;
  conic.kind = GradientKind::Conic;
  conic.start = {0.5F, 0.5F};
  conic.end = {0, 0};
  EXPECT_NEAR(conic.position_at({100, 0}, box), 0.0F, 1e-6F);    // straight above the centre
  EXPECT_NEAR(conic.position_at({200, 50}, box), 0.25F, 1e-6F);  // straight to its right
  EXPECT_NEAR(conic.position_at({100, 100}, box), 0.5F, 1e-6F);
  EXPECT_NEAR(conic.position_at({0, 50}, box), 0.75F, 1e-6F);

  Gradient linear;
  linear.start = {0, 0};
  linear.end = {1, 0};
  // 50 of 200 units along the horizontal axis is 0.25; the height of 77 has no effect.
  EXPECT_NEAR(linear.position_at({50, 77}, box), 0.25F, 1e-6F);

  Gradient radial;
  radial.kind = GradientKind::Radial;
  radial.start = {0.5F, 0.5F};
  radial.end = {1.0F, 0.5F};
  // The radius runs from 100, 50 to 200, 50 and is 100 units long; the point lies 50 units below
  // the centre, hence 0.5. Measured in fractions of each side it would come out as 1.
  EXPECT_NEAR(radial.position_at({100, 100}, box), 0.5F, 1e-6F);
  radial.end = radial.start;  // no radius: still finite
  // Dividing by a zero radius would give infinity or NaN. The test asks for a finite result and
  // leaves its value open.
  EXPECT_TRUE(std::isfinite(radial.position_at({101, 50}, box)));
}

TEST(Gradient, MixesStopsInPremultipliedLinearLight) {
  Gradient g;
  g.stops = {{0.0F, Color::rgba(1, 1, 1, 1)}, {1.0F, Color::rgba(1, 1, 1, 0)}};
  // Halfway between 1,1,1,1 and the premultiplied 0,0,0,0 red is 0.5. Mixing first and multiplying
  // by alpha later would need another representation, so callers must not premultiply this result
  // again.
  EXPECT_NEAR(g.color_at_position(0.5F)[0], 0.5F, 1e-6F);
  EXPECT_NEAR(g.color_at_position(0.5F)[3], 0.5F, 1e-6F);
  EXPECT_EQ(g.color_at_position(-1.0F)[3], 1.0F);  // before the first stop
  EXPECT_EQ(g.color_at_position(2.0F)[3], 0.0F);   // past the last stop

  g.kind = GradientKind::RepeatingLinear;
  // Repeating kinds wrap the position into one period: 1.25 becomes 0.25, with alpha 0.75, and
  // -0.25 becomes 0.75, with alpha 0.25. Negative positions therefore wrap upward and are not
  // mirrored.
  EXPECT_NEAR(g.color_at_position(1.25F)[3], 0.75F, 1e-6F);
  EXPECT_NEAR(g.color_at_position(-0.25F)[3], 0.25F, 1e-6F);

  Gradient hard;  // equal positions: the later stop wins outright
  // There is no distance between the two stops, so a plain interpolation would divide by zero.
  hard.stops = {{0.5F, Color::rgba(1, 0, 0, 1)}, {0.5F, Color::rgba(0, 0, 1, 1)}};
  EXPECT_EQ(hard.color_at_position(0.5F)[2], 1.0F);
  EXPECT_EQ(hard.color_at_position(0.4F)[0], 1.0F);

  Gradient many;  // only the first six stops are drawn
  for (int i = 0; i < 8; ++i)
    many.stops.push_back(
        {static_cast<float>(i), Color::rgba(0, 0, 0, static_cast<float>(i) / 10.0F)});
  // The sixth stop has index 5 and alpha 0.5, and it holds for everything beyond it. If all eight
  // counted, position 7 would give 0.7.
  EXPECT_NEAR(many.color_at_position(7.0F)[3], 0.5F, 1e-6F);
  // Without stops the result is transparent, so an empty gradient can be sampled without a check.
  EXPECT_EQ(Gradient{}.color_at_position(0.5F)[3], 0.0F);
}

}  // namespace
