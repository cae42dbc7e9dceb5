/*
 * Stores settings in a Props and checks the extrusion record that comes out of them. For elements,
 * resolve needs a kind that extrudes and a true "make-3d.enabled"; then defaults by kind and
 * material fill what is not set, and numbers are clamped. Angles are set in degrees but reach the
 * record in radians. The display tests do the same for settings stored on the deck under
 * "theme.display", which have their own defaults and limits. Tables that vary the settings build a
 * new Props for each case, so nothing carries over.
 */
#include "tsr_deck/make_3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tsr_deck/slide_look.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_deck::make_3d {
namespace {

using tsr_blocks::MediaKind;
using tsr_model::props::Target;

constexpr std::uint64_t kElement = 11;
// Radians in one degree, to turn expected angles into the record's unit: 12 degrees is about
// 0.2094.
constexpr float kDeg = std::numbers::pi_v<float> / 180.0F;

PropValue on() { return PropValue::boolean(true); }
PropValue num(double v) { return PropValue::number(v); }
PropValue text(std::string_view t) { return PropValue::text(std::string(t)); }

// Resolves for kElement with a fixed red tint, no image lookup and corners of 3, so that a test
// only has to vary the settings and the kind. The media kind matters for ElementKind::Media; other
// kinds can leave it at Video.
std::optional<deck_model::Extrusion> resolved(const Props& props, ElementKind kind,
                                              MediaKind media = MediaKind::Video) {
  return resolve(props, kElement, kind, media, deck_model::Color{1, 0, 0, 1}, nullptr, 3.0F);
}

TEST(Make3d, OnlySomeKindsExtrude) {
  struct Case {
    ElementKind kind;
    MediaKind media;
    bool extrudes;
  };
  // Media extrudes as a video but not as a webcam, window, web page or model. Code and tables do
  // not extrude even with the default media kind.
  const Case cases[] = {
      {ElementKind::headline(1), MediaKind::Video, true},
      {ElementKind::Paragraph, MediaKind::Video, true},
      {ElementKind::Image, MediaKind::Video, true},
      {ElementKind::Chart, MediaKind::Video, true},
      {ElementKind::Shape, MediaKind::Video, true},
      {ElementKind::Media, MediaKind::Video, true},
      {ElementKind::Media, MediaKind::Webcam, false},
      {ElementKind::Media, MediaKind::Window, false},
      {ElementKind::Media, MediaKind::WebPage, false},
      {ElementKind::Media, MediaKind::Model, false},
      {ElementKind::Code, MediaKind::Video, false},
      {ElementKind::Table, MediaKind::Video, false},
  };
  Props props;
  props.set(Target::element(kElement), "make-3d.enabled", on());
  for (const auto& c : cases) {
    // supports and resolve have to agree: with the switch on, a supported kind gives a record and
    // an unsupported one gives nothing.
    EXPECT_EQ(supports(c.kind, c.media), c.extrudes)
        << c.kind.debug_text() << " " << label(c.media);
    EXPECT_EQ(resolved(props, c.kind, c.media).has_value(), c.extrudes) << c.kind.debug_text();
  }
  // A kind that can extrude still gives nothing until the switch is set.
  Props off;
  EXPECT_FALSE(resolved(off, ElementKind::headline(1)).has_value());
}

TEST(Make3d, AHeadlineWithOnlyTheSwitchTakesItsDefaults) {
  Props props;
  props.set(Target::element(kElement), "make-3d.enabled", on());
  const auto e = resolved(props, ElementKind::headline(1));
  ASSERT_TRUE(e);
  EXPECT_FLOAT_EQ(e->depth, 30.0F);
  EXPECT_FLOAT_EQ(e->bevel, 2.5F);
  // The default view "right" stands for 12 and -19 degrees. The small tolerance covers rounding in
  // the conversion to radians.
  EXPECT_NEAR(e->tilt.x, 12.0F * kDeg, 1e-6);
  EXPECT_NEAR(e->tilt.y, -19.0F * kDeg, 1e-6);
  EXPECT_EQ(e->roll, 0.0F);
  EXPECT_FLOAT_EQ(e->material.roughness, 0.58F);
  EXPECT_FLOAT_EQ(e->material.highlights, 0.23F);
  // The default material brings no base colour, so the field stays empty instead of holding a copy
  // of the tint.
  EXPECT_FALSE(e->material.finish.base_color);
  EXPECT_FLOAT_EQ(e->material.finish.tile_size, 96.0F);
  EXPECT_FLOAT_EQ(e->material.finish.normal_strength, 1.0F);
  EXPECT_FLOAT_EQ(e->material.finish.coat_roughness, 0.12F);
  // Tint and corners are not settings; they arrive unchanged from the arguments that resolved
  // passes.
  EXPECT_EQ(e->tint, (deck_model::Color{1, 0, 0, 1}));
  EXPECT_EQ(e->corners, 3.0F);
  EXPECT_EQ(view(props, kElement, ElementKind::headline(1)), "right");
}

TEST(Make3d, KindsAndGroupsChooseTheDefaults) {
  Props props;
  props.set(Target::element(kElement), "make-3d.enabled", on());
  // Outside a scene a chart starts from the view "above", which is 32 and -8 degrees.
  const auto chart = resolved(props, ElementKind::Chart);
  ASSERT_TRUE(chart);
  EXPECT_FLOAT_EQ(chart->depth, 55.0F);
  EXPECT_FLOAT_EQ(chart->bevel, 4.0F);
  EXPECT_NEAR(chart->tilt.x, 32.0F * kDeg, 1e-6);
  EXPECT_NEAR(chart->tilt.y, -8.0F * kDeg, 1e-6);
  // A group id carries kGroupBit on top of its number, and the group's own settings are stored
  // under that full id.
  const std::uint64_t group = tsr_model::groups::kGroupBit | 5;
  // The checks below depend on this link, so the test stops if the parent is refused.
  ASSERT_TRUE(tsr_model::groups::set_parent(props, kElement, group));
  // With the parent group's 3D scene switched on, the chart's default view turns from "above" to
  // "front", and both tilts drop to 0.
  props.set(Target::element(group), "scene-3d.enabled", on());
  EXPECT_EQ(view(props, kElement, ElementKind::Chart), "front");
  const auto in_scene = resolved(props, ElementKind::Chart);
  ASSERT_TRUE(in_scene);
  EXPECT_EQ(in_scene->tilt.x, 0.0F);
  EXPECT_EQ(in_scene->tilt.y, 0.0F);
}

TEST(Make3d, EveryKindHasItsDefaults) {
  struct Case {
    ElementKind kind;
    float depth, bevel;
    const char* view;
  };
  // Text kinds other than headlines are thin (12), pictures, shapes and media thicker (45), and
  // charts thickest (55). Each bevel is below half its depth, so the bevel limit does not alter
  // these defaults.
  const Case cases[] = {
      {ElementKind::headline(2), 30, 2.5F, "right"}, {ElementKind::Paragraph, 12, 1, "right"},
      {ElementKind::List, 12, 1, "right"},           {ElementKind::Quote, 12, 1, "right"},
      {ElementKind::Image, 45, 5, "right"},          {ElementKind::Shape, 45, 5, "right"},
      {ElementKind::Media, 45, 5, "right"},          {ElementKind::Chart, 55, 4, "above"},
  };
  Props props;
  props.set(Target::element(kElement), "make-3d.enabled", on());
  for (const auto& c : cases) {
    const auto e = resolved(props, c.kind);
    ASSERT_TRUE(e) << c.kind.debug_text();
    EXPECT_FLOAT_EQ(e->depth, c.depth) << c.kind.debug_text();
    EXPECT_FLOAT_EQ(e->bevel, c.bevel) << c.kind.debug_text();
    EXPECT_EQ(view(props, kElement, c.kind), c.view) << c.kind.debug_text();
  }
}

TEST(Make3d, SettingsAreClamped) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, PropValue>> set;
    float depth, bevel, anisotropy, offset;
  };
  // The depth is settled first and then limits the bevel: depth 4 cuts a bevel of 10 to 2, and
  // depth 0, raised to 1, cuts even the default 2.5 to 0.5. Anisotropy is set on a scale of 100,
  // so 100 would be 1.0 and is held at 0.95. A value of the wrong type is ignored and leaves the
  // default of 30.
  const Case cases[] = {
      {"bevel at most half the depth",
       {{"make-3d.depth", num(4)}, {"make-3d.bevel", num(10)}},
       4,
       2,
       0,
       0},
      {"depth raised to 1", {{"make-3d.depth", num(0)}}, 1, 0.5F, 0, 0},
      {"anisotropy up to 0.95", {{"make-3d.anisotropy", num(100)}}, 30, 2.5F, 0.95F, 0},
      {"position-z to 400", {{"make-3d.position-z", num(900)}}, 30, 2.5F, 0, 400},
      {"a text is no number", {{"make-3d.depth", text("deep")}}, 30, 2.5F, 0, 0},
  };
  for (const auto& c : cases) {
    Props props;
    props.set(Target::element(kElement), "make-3d.enabled", on());
    for (const auto& [key, value] : c.set) props.set(Target::element(kElement), key, value);
    const auto e = resolved(props, ElementKind::headline(1));
    ASSERT_TRUE(e) << c.name;
    EXPECT_FLOAT_EQ(e->depth, c.depth) << c.name;
    EXPECT_FLOAT_EQ(e->bevel, c.bevel) << c.name;
    EXPECT_FLOAT_EQ(e->material.finish.anisotropy, c.anisotropy) << c.name;
    EXPECT_FLOAT_EQ(e->offset_z, c.offset) << c.name;
  }
}

