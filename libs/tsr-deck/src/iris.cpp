/*
 * Assembles a round, lens-like object from extruded layers and returns it as one group with its
 * own 3D scene. layer prepares the materials, then adds rings turned from profiles, tick marks,
 * number labels and nine overlapping blades through Assembly::add. The parts share a 900 by 900
 * frame centred on (450, 450), and their offsets in depth are scaled by a factor chosen per
 * master. Only when all parts are in place are they moved into the group, which placement
 * positions, turns and scales on the slide.
 */
#include "tsr_deck/iris.hpp"

// g++ 12 reports moves of the inlined shape-geometry variant as reads of
// uninitialised vectors (a false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "deck_model/hash.hpp"
#include "deck_model/text.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::iris {

using deck_model::Color;
using deck_model::ExtrusionMaterial;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::PathEl;
using deck_model::ShapeGeometry;
using deck_model::Transform2d;
using deck_model::Vec2;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRad = kPi / 180.0F;

// The name is part of the id, so each part of an assembly needs its own name. Changing the prefix
// would change the ids of all parts.
deck_model::LayerId stable(std::uint64_t key, std::string_view name) {
  return deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("penumbra:" + std::to_string(key) + ":" + std::string(name)));
}

// The fill is white, as is the tint set in Assembly::add; the part's colour comes from its
// material.
LayerKind filled(ShapeGeometry geometry) {
  deck_model::Shape shape;
  shape.geometry = std::move(geometry);
  shape.fill = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  return LayerKind::shape(shape);
}

// x and y are where the middle of the assembly lands on the slide. c multiplies the depth offsets
// of the parts, so a larger value pulls them further apart along the axis without making them
// thicker.
struct Placement {
  float x, y, rotation_degrees, scale, yaw, c;
};

// A master that is not listed gets the last row.
Placement placement(std::string_view master) {
  if (master == "title1") return {1395, 544, -18, 1.03F, -31, 1.0F};
  if (master == "title2") return {1438, 554, -29, 0.99F, 48, 2.8F};
  if (master == "regular2") return {1748, 590, 18, 1.28F, -13, 1.0F};
  if (master == "code") return {2005, 530, 25, 0.78F, 48, 1.4F};
  return {1600, 560, -16, 0.78F, -43, 1.6F};
}

// Four points form the inner wall and base, then six ridges follow, 0.15 apart. Each stays at
// radius 1 for 0.071 and drops to 0.979 for the groove. The last one starts at 0.27 and ends at
// 0.398, below the top at 0.5, so more ridges would need a smaller step.
std::vector<Vec2> profile_b() {
  std::vector<Vec2> out{{0.978F, 0.5F}, {0.91F, 0.5F}, {0.91F, -0.5F}, {0.983F, -0.5F}};
  for (int k = 0; k < 6; ++k) {
    const float y = -0.48F + 0.15F * static_cast<float>(k);
    out.insert(out.end(),
               {{1.0F, y}, {1.0F, y + 0.071F}, {0.979F, y + 0.099F}, {0.979F, y + 0.128F}});
  }
  return out;
}

// Seventeen points trace a quarter ellipse from the rim to the axis, as t runs from 0 to a quarter
// turn; two more close it below with a flat base. The max is there because the float cosine of a
// quarter turn can come out just below zero, which would put the point across the axis.
std::vector<Vec2> profile_g() {
  std::vector<Vec2> out;
  for (int i = 0; i <= 16; ++i) {
    const float t = static_cast<float>(i) * kPi / 32.0F;
    out.push_back({std::max(std::cos(t), 0.0F), 0.8F * std::sin(t)});
  }
  out.insert(out.end(), {{0.0F, -0.2F}, {1.0F, -0.2F}});
  return out;
}

// The first point opens the path and the others are joined by straight lines. The closing element
// draws the last side, so the first point is not repeated.
ShapeGeometry closed(std::initializer_list<Vec2> points) {
  std::vector<PathEl> path;
  for (const auto& p : points)
    path.push_back(path.empty() ? PathEl::move_to(p) : PathEl::line_to(p));
  path.push_back(PathEl::close());
  return ShapeGeometry::path(std::move(path));
}

