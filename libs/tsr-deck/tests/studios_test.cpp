// The studio theme art designs over hand-placed frames, and their stages
// through the converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "ornament_fixture.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/oblique.hpp"

namespace tsr_deck {
namespace {

using namespace ornament_test;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerId;

LayerId stable(std::string_view text) { return LayerId::from_u128(deck_model::hash::stable_id(text)); }

const std::vector<Layer>& children(const Layer& layer) { return *layer.kind.children(); }

// Every layer of the tree, depth first.
void flatten(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const auto& layer : layers) {
    out.push_back(&layer);
    if (const auto* kids = layer.kind.children()) flatten(*kids, out);
  }
}

TEST(Oblique, PosesMoveBySlideIndex) {
  using P = oblique::Pose;
  struct Case {
    std::string_view what, master;
    std::size_t index, pose;
    P want;
  };
  const Case cases[] = {
      {"regular1 index 0 is the base pose", "regular1", 0, 0, P{2261, 197, 86, 4, -9, 4}},
      {"index 4 is the base pose again", "regular1", 4, 0, P{2261, 197, 86, 4, -9, 4}},
      {"index 4, last pose", "regular1", 4, 4, P{2345, 1043, 201, -20, 12, -9}},
      {"index 5 moves pose 0", "regular1", 5, 0, P{2261 + 32.3F, 197 + 10.4F, 86, 4 - 1.3F, -9 + 4.25F, 4 - 0.65F}},
      {"index 2 moves pose 1", "regular1", 2, 1, P{2325 - 54 * 0.75F, 374 + 25, 152, -15 + 4, 23 + 6 * 0.75F, 20 + 3}},
      {"index 3 moves pose 4", "title1", 3, 4,
       P{1518 - 41 * 0.35F, 897 + 8 * -0.9F, 383, -15 + 2 * -0.9F, 5 + 2 * 0.35F, -7 + 1.5F * -0.9F}},
      {"an unknown master uses the last column", "custom", 0, 2, P{2264, 550, 172, -11, 18, 8}},
      {"code", "code", 0, 4, P{2382, 1082, 261, -15, 8, -10}},
      {"title2", "title2", 0, 4, P{1516, 897, 500, 193, -7, 175}},
      {"regular2", "regular2", 0, 1, P{2251, 405, 145, 14, 197, -4}},
  };
  for (const auto& c : cases) {
    const auto got = oblique::poses(c.master, c.index)[c.pose];
    const std::array<float, 6> g{got.x, got.y, got.z, got.rx, got.ry, got.rz};
    const std::array<float, 6> w{c.want.x, c.want.y, c.want.z, c.want.rx, c.want.ry, c.want.rz};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-3) << c.what << ", field " << i;
  }
}