TEST(Make3d, ViewsAndAngles) {
  const ElementKind kind = ElementKind::headline(1);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, PropValue>> set;
    std::array<double, 3> angles;
  };
  // Angles are x, y and z in degrees. View names are matched by exact case, so "Front" is unknown
  // and falls back to the headline's "right". "left" flips the sign of y. With "custom", a
  // rotation that is not set comes from the default view, here x = 12, while 500 is clamped to 180
  // and -7 is kept.
  const Case cases[] = {
      {"case differs: the default", {{"make-3d.view", text("Front")}}, {12, -19, 0}},
      {"left", {{"make-3d.view", text("left")}}, {12, 19, 0}},
      {"custom without rotations is the default view",
       {{"make-3d.view", text("custom")}},
       {12, -19, 0}},
      {"custom clamps",
       {{"make-3d.view", text("custom")},
        {"make-3d.rotation-y", num(500)},
        {"make-3d.rotation-z", num(-7)}},
       {12, 180, -7}},
  };
  // The switch is not set here: angles answers from the view settings alone, whether or not the
  // element extrudes.
  for (const auto& c : cases) {
    Props props;
    for (const auto& [key, value] : c.set) props.set(Target::element(kElement), key, value);
    EXPECT_EQ(angles(props, kElement, kind), c.angles) << c.name;
  }
}

