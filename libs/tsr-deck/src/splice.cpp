/*
 * Builds the coloured flats of a slide as one 3D group layer. A Stage collects the quads: each
 * call to flat() appends one extruded shape, so the call order is the layer order. The ground
 * comes first, then one set of shapes chosen by the master, by a comparison gutter and by whether
 * the slide holds code, a table or a chart. The finished stage is moved into the group, which also
 * receives the deck's studio settings with two lighting values replaced.
 */
#include "tsr_deck/splice.hpp"

// g++ 12 reports moves of the inlined shape-geometry variant as reads of
// uninitialised vectors (a false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <string>

#include "deck_model/hash.hpp"
#include "deck_model/scene.hpp"
#include "flat_quad.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/theme_art.hpp"

namespace tsr_deck::splice {

using deck_model::Color;
using deck_model::Layer;
using deck_model::Vec2;
using Kind = tsr_model::deck::ElementKind;

namespace {

// The id depends only on slide and name, so names must differ within a slide. "Stage" is taken by
// the group itself.
deck_model::LayerId stable(std::uint64_t slide, std::string_view name) {
  return deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("splice:" + std::to_string(slide) + ":" + std::string(name)));
}

const Color kUltramarine = Color::hex(0x292EB0);
const Color kRose = Color::hex(0xFFB8D9);
const Color kVermilion = Color::hex(0xFF492E);

}  // namespace

// The entrance pair holds the yaw in degrees and then the delay. Without a pair, or on a still
// stage, the quad gets no entrance and simply stands in place.
void Stage::flat(std::string_view name, std::array<Vec2, 4> corners, Color color,
                 std::optional<std::pair<float, float>> entrance, float offset_z, float depth) {
  auto layer = flat_quad(name, corners, color).with_id(stable(slide, name));
  deck_model::Extrusion e;
  e.material = make_3d::preset("satin");
  e.material.finish.clearcoat = 0.11F;
  e.material.finish.coat_roughness = 0.48F;
  e.material.roughness = 0.62F;
  e.material.highlights = 0.19F;
  e.material.grain = 0.18F;
  e.depth = depth;
  e.bevel = 1.6F;
  e.tint = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  e.offset_z = offset_z;
  layer.extrusion = e;
  if (entrance && !still) {
    deck_model::SceneEntrance in;
    in.yaw_degrees = entrance->first;
    in.delay = entrance->second;
    in.duration = 0.69F;
    layer.entrance_3d = in;
  }
  layers.push_back(std::move(layer));
}

std::vector<Layer> layers(const theme_art::Art& art) {
  Stage stage{.layers = {}, .slide = art.slide.key, .still = art.still};
  const auto& master = art.master();
  // Code, tables and charts close the slide to the large shapes and leave it the narrow margin
  // strips.
  const bool open = std::ranges::none_of(art.slide.elements, [](const auto& e) {
    return e.kind.tag == Kind::Code || e.kind.tag == Kind::Table || e.kind.tag == Kind::Chart;
  });
  // Reaches 12 units past the sides and 8 past the top and bottom of the 1920 by 1080 frame, which
  // keeps its edges out of view. Its offset of 0 is the lowest in the set.
  stage.flat("Ground", {{{-12, -8}, {1932, -8}, {1932, 1088}, {-12, 1088}}}, art.look.background,
             std::nullopt, 0, 5);
  // A gutter takes precedence over the title arrangements; the leaf below runs from its first
  // coordinate to beyond the right edge.
  const auto gutter = open ? art.comparison() : std::nullopt;
  if (gutter) {
    const float x = (*gutter)[0];
    const Color leaf = master == "title1" || master == "code" ? kUltramarine
                       : master == "regular1"                 ? kVermilion
                                                              : kRose;
    stage.flat("Comparison leaf", {{{x, -8}, {1928, -8}, {1928, 1088}, {x, 1088}}}, leaf,
               std::pair{-82.0F, 0.035F}, 9, 9);
  } else if (open && master == "title1") {
    stage.flat("Ultramarine field", {{{987, -12}, {1930, -12}, {1930, 1092}, {731, 1092}}},
               kUltramarine, std::pair{64.0F, 0.0F}, 14, 9);
    // The delays of 0, 0.04 and 0.1 bring the three title shapes in one after another.
    stage.flat("Rose upright", {{{1614, 141}, {1930, 272}, {1930, 1092}, {1614, 1092}}}, kRose,
               std::pair{-85.0F, 0.04F}, 63, 14);
    stage.flat("Rose lower return", {{{-9, 1090}, {1621, 897}, {1621, 1092}, {-9, 1092}}}, kRose,
               std::pair{42.0F, 0.1F}, 39, 8);
  } else if (open && master == "title2") {
    stage.flat("Blue return", {{{1619, -9}, {1930, -9}, {1930, 1090}, {1429, 1090}}}, kUltramarine,
               std::pair{-74.0F, 0.0F}, 12, 11);
    stage.flat("Rose diagonal", {{{1919, 141}, {1930, 141}, {1930, 1090}, {1532, 1090}}}, kRose,
               std::pair{83.0F, 0.06F}, 48, 10);
  } else {
    // Also serves title1 and title2 when the slide is not open. The strips start at x 1854,
    // leaving the rest of the width free.
    stage.flat("Margin return", {{{1854, -9}, {1930, -9}, {1930, 1090}, {1900, 1090}}},
               kUltramarine, std::nullopt, 7, 7);
    const bool rose = master == "title1" || master == "code" || master == "regular2";
    stage.flat("Margin edge", {{{1889, 385}, {1930, 305}, {1930, 1090}, {1903, 1090}}},
               rose ? kRose : kVermilion, std::pair{76.0F, 0.0F}, 21, 8);
  }
  auto group = Layer::new_("Splice flats", deck_model::LayerKind::group(std::move(stage.layers)),
                           deck_model::Transform2d::rect(0, 0, 1920, 1080))
                   .with_id(stable(art.slide.key, "Stage"));
  // No group is passed, so the values come from the deck's theme. Light radius and shadows are
  // assigned afterwards and therefore override whatever the deck sets for them.
  auto scene = groups::scene_settings(art.props, std::nullopt);
  scene.light_radius = 11.0F;
  scene.shadows = 0.81F;
  group.scene_3d = scene;
  std::vector<Layer> out;
  out.push_back(std::move(group));
  return out;
}

}  // namespace tsr_deck::splice