// Draws 72 ticks, one each 5 degrees, as separate closed quads in a single path. All start at
// radius 310; every sixth reaches 325, the other multiples of three 319, and the rest 315.
ShapeGeometry divisions() {
  std::vector<PathEl> path;
  const Vec2 c{450.0F, 450.0F};
  for (int k = 0; k < 72; ++k) {
    const float a = static_cast<float>(k) * 5.0F * kRad;
    const Vec2 u{std::cos(a), std::sin(a)}, n{-std::sin(a), std::cos(a)};
    // Each sixth tick is also a multiple of three, so major has to be tested before middle.
    const bool major = k % 6 == 0, middle = k % 3 == 0;
    const float r = major ? 325.0F : middle ? 319.0F : 315.0F;
    // This is half the width, as at() steps to both sides of the centre line: a major tick is 3.3
    // wide, the others 2.
    const float w = major ? 1.65F : 1.0F;
    const auto at = [&](float radius, float side) {
      return Vec2{c.x + radius * u.x + side * w * n.x, c.y + radius * u.y + side * w * n.y};
    };
    path.push_back(PathEl::move_to(at(310.0F, -1.0F)));
    path.push_back(PathEl::line_to(at(r, -1.0F)));
    path.push_back(PathEl::line_to(at(r, 1.0F)));
    path.push_back(PathEl::line_to(at(310.0F, 1.0F)));
    path.push_back(PathEl::close());
  }
  return ShapeGeometry::path(std::move(path));
}

// Outline of one blade, drawn in the shared 900 frame and not around its own middle, so turning
// the whole frame carries the blade around the centre.
ShapeGeometry leaf() {
  return ShapeGeometry::path(
      {PathEl::move_to({562.0F, 450.0F}), PathEl::quad_to({650.02F, 478.19F}, {648.53F, 662.76F}),
       PathEl::quad_to({572.89F, 735.69F}, {467.93F, 740.45F}),
       PathEl::quad_to({586.45F, 598.94F}, {536.44F, 521.22F}), PathEl::close()});
}

// rotation is in radians, so callers multiply degrees by kRad.
Transform2d frame_rect(float x, float y, float w, float h, float rotation = 0.0F) {
  auto t = Transform2d::rect(x, y, w, h);
  t.rotation = rotation;
  return t;
}

}  // namespace

// The returned reference points into the layers vector and holds only until the next add, which
// may move the storage. Finish any change to the extrusion before adding another part.
deck_model::Extrusion& Assembly::add(std::string_view name, LayerKind kind, Transform2d transform,
                                     const ExtrusionMaterial& material, float depth,
                                     float offset_z) {
  auto layer =
      Layer::new_(std::string(name), std::move(kind), transform).with_id(stable(key, name));
  deck_model::Extrusion e;
  e.material = material;
  e.depth = depth;
  e.tint = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  e.offset_z = offset_z;
  layer.extrusion = e;
  layers.push_back(std::move(layer));
  return *layers.back().extrusion;
}

std::vector<Vec2> Assembly::turned(std::vector<Vec2> profile) { return profile; }