TEST(Make3d, MaterialsAndTheirOverrides) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, PropValue>> set;
    float grain, metallic;
    bool environment;
  };
  // Grain is a percentage that only counts for a material with grain of its own: 20 on "brushed"
  // becomes 0.2, while 50 on "metal" or satin leaves 0. Metal and brushed also turn on the
  // environment; satin does not. An unknown name gives satin's values instead of an error.
  const Case cases[] = {
      {"grain on metal has no effect",
       {{"make-3d.material", text("metal")}, {"make-3d.grain", num(50)}},
       0,
       0.9F,
       true},
      {"grain on satin has no effect", {{"make-3d.grain", num(50)}}, 0, 0, false},
      {"grain on brushed replaces it",
       {{"make-3d.material", text("brushed")}, {"make-3d.grain", num(20)}},
       0.2F,
       0.7F,
       true},
      {"an unknown material is satin", {{"make-3d.material", text("chrome")}}, 0, 0, false},
  };
  for (const auto& c : cases) {
    Props props;
    props.set(Target::element(kElement), "make-3d.enabled", on());
    for (const auto& [key, value] : c.set) props.set(Target::element(kElement), key, value);
    const auto e = resolved(props, ElementKind::Shape);
    ASSERT_TRUE(e) << c.name;
    EXPECT_FLOAT_EQ(e->material.grain, c.grain) << c.name;
    EXPECT_FLOAT_EQ(e->material.metallic, c.metallic) << c.name;
    EXPECT_EQ(e->material.environment, c.environment) << c.name;
  }
}