TEST(Oblique, StageHoldsTheWallAndFiveObjects) {
  Deck deck(deck_text({"# One\n\nText.", "# Two\n\nText.", "# Three\n\nText.", "# Four\n\nText.", "# Five\n\nText.",
                       "# Six\n\nText."}));
  const auto layers = deck.art(5, "oblique");
  ASSERT_EQ(layers.size(), 1U);
  const auto& stage = layers[0];
  EXPECT_EQ(stage.name, "Oblique studio");
  EXPECT_EQ(stage.id, oblique::scene_id());
  EXPECT_EQ(stage.id, stable("oblique:studio"));
  EXPECT_EQ(box(stage), (std::array<float, 4>{0, 0, 1920, 1080}));
  ASSERT_TRUE(stage.scene_3d);
  auto scene = groups::scene_settings(deck.props(), std::nullopt);
  scene.light_radius = 17;
  scene.shadows = 0.92F;
  EXPECT_EQ(*stage.scene_3d, scene);
  EXPECT_EQ(names(children(stage)), (std::vector<std::string>{"Studio back wall", "Round blank", "Stepped crown",
                                                               "Chamfered blade", "Middle rail",
                                                               "Foreground plinth"}));
  const auto& wall = children(stage)[0];
  EXPECT_EQ(box(wall), (std::array<float, 4>{-28, -28, 1976, 1136}));
  ASSERT_TRUE(wall.extrusion);
  EXPECT_EQ(wall.extrusion->depth, 6);
  EXPECT_EQ(wall.extrusion->offset_z, -3);
  EXPECT_EQ(wall.extrusion->material.finish.base_color, deck_model::Color::rgba(1, 1, 1, 1));
  EXPECT_EQ(wall.extrusion->material.finish.tile_size, 2240);
  EXPECT_EQ(wall.extrusion->material.roughness, 0.44F);
  EXPECT_FALSE(wall.extrusion->material.finish.normal_map) << "no maps named";

  // Slide 6 (index 5) moves pose 0: the round blank's centre and turn.
  const auto& blank = children(stage)[1];
  EXPECT_NEAR(blank.transform.position.x, 2261 + 32.3F, 1e-3);
  EXPECT_NEAR(blank.transform.position.y, 197 + 10.4F, 1e-3);
  EXPECT_EQ(blank.transform.size, (deck_model::Vec2{890, 890}));
  ASSERT_TRUE(blank.extrusion);
  constexpr float kRad = std::numbers::pi_v<float> / 180;
  EXPECT_NEAR(blank.extrusion->tilt.x, (4 - 1.3F) * kRad, 1e-5);
  EXPECT_NEAR(blank.extrusion->tilt.y, (-9 + 4.25F) * kRad, 1e-5);
  EXPECT_NEAR(blank.extrusion->roll, (4 - 0.65F) * kRad, 1e-5);
  EXPECT_EQ(blank.extrusion->offset_z, 86);
  EXPECT_EQ(blank.extrusion->depth, 1);
  EXPECT_EQ(blank.extrusion->material, deck_model::ExtrusionMaterial{});

  struct Piece {
    std::string_view object, name;
    std::array<float, 4> rect;
    float depth, bevel, offset_z;
    std::uint32_t base;
  };
  const Piece pieces[] = {
      {"Round blank", "Drum rim", {0, 0, 890, 890}, 64, 4.5F, 0, 0xC6C7C4},
      {"Round blank", "Drum faces", {3.3F, 3.3F, 883.4F, 883.4F}, 66, 2.1F, 0, 0x4B4B49},
      {"Stepped crown", "Crown shoulders", {0, 0, 1180, 224}, 78, 3, 0, 0x2B3230},
      {"Stepped crown", "Crown inlaid rail", {300, 161, 834, 25}, 10, 2, 42, 0x93968F},
      {"Stepped crown", "Crown enamel tip", {300, 161, 12, 25}, 11, 2, 43, 0xA3CF4D},
      {"Chamfered blade", "Sheared blade", {0, 0, 1260, 249}, 66, 3.6F, 0, 0x353839},
      {"Chamfered blade", "Blade steel lip", {0, 0, 1260, 8.5F}, 67, 2.2F, 0, 0xC6C7C4},
      {"Chamfered blade", "Blade reverse rail", {120, 148, 862, 26}, 12, 2.4F, -38, 0x93968F},
      {"Chamfered blade", "Blade enamel tip", {970, 148, 13, 26}, 14, 2.4F, -39, 0xA3CF4D},
      {"Middle rail", "Rail faces", {0, 8, 1270, 231}, 74, 3.2F, 0, 0x454936},
      {"Middle rail", "Rail steel lip", {0, 0, 1270, 8}, 75, 2.2F, 0, 0xC6C7C4},
      {"Middle rail", "Rail steel insert", {178, 147, 1050, 27}, 14, 2.5F, 41, 0x93968F},
      {"Middle rail", "Rail enamel tip", {178, 147, 13, 27}, 15, 2.5F, 42, 0xA3CF4D},
      {"Foreground plinth", "Plinth faces", {0, 11, 1840, 263}, 62, 3.5F, 0, 0x2E3533},
      {"Foreground plinth", "Plinth steel lip", {0, 0, 1840, 11}, 63.5F, 2.4F, 0, 0xC6C7C4},
  };
  for (const auto& p : pieces) {
    const auto* object = named(children(stage), p.object);
    ASSERT_NE(object, nullptr) << p.object;
    const auto* layer = named(children(*object), p.name);
    ASSERT_NE(layer, nullptr) << p.name;
    EXPECT_EQ(layer->id, stable("oblique:" + std::string(p.name))) << p.name;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(box(*layer)[i], p.rect[i], 1e-3) << p.name << " box " << i;
    ASSERT_TRUE(layer->extrusion) << p.name;
    EXPECT_FLOAT_EQ(layer->extrusion->depth, p.depth) << p.name;
    EXPECT_FLOAT_EQ(layer->extrusion->bevel, p.bevel) << p.name;
    EXPECT_EQ(layer->extrusion->offset_z, p.offset_z) << p.name;
    EXPECT_EQ(layer->extrusion->material.finish.base_color, Color::hex(p.base)) << p.name;
    const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer->kind.value);
    ASSERT_NE(shape, nullptr) << p.name;
    EXPECT_EQ(shape->shape.fill, Color::rgba(1, 1, 1, 1)) << p.name;
  }
  // Light steel starts from the brushed preset; the face from satin.
  const auto& rim = *named(children(*named(children(stage), "Round blank")), "Drum rim");
  auto steel = make_3d::preset("brushed-aluminium");
  EXPECT_EQ(rim.extrusion->material.environment, steel.environment);
  EXPECT_EQ(rim.extrusion->material.finish.anisotropy, 0.76F);
  EXPECT_EQ(rim.extrusion->material.finish.tile_size, 490);
  EXPECT_EQ(rim.extrusion->material.metallic, 0.54F);
  const auto& faces = *named(children(*named(children(stage), "Round blank")), "Drum faces");
  EXPECT_EQ(faces.extrusion->material.finish.reverse_color, Color::hex(0xA09F9C));
  EXPECT_EQ(faces.extrusion->material.finish.clearcoat, 0.10F);
  const auto* crown = std::get_if<deck_model::LayerKind::Shape>(
      &named(children(*named(children(stage), "Stepped crown")), "Crown shoulders")->kind.value);
  ASSERT_NE(crown, nullptr);
  const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&crown->shape.geometry.value);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->elements.size(), 9U) << "eight corners and a close";

  // The same ids on every slide.
  std::vector<const Layer*> first, sixth;
  const auto other = deck.art(0, "oblique");
  flatten(other, first);
  flatten(layers, sixth);
  ASSERT_EQ(first.size(), sixth.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i]->id, sixth[i]->id) << first[i]->name;
}