// Colours and finishes are fixed here on top of the presets; the deck supplies the texture maps,
// the panorama and the base scene settings.
Layer layer(const tsr_model::props::Props& props, std::uint64_t slide_id, std::string_view master,
            bool still, const theme_art::ImageLookup& image_info) {
  // An unset property, a value that is not text, an absent lookup and an unknown image all give
  // nullopt. Assigned to a map, that also clears whatever the preset had there.
  const auto picture = [&](std::string_view key) -> std::optional<deck_model::AssetId> {
    const auto value = tsr_model::resolve::deck_value(props, key);
    if (!value || !value->as_str() || !image_info) return std::nullopt;
    const auto found = image_info(*value->as_str());
    if (!found) return std::nullopt;
    return found->asset;
  };
  auto aluminium = make_3d::preset("brushed-aluminium");
  aluminium.finish.base_color = Color::hex(0xB4B8B0);
  aluminium.finish.grain_angle = 26.0F;
  aluminium.finish.tile_size = 37.0F;
  aluminium.finish.normal_strength = 0.12F;
  aluminium.finish.normal_map = picture("theme.iris.normal-map");
  aluminium.finish.roughness_map = picture("theme.iris.roughness-map");
  auto lacquer = make_3d::preset("black-lacquer");
  lacquer.finish.base_color = Color::hex(0x172021);
  auto orange = make_3d::preset("ceramic");
  orange.finish.base_color = Color::hex(0xCA4B23);
  orange.finish.clearcoat = 0.72F;
  auto cream = make_3d::preset("ceramic");
  cream.finish.base_color = Color::hex(0xE3D9BD);
  // Copies aluminium with its changes so far, then drops the roughness map and sets its own
  // roughness. Odd and even blades get different shades; as there are nine, blades 9 and 1 are
  // neighbours with the same one.
  const auto leaf_metal = [&](int i) {
    auto m = aluminium;
    m.finish.base_color = Color::hex(i % 2 == 1 ? 0x455553 : 0x384849);
    m.finish.normal_strength = 0.08F;
    m.finish.roughness_map.reset();
    m.roughness = 0.5F;
    m.highlights = 0.67F;
    m.grain = 0.12F;
    return m;
  };
  auto teal = make_3d::preset("black-lacquer");
  teal.finish.base_color = Color::hex(0x144747);
  teal.metallic = 0.64F;
  teal.roughness = 0.15F;
  teal.highlights = 1.0F;
  teal.finish.coat_roughness = 0.045F;

  const auto place = placement(master);
  const float c = place.c;
  Assembly a{.layers = {}, .key = slide_id};
  // The box must be centred in the frame, so at + size / 2 has to be 450: the barrel has 53 + 397.
  // In the profiles the first coordinate runs from the axis at 0 to the rim at 1.
  const auto ring = [&](std::string_view name, std::vector<Vec2> profile, float at, float size,
                        const ExtrusionMaterial& m, float depth, float z) {
    a.add(name, filled(ShapeGeometry::revolved(Assembly::turned(std::move(profile)))),
          Transform2d::rect(at, at, size, size), m, depth, z);
  };
  ring("Lacquer barrel",
       {{0.97F, 0.5F},
        {0.68F, 0.5F},
        {0.66F, 0.36F},
        {0.66F, -0.47F},
        {0.94F, -0.5F},
        {0.98F, -0.43F},
        {1.0F, -0.31F},
        {1.0F, 0.36F}},
       53, 794, lacquer, 155, -58 * c);
  ring("Turned focusing collar", profile_b(), 45, 810, aluminium, 108, -28 * c);
  ring("Ceramic index band",
       {{0.99F, 0.44F},
        {0.965F, 0.5F},
        {0.948F, 0.47F},
        {0.915F, 0.12F},
        {0.915F, -0.5F},
        {0.994F, -0.5F},
        {1.0F, 0.25F}},
       46, 808, orange, 17, 37 * c);
  ring("Machined bevel",
       {{0.99F, 0.4F},
        {0.958F, 0.5F},
        {0.868F, 0.43F},
        {0.73F, -0.29F},
        {0.712F, -0.44F},
        {0.72F, -0.5F},
        {0.994F, -0.5F},
        {1.0F, 0.28F}},
       50, 800, aluminium, 59, 68 * c);
  ring("Aperture scale",
       {{0.99F, 0.47F},
        {0.975F, 0.5F},
        {0.81F, 0.5F},
        {0.785F, 0.16F},
        {0.785F, -0.5F},
        {0.995F, -0.5F},
        {1.0F, 0.25F}},
       80, 740, lacquer, 22, 94 * c);
  // The extra 12 is not multiplied by c. Half of the scale ring's depth of 22 is 11, so 12 here
  // and 11.8 and 11.9 for the ticks and labels keep the marks just in front of the ring for each
  // c.
  a.add("Ceramic datum",
        filled(closed({{187.61F, 249.87F}, {173.98F, 248.07F}, {182.27F, 237.20F}})),
        Transform2d::rect(0, 0, 900, 900), orange, 1, 94 * c + 12);
  a.add("Scale divisions", filled(divisions()), Transform2d::rect(0, 0, 900, 900), cream, 1,
        94 * c + 11.8F);
  // The angles are 30 degrees apart, each 2 degrees past a major tick.
  static constexpr std::array<std::pair<float, std::string_view>, 8> kLabels{{{-118, "1.4"},
                                                                              {-88, "2"},
                                                                              {-58, "2.8"},
                                                                              {-28, "4"},
                                                                              {2, "5.6"},
                                                                              {32, "8"},
                                                                              {62, "11"},
                                                                              {92, "16"}}};
  for (const auto& [degrees, text] : kLabels) {
    deck_model::TextStyle style;
    style.family = "JetBrains Mono";
    style.size = 17.0F;
    auto block = deck_model::TextBlock::plain(std::string(text), style);
    block.align = deck_model::TextAlign::Center;
    const float r = degrees * kRad;
    // Labels sit at radius 345, outside the longest ticks at 325. The one at 2 degrees is centred
    // near (794.8, 462.0); the added quarter turn points the top of its text away from the centre.
    const float x = 450.0F + 345.0F * std::cos(r), y = 450.0F + 345.0F * std::sin(r);
    a.add(text, LayerKind::text(std::move(block)),
          frame_rect(x - 23.0F, y - 12.0F, 46, 24, r + kPi / 2.0F), cream, 0.8F, 94 * c + 11.9F);
  }
  ring("Iris well", {{1.0F, 0.5F}, {0.8F, 0.42F}, {0.52F, -0.45F}, {0.42F, -0.5F}, {1.0F, -0.5F}},
       153, 594, lacquer, 72, 41 * c);
  // Nine steps of 40 degrees make the full circle. Each blade spans more than 40 degrees and all
  // have the same depth offset, so without the tilt the overlapping blades would lie in one plane.
  for (int i = 1; i <= 9; ++i) {
    auto& e = a.add("Diaphragm leaf " + std::to_string(i), filled(leaf()),
                    frame_rect(0, 0, 900, 900, static_cast<float>(i - 1) * 40.0F * kRad),
                    leaf_metal(i), 2, 64 * c);
    e.tilt = {0.0218166F, 0.0F};
  }
  ring("Coated objective", profile_g(), 320, 260, teal, 88, -18 * c);

  // Subtracting 450, half the frame, puts the middle of the assembly on the placement's point.
  auto transform =
      frame_rect(place.x - 450.0F, place.y - 450.0F, 900, 900, place.rotation_degrees * kRad);
  transform.scale = {place.scale, place.scale};
  auto out = Layer::new_("Optical assembly", LayerKind::group(std::move(a.layers)), transform)
                 .with_id(stable(slide_id, "assembly"));
  // The deck's settings are the base; the panorama, yaw, light radius, shadows and sweep are then
  // replaced. If no panorama is found, the field is cleared.
  auto scene = groups::scene_settings(props, std::nullopt);
  scene.reflections.panorama = picture("theme.studio.environment-map");
  scene.yaw = place.yaw;
  scene.light_radius = 12.0F;
  scene.shadows = 0.63F;
  // The base settings may bring a sweep of their own, so a still picture has to remove it
  // explicitly.
  if (still) {
    scene.sweep.reset();
  } else {
    scene.sweep = deck_model::StudioSweep{
        .yaw_degrees = 7.5F, .reflection_degrees = 26.0F, .period = 22.0F, .time = 0.0F};
  }
  out.scene_3d = scene;
  return out;
}

}  // namespace tsr_deck::iris