TEST(Make3d, InspectorValues) {
  Props props;
  const ElementKind kind = ElementKind::Image;
  // Only the material is stored. The base colour and roughness read below come from its preset,
  // and the depth from the image defaults.
  props.set(Target::element(kElement), "make-3d.material", text("ceramic"));
  EXPECT_EQ(value(props, kElement, kind, "make-3d.base-color"), text("#F1E7D6"));
  // Roughness is shown on a scale of 100, unlike the 0 to 1 in the record; the tolerance allows
  // for rounding.
  EXPECT_NEAR(*value(props, kElement, kind, "make-3d.roughness")->as_f64(), 47.0, 1e-4);
  EXPECT_EQ(value(props, kElement, kind, "make-3d.depth"), num(45));
  // Known settings without a stored value still answer: a map with empty text, the switch with
  // false. A key that is not known gives nothing.
  EXPECT_EQ(value(props, kElement, kind, "make-3d.normal-map"), text(""));
  EXPECT_EQ(value(props, kElement, kind, "make-3d.enabled"), PropValue::boolean(false));
  EXPECT_EQ(value(props, kElement, kind, "make-3d.unknown"), std::nullopt);
  Props satin;
  // A known key can give nothing too: without a stored material satin applies, and it has no base
  // colour to show.
  EXPECT_EQ(value(satin, kElement, kind, "make-3d.base-color"), std::nullopt);
  // The ceramic colour reaches the record through its text.
  props.set(Target::element(kElement), "make-3d.enabled", on());
  const auto e = resolved(props, kind);
  ASSERT_TRUE(e && e->material.finish.base_color);
  // 0xF1 is 241, so red is about 0.945.
  EXPECT_NEAR(e->material.finish.base_color->r, 0xF1 / 255.0F, 1e-6);
}

TEST(Make3d, AddedCountsAnExplicitOff) {
  Props props;
  EXPECT_FALSE(added(props, kElement));
  // added asks whether the switch is stored, not whether it is true. A stored false therefore
  // counts as added, although resolve gives no record for it.
  props.set(Target::element(kElement), "make-3d.enabled", PropValue::boolean(false));
  EXPECT_TRUE(added(props, kElement));
}

TEST(Make3d, SurfaceMapsComeFromTheLookup) {
  Props props;
  props.set(Target::element(kElement), "make-3d.enabled", on());
  props.set(Target::element(kElement), "make-3d.normal-map", text("bumps.png"));
  props.set(Target::element(kElement), "make-3d.roughness-map", text("missing.png"));
  const auto asset = deck_model::AssetId::from_u128(42);
  // Knows a single path and answers with nothing for others, so one map below is found and the
  // other is not.
  const ImageLookup images = [&](std::string_view path) -> std::optional<ImageInfo> {
    if (path == "bumps.png") return ImageInfo{asset, 4, 4};
    return std::nullopt;
  };
  const auto e = resolve(props, kElement, ElementKind::Image, MediaKind::Video, {}, images, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->material.finish.normal_map, asset);
  // A path the lookup does not know leaves just that map empty; the extrusion itself still
  // resolves.
  EXPECT_FALSE(e->material.finish.roughness_map);
}

