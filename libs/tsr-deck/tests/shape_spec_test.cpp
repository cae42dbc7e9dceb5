#include "tsr_deck/shape_spec.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::shape_paths {
namespace {

using deck_model::Color;
using deck_model::LayerKind;
using deck_model::PathEl;
using deck_model::ShapeGeometry;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

constexpr std::uint64_t kShape = 7;

look::Look test_look() {
  look::Look look;
  look.master = "regular1";
  look.background = Color::rgba(1, 1, 1, 1);
  look.text = Color::rgba(0.1F, 0.1F, 0.1F, 1);
  look.accent = Color::rgba(0, 0.48F, 1, 1);
  return look;
}

Spec read(const std::vector<std::pair<std::string, PropValue>>& values, float text_scale = 1.0F) {
  Props props;
  for (const auto& [key, value] : values) props.set(Target::element(kShape), key, value);
  tsr_model::deck::Element element;
  element.id = kShape;
  element.kind.tag = tsr_model::deck::ElementKind::Shape;
  return spec(props, element, test_look(), deck_model::TextStyle::default_(), std::nullopt, text_scale);
}

::testing::AssertionResult same_color(const std::optional<Color>& got, Color want) {
  if (!got) return ::testing::AssertionFailure() << "no colour";
  const bool near = std::abs(got->r - want.r) < 1e-4F && std::abs(got->g - want.g) < 1e-4F &&
                    std::abs(got->b - want.b) < 1e-4F && std::abs(got->a - want.a) < 1e-4F;
  if (near) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got->r << ", " << got->g << ", " << got->b << ", " << got->a
                                       << ") want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a
                                       << ")";
}

Color label_color(const Spec& s) { return s.label->runs.at(0).style.color; }

TEST(ShapeSpec, ReadsEveryStepWithItsDefault) {
  const auto look = test_look();
  const Color white{1, 1, 1, 1};
  const Color ink{0.08F, 0.08F, 0.10F, 1};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, PropValue>> values;
    std::function<void(const Spec&)> check;
    float text_scale = 1.0F;
  };
  const Case cases[] = {
      {"no properties", {},
       [&](const Spec& s) {
         EXPECT_EQ(s.kind, "rectangle");
         EXPECT_TRUE(same_color(s.fill, look.accent));
         EXPECT_FALSE(s.border);
         EXPECT_FALSE(s.label);
         EXPECT_FALSE(s.fill_gradient);
         EXPECT_FALSE(s.image);
         EXPECT_FALSE(s.outline);
         EXPECT_EQ(s.opacity, 1.0F);
         EXPECT_EQ(s.options, (Options{0, 32, 45, 40, 50}));
       }},
      {"no fill but a gradient kind", {{"fill", t("none")}, {"fill.kind", t("gradient")}},
       [&](const Spec& s) {
         EXPECT_FALSE(s.fill);
         ASSERT_TRUE(s.fill_gradient);
         ASSERT_EQ(s.fill_gradient->stops.size(), 2U);
         EXPECT_TRUE(same_color(s.fill_gradient->stops[0].second, look.accent));
         EXPECT_TRUE(same_color(s.fill_gradient->stops[1].second, look::mix(look.accent, look.text, 0.45F)));
         EXPECT_FLOAT_EQ(s.fill_gradient->start.y, 0.0F) << "angle 0 runs top to bottom";
       }},
      {"a readable gradient in fill", {{"fill", t("linear-gradient(to right, #000000, #ffffff)")}},
       [&](const Spec& s) {
         ASSERT_TRUE(s.fill_gradient);
         EXPECT_TRUE(same_color(s.fill, look.accent)) << "the gradient text leaves the accent as the colour";
       }},
      {"colour kind over no fill", {{"fill", t("none")}, {"fill.kind", t("color")}, {"fill.color", t("#ff0000")}},
       [&](const Spec& s) {
         EXPECT_TRUE(same_color(s.fill, Color{1, 0, 0, 1}));
         EXPECT_FALSE(s.fill_gradient);
       }},
      {"colour kind with a gradient in fill",
       {{"fill", t("linear-gradient(to right, #000000, #ffffff)")}, {"fill.kind", t("color")}},
       [&](const Spec& s) { EXPECT_FALSE(s.fill_gradient); }},
      {"a border colour without a width", {{"border-width", n(0)}, {"border-color", t("#00ff00")}},
       [&](const Spec& s) {
         ASSERT_TRUE(s.border);
         EXPECT_EQ(s.border->width, 4.0F);
         EXPECT_TRUE(same_color(s.border->color, Color{0, 1, 0, 1}));
       }},
      {"border style none", {{"border-color", t("#00ff00")}, {"border-style", t("none")}},
       [&](const Spec& s) { EXPECT_FALSE(s.border); }},
      {"border switched off",
       {{"border-width", n(3)},
        {"border.enabled", PropValue::boolean(false)},
        {"border-gradient", t("linear-gradient(to right, #000000, #ffffff)")}},
       [&](const Spec& s) {
         EXPECT_FALSE(s.border);
         EXPECT_FALSE(s.border_gradient);
       }},
      {"alpha 50",
       {{"alpha", n(50)}, {"border-color", t("#00ff00")}, {"text", t("Hi")}, {"outline-width", n(2)},
        {"fill.gradient", t("linear-gradient(to right, #000000, #ffffff)")}},
       [&](const Spec& s) {
         EXPECT_FLOAT_EQ(s.opacity, 0.5F);
         EXPECT_TRUE(same_color(s.fill, look::with_alpha(look.accent, 0.5F)));
         EXPECT_FLOAT_EQ(s.border->color.a, 0.5F);
         EXPECT_FLOAT_EQ(label_color(s).a, 0.5F);
         ASSERT_TRUE(s.outline);
         EXPECT_TRUE(same_color(s.outline->color, look::with_alpha(look.text, 0.5F)));
         for (const auto& stop : s.fill_gradient->stops) EXPECT_FLOAT_EQ(stop.second.a, 0.5F);
       }},
      {"a label on white", {{"fill", t("#ffffff")}, {"text", t("Hi")}},
       [&](const Spec& s) {
         ASSERT_TRUE(s.label);
         EXPECT_TRUE(same_color(label_color(s), ink));
         EXPECT_EQ(s.label->align, deck_model::TextAlign::Center);
         EXPECT_FLOAT_EQ(s.label->line_height, 1.2F);
         EXPECT_EQ(s.label->text(), "Hi");
       }},
      {"a label on a faint fill is judged on the background", {{"fill", t("#00000066")}, {"text", t("Hi")}},
       [&](const Spec& s) { EXPECT_TRUE(same_color(label_color(s), ink)); }},
      {"a label on black to white", {{"fill", t("linear-gradient(to right, #000000, #ffffff)")}, {"text", t("Hi")}},
       [&](const Spec& s) { EXPECT_TRUE(same_color(label_color(s), white)); }},
      {"font size 0", {{"text", t("Hi")}, {"font-size", n(0)}},
       [&](const Spec& s) { EXPECT_FLOAT_EQ(s.label->runs.at(0).style.size, 80.0F); }, 2.0F},
      {"font size 30", {{"text", t("Hi")}, {"font-size", n(30)}},
       [&](const Spec& s) { EXPECT_FLOAT_EQ(s.label->runs.at(0).style.size, 30.0F); }},
      {"corners 4.5", {{"corners", n(4.5)}}, [&](const Spec& s) { EXPECT_EQ(s.options.corners, 5U); }},
      {"corners -3", {{"corners", n(-3)}}, [&](const Spec& s) { EXPECT_EQ(s.options.corners, 0U); }},
      {"options clamped",
       {{"head-size", n(1)}, {"stem-length", n(500)}, {"inner-radius", n(99)}, {"corner-radius", n(-4)}},
       [&](const Spec& s) { EXPECT_EQ(s.options, (Options{0, 0, 5, 100, 98})); }},
      {"morph and radii",
       {{"morph-progress", n(150)}, {"corner-radii", t("1 2 3")}, {"morph-path", t("M0 0 L1 1")}},
       [&](const Spec& s) {
         EXPECT_EQ(s.morph_progress, 1.0F);
         EXPECT_EQ(s.corner_radii, (std::array<float, 4>{1, 2, 3, 2}));
         EXPECT_EQ(s.morph_path, "M0 0 L1 1");
       }},
      {"the shape property", {{"shape", t("star")}}, [&](const Spec& s) { EXPECT_EQ(s.kind, "star"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(read(c.values, c.text_scale));
  }
}

TEST(ShapeSpec, ImagePathOnlyWithAnImageFill) {
  EXPECT_FALSE(read({}).image_path());
  EXPECT_EQ(read({{"fill.image", t("pictures/a.png")}}).image_path(), "pictures/a.png");
  EXPECT_FALSE(read({{"fill.image", t("pictures/a.png")}, {"fill.kind", t("color")}}).image_path());
}

class ShapeLayers : public ::testing::Test {
 protected:
  std::vector<Drawn> layers(const Spec& s, float w, float h, std::optional<ImageInfo> image = std::nullopt) {
    return s.layers(fonts, w, h, "tsr-el:7", image);
  }
  static Spec bordered() {
    Spec s;
    s.fill = Color{1, 0, 0, 1};
    s.border = deck_model::Stroke{4.0F, Color{0, 0, 1, 1}};
    return s;
  }
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
};

std::array<float, 4> box_of(const deck_model::Layer& layer) {
  const auto& t = layer.transform;
  return {t.position.x - t.size.x / 2, t.position.y - t.size.y / 2, t.size.x, t.size.y};
}

TEST_F(ShapeLayers, ASimpleShapeIsOneLayerInsideItsBorder) {
  const auto drawn = layers(bordered(), 100, 50);
  ASSERT_EQ(drawn.size(), 1U);
  EXPECT_EQ(drawn[0].name, "shape");
  EXPECT_EQ(drawn[0].part, 0U);
  EXPECT_EQ(drawn[0].rect, (std::array<float, 4>{2, 2, 96, 46}));
  const auto& shape = std::get<LayerKind::Shape>(drawn[0].kind.value).shape;
  EXPECT_EQ(shape.geometry, ShapeGeometry::rect(0));
  EXPECT_EQ(shape.fill, (Color{1, 0, 0, 1}));
  EXPECT_EQ(shape.stroke, (deck_model::Stroke{4.0F, Color{0, 0, 1, 1}}));
}

TEST_F(ShapeLayers, AGradientFillIsClippedByAMatte) {
  auto s = bordered();
  s.fill_gradient = deck_model::Gradient{};
  s.fill_gradient->stops = {{0, Color{0, 0, 0, 1}}, {1, Color{1, 1, 1, 1}}};
  const auto drawn = layers(s, 100, 50);
  ASSERT_EQ(drawn.size(), 1U);
  EXPECT_EQ(drawn[0].rect, (std::array<float, 4>{0, 0, 100, 50}));
  const auto& children = std::get<LayerKind::Group>(drawn[0].kind.value).layers;
  ASSERT_EQ(children.size(), 3U);
  const char* names[] = {"fill", "clip", "outline"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(children[i].name, names[i]);
    EXPECT_EQ(box_of(children[i]), (std::array<float, 4>{2, 2, 96, 46})) << names[i];
    const auto id = deck_model::hash::stable_id(std::string("tsr-el:7:shape:") + names[i]);
    EXPECT_EQ(children[i].id, deck_model::LayerId::from_u128(id)) << names[i];
  }
  EXPECT_TRUE(std::holds_alternative<LayerKind::Gradient>(children[0].kind.value));
  EXPECT_EQ(children[1].matte, (deck_model::Matte{deck_model::MatteSource::Alpha, false}));
  EXPECT_FALSE(children[2].matte);
}

TEST_F(ShapeLayers, BordersPicturesAndOutlines) {
  auto thick = bordered();
  thick.border->width = 10;
  EXPECT_EQ(layers(thick, 2, 2).at(0).rect, (std::array<float, 4>{0.5F, 0.5F, 1, 1})) << "inset 0.5";

  auto pictured = bordered();
  pictured.opacity = 0.5F;
  pictured.image = decoration::ImageFill{"a.png", "", ""};
  EXPECT_TRUE(std::holds_alternative<LayerKind::Shape>(layers(pictured, 100, 50).at(0).kind.value))
      << "without its picture the image fill is not drawn";
  const auto with = layers(pictured, 100, 50, ImageInfo{deck_model::AssetId::from_u128(3), 10, 10});
  const auto& children = std::get<LayerKind::Group>(with.at(0).kind.value).layers;
  ASSERT_EQ(children.size(), 2U);
  EXPECT_EQ(children[0].name, "image-fill");
  EXPECT_FLOAT_EQ(children[0].opacity, 0.5F);
  EXPECT_EQ(children[1].name, "outline");

  auto outlined = bordered();
  outlined.kind = "circle";
  outlined.corner_radii = std::array<float, 4>{5, 5, 5, 5};
  outlined.outline = decoration::Outline{{}, Color{0, 0, 0, 1}, 2.0F, 3.0F};
  const auto drawn = layers(outlined, 100, 50);
  ASSERT_EQ(drawn.size(), 2U);
  EXPECT_EQ(drawn[1].name, "outer-outline");
  EXPECT_EQ(drawn[1].rect, (std::array<float, 4>{-4, -4, 108, 58}));
  EXPECT_EQ(std::get<LayerKind::Shape>(drawn[1].kind.value).shape.geometry, ShapeGeometry::ellipse())
      << "radii shape only rectangles";
  outlined.outline->offset = -60.0F;
  EXPECT_EQ(layers(outlined, 100, 50).size(), 1U) << "an outline grown below nothing is not drawn";
}

TEST_F(ShapeLayers, ProceduralPaintAndBorderGradientsAreStencils) {
  auto s = bordered();
  s.opacity = 0.25F;
  s.shader = deck_model::Procedural{};
  s.border_gradient = deck_model::Gradient{};
  const auto drawn = layers(s, 100, 50);
  ASSERT_EQ(drawn.size(), 1U);
  const auto& children = std::get<LayerKind::Group>(drawn[0].kind.value).layers;
  ASSERT_EQ(children.size(), 3U);
  EXPECT_EQ(children[0].name, "fill");
  EXPECT_EQ(children[1].name, "shader-fill");
  EXPECT_EQ(children[1].id, deck_model::LayerId::from_u128(deck_model::hash::stable_id("tsr-el:7:shape:shader")));
  EXPECT_FLOAT_EQ(children[1].opacity, 0.25F);
  EXPECT_EQ(box_of(children[1]), (std::array<float, 4>{2, 2, 96, 46}));
  const auto& paint = std::get<LayerKind::Group>(children[1].kind.value).layers;
  ASSERT_EQ(paint.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<LayerKind::Procedural>(paint[0].kind.value));
  EXPECT_TRUE(paint[1].matte);
  EXPECT_EQ(children[2].name, "border");
  EXPECT_EQ(box_of(children[2]), (std::array<float, 4>{0, 0, 100, 50}));
  const auto& stroke = std::get<LayerKind::Group>(children[2].kind.value).layers;
  ASSERT_EQ(stroke.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<LayerKind::Gradient>(stroke[0].kind.value));
  EXPECT_EQ(box_of(stroke[1]), (std::array<float, 4>{2, 2, 96, 46})) << "the stroke matte lies on the path";
  const auto& matte = std::get<LayerKind::Shape>(stroke[1].kind.value).shape;
  EXPECT_FALSE(matte.fill);
  EXPECT_EQ(matte.stroke, (deck_model::Stroke{4.0F, Color{1, 1, 1, 1}}));
}

TEST_F(ShapeLayers, ALabelIsCentredInItsKindsBox) {
  Spec s;
  s.kind = "heart";
  s.fill = Color{1, 0, 0, 1};
  deck_model::TextBlock label;
  label.runs.push_back({"Love", deck_model::TextStyle::default_()});
  label.align = deck_model::TextAlign::Center;
  s.label = label;
  const auto drawn = layers(s, 300, 280);
  ASSERT_EQ(drawn.size(), 2U);
  EXPECT_EQ(drawn[1].name, "text");
  const auto [x, y, w, h] = drawn[1].rect;
  EXPECT_FLOAT_EQ(x, 48.0F);
  EXPECT_FLOAT_EQ(w, 204.0F);
  EXPECT_FLOAT_EQ(h, fonts.measure(label, 204.0F)[1]);
  EXPECT_NEAR(y + h / 2, (44.8F + 218.4F) / 2, 1e-3) << "centred in the band 44.8 to 218.4";
}

TEST(ShapeGeometrySpec, PathsRadiiAndMorphs) {
  Spec s;
  s.path = "M0 0 L10 0 L10 10 L0 10 Z";  // five elements
  const auto base = s.geometry(100, 50);
  const std::vector<PathEl> square{PathEl::move_to({0, 0}), PathEl::line_to({100, 0}), PathEl::line_to({100, 50}),
                                   PathEl::line_to({0, 50}), PathEl::close()};
  EXPECT_EQ(base, ShapeGeometry::path(square));

  s.morph_progress = 1.0F;
  s.morph_path = "M0 0 L10 0 L10 10 L5 15 L0 10 Z";  // six elements
  EXPECT_EQ(s.geometry(100, 50), base) << "paths that do not match stay unmorphed";
  s.morph_path = "M5 0 L10 5 L5 10 L0 5 Z";
  const std::vector<PathEl> diamond{PathEl::move_to({50, 0}), PathEl::line_to({100, 25}), PathEl::line_to({50, 50}),
                                    PathEl::line_to({0, 25}), PathEl::close()};
  EXPECT_EQ(s.geometry(100, 50), ShapeGeometry::path(diamond)) << "t = 1 gives the target";
  s.morph_progress = 0.5F;
  const auto half = std::get<ShapeGeometry::Path>(s.geometry(100, 50).value).elements;
  EXPECT_EQ(std::get<PathEl::MoveTo>(half[0].value).p, (deck_model::Vec2{25, 0}));

  Spec radii;
  radii.corner_radii = std::array<float, 4>{1, 2, 300, 4};
  EXPECT_EQ(radii.geometry(100, 50), ShapeGeometry::rounded_rect({1, 2, 300, 4})) << "unclamped";
  radii.kind = "circle";
  EXPECT_EQ(radii.geometry(100, 50), ShapeGeometry::ellipse());
  radii.kind = "rounded-rectangle";
  radii.path = "not a path";
  EXPECT_EQ(radii.geometry(100, 50), ShapeGeometry::rounded_rect({1, 2, 300, 4})) << "unreadable path data";
}

}  // namespace
}  // namespace tsr_deck::shape_paths