TEST(Oblique, MapsComeFromDeckValuesWhenFound) {
  Deck deck(deck_text({"# One\n\nText."}));
  deck.theme("theme.oblique.normal-map", PropValue::text("wall.png"));
  deck.theme("theme.oblique.brushed-map", PropValue::text("brushed.png"));
  const auto wall = deck_model::AssetId::from_u128(11), brushed = deck_model::AssetId::from_u128(12);
  theme_art::ImageLookup lookup = [&](std::string_view path) -> std::optional<ImageInfo> {
    ImageInfo info;
    if (path == "wall.png") info.asset = wall;
    else if (path == "brushed.png") info.asset = brushed;
    else return std::nullopt;
    return info;
  };
  const auto& s = deck.slide(0);
  const auto look = look::for_slide(deck.props(), s);
  theme_art::Art art{.frames = {}, .text_lines = {}, .image_info = lookup, .blocks = deck.imported.editor.blocks(),
                     .measure = [](const deck_model::TextBlock&) { return std::array<float, 3>{}; }, .slide = s,
                     .props = deck.props(), .look = look};
  const auto stage = theme_art::Art::layers(art, "oblique").at(0);
  std::vector<const Layer*> all;
  flatten(children(stage), all);
  for (const auto* layer : all) {
    if (!layer->extrusion || layer->kind.is_group()) continue;
    const auto& map = layer->extrusion->material.finish.normal_map;
    const bool enamel = layer->name.find("enamel") != std::string::npos;
    if (layer->name == "Studio back wall") EXPECT_EQ(map, wall) << layer->name;
    else if (enamel) EXPECT_FALSE(map) << layer->name;
    else EXPECT_EQ(map, brushed) << layer->name;
  }
}

struct Converted {
  tsr_model::import::Imported imported;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<ImageInfo>(); }, false, false};
  explicit Converted(std::string_view text) : imported(tsr_model::import::tessarine_markdown(text)) {}
  tsr_deck::Converted run() {
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    return tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  }
  std::uint64_t slide_key(std::size_t i) { return tsr_model::deck::derive(imported.editor.blocks()).slides.at(i).key; }
};

// Through the converter: the stage is drawn last, the extruded title rides
// on it, a plain slide gets neither and nothing warns of missing art.
TEST(Oblique, ConvertedSlidesMountTheTitleOnTheStage) {
  struct Case {
    std::string_view what, master;
    bool plain, stage, mounted;
  };
  const Case cases[] = {
      {"title slide", "title1", false, true, true},
      {"title2 slide", "title2", false, true, true},
      {"regular slide: no primary title", "regular1", false, true, false},
      {"plain title slide", "title1", true, false, false},
  };
  for (const auto& c : cases) {
    Converted doc(deck_text({"# Hello\n\nText."}));
    doc.imported.props.set(tsr_model::props::Target::deck(), "theme.ornament", PropValue::text("oblique"));
    doc.imported.props.set(tsr_model::props::Target::slide(doc.slide_key(0)), "master",
                           PropValue::text(std::string(c.master)));
    if (c.plain)
      doc.imported.props.set(tsr_model::props::Target::slide(doc.slide_key(0)), "background",
                             PropValue::text("#102030"));
    const auto out = doc.run();
    for (const auto& w : out.warnings) EXPECT_NE(w.message, "theme art is not drawn yet") << c.what;
    const auto& layers = out.deck.slides.at(0).layers;
    const auto stage = std::ranges::find(layers, oblique::scene_id(), &Layer::id);
    ASSERT_EQ(stage != layers.end(), c.stage) << c.what;
    if (!c.stage) continue;
    EXPECT_TRUE(std::none_of(layers.begin(), stage,
                             [](const Layer& l) { return std::holds_alternative<deck_model::LayerKind::Text>(l.kind.value); }))
        << c.what << ": the stage is the backdrop, under every element";
    EXPECT_TRUE(std::any_of(stage + 1, layers.end(),
                            [](const Layer& l) { return std::holds_alternative<deck_model::LayerKind::Text>(l.kind.value); }))
        << c.what << ": the paragraph is drawn over the stage";
    const auto& kids = children(*stage);
    const bool has_title =
        std::ranges::any_of(kids, [](const Layer& l) { return l.extrusion && std::holds_alternative<deck_model::LayerKind::Text>(l.kind.value); });
    EXPECT_EQ(has_title, c.mounted) << c.what;
    EXPECT_EQ(std::ranges::count_if(layers, [](const Layer& l) { return l.extrusion && std::holds_alternative<deck_model::LayerKind::Text>(l.kind.value); }), 0)
        << c.what << ": no extruded title layer is left at the top level";
  }
}

}  // namespace
}  // namespace tsr_deck