TEST(DisplayExtrusion, ReadsTheMastersSettings) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, PropValue>> set;
    bool present;
    float tilt_x, tilt_y, depth, bevel, offset;
    float roughness;
  };
  // The switch must be the boolean true; the text "yes" does not count. The tilt text "-60 20 5"
  // gives -45 after clamping and 20, and its third number is unused. In "abc 12" the word is
  // skipped, so 12 becomes x and y stays 0. Depth 0 is raised to 0.5 while the bevel stays 1: the
  // limit of half the depth that elements have does not apply here. Where no extrusion is
  // expected, the numbers are only fillers.
  const Case cases[] = {
      {"absent", {}, false, 0, 0, 0, 0, 0, 0},
      {"false", {{"theme.display.extrude", PropValue::boolean(false)}}, false, 0, 0, 0, 0, 0, 0},
      {"the text yes", {{"theme.display.extrude", text("yes")}}, false, 0, 0, 0, 0, 0, 0},
      {"defaults", {{"theme.display.extrude", on()}}, true, 0, 0, 16, 1, 36, 0.58F},
      {"numbers clamped",
       {{"theme.display.extrude", on()},
        {"theme.display.tilt", text("-60 20 5")},
        {"theme.display.depth", num(500)},
        {"theme.display.bevel", num(-3)},
        {"theme.display.offset", num(-1000)},
        {"theme.display.material", text("Satin")}},
       true,
       -45,
       20,
       200,
       0,
       -400,
       0.58F},
      {"one tilt, depth 0, glaze of the master",
       {{"theme.display.extrude", on()},
        {"theme.display.tilt", text("abc 12")},
        {"theme.display.depth", num(0)},
        {"theme.title1.display.material", text("glaze")}},
       true,
       12,
       0,
       0.5F,
       1,
       36,
       0.24F},
      {"an unknown material is satin",
       {{"theme.display.extrude", on()}, {"theme.display.material", text("chrome")}},
       true,
       0,
       0,
       16,
       1,
       36,
       0.58F},
      {"a number tilt, a text depth",
       {{"theme.display.extrude", on()},
        {"theme.display.tilt", num(10)},
        {"theme.display.depth", text("deep")}},
       true,
       10,
       0,
       16,
       1,
       36,
       0.58F},
  };
  for (const auto& c : cases) {
    Props props;
    for (const auto& [key, value] : c.set) props.set(Target::deck(), key, value);
    // The name picks the master whose own keys are read as well, such as
    // "theme.title1.display.material", which supplies the glaze in one case.
    const auto e = look::display_extrusion(props, "title1");
    ASSERT_EQ(e.has_value(), c.present) << c.name;
    if (!e) continue;
    EXPECT_NEAR(e->tilt.x, c.tilt_x * kDeg, 1e-6) << c.name;
    EXPECT_NEAR(e->tilt.y, c.tilt_y * kDeg, 1e-6) << c.name;
    EXPECT_FLOAT_EQ(e->depth, c.depth) << c.name;
    EXPECT_FLOAT_EQ(e->bevel, c.bevel) << c.name;
    EXPECT_FLOAT_EQ(e->offset_z, c.offset) << c.name;
    EXPECT_FLOAT_EQ(e->material.roughness, c.roughness) << c.name;
    // The tint is white here, since no element colour is passed in.
    EXPECT_EQ(e->tint, (deck_model::Color{1, 1, 1, 1})) << c.name;
  }
}

TEST(DisplayExtrusion, AColourReplacesThePresetsOnlyWhenItReads) {
  Props props;
  props.set(Target::deck(), "theme.display.extrude", on());
  props.set(Target::deck(), "theme.display.material", text("ceramic"));
  // "none" does not read as a colour, so it does not clear the preset's base colour; ceramic keeps
  // its own.
  props.set(Target::deck(), "theme.display.color", text("none"));
  EXPECT_EQ(look::display_extrusion(props, "title1")->material.finish.base_color,
            deck_model::Color::hex(0xF1E7D6));
  // Replaces the stored "none" in the same Props. This text reads, so it wins over the ceramic
  // colour.
  props.set(Target::deck(), "theme.display.color", text("#FF0000"));
  const auto c = look::display_extrusion(props, "title1")->material.finish.base_color;
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->r, 1.0F);
  EXPECT_FLOAT_EQ(c->g, 0.0F);
}

}  // namespace
}  // namespace tsr_deck::make_3d
