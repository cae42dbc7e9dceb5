/*
 * Builds a 3D studio backdrop from extruded shapes, and the metal extrusion for titles. layers is
 * the main path: it prepares the materials, takes five poses for the master and slide, and builds
 * a back wall and five assemblies, each a group of pieces, inside one stage group that holds the
 * scene settings. Pieces are laid out flat in their group's own coordinates, and the group's
 * extrusion then tilts, rolls and shifts them as one. Layer ids are hashed from names, so a name
 * must stay unique within the scene and renaming a layer changes its id.
 */
#include "tsr_deck/oblique.hpp"

// g++ 12 reports moves of the inlined shape-geometry variant as reads of
// uninitialised vectors (a false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <numbers>
#include <optional>
#include <string>

#include "deck_model/hash.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/theme_art.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::oblique {

using deck_model::Color;
using deck_model::Extrusion;
using deck_model::ExtrusionMaterial;
using deck_model::Layer;
using deck_model::ShapeGeometry;

namespace {

constexpr float kRadians = std::numbers::pi_v<float> / 180.0F;

// The same name gives the same id on every call, so a rebuilt scene keeps its identities. The
// prefix separates these names from equal ones hashed elsewhere.
deck_model::LayerId stable(std::string_view name) {
  return deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("oblique:" + std::string(name)));
}

Color white() { return Color::rgba(1.0F, 1.0F, 1.0F, 1.0F); }

// offset_z moves a piece in depth relative to its group, which lets thin inlays sit at the front
// or the back of a thick body.
Extrusion solid(const ExtrusionMaterial& material, float depth, float bevel,
                float offset_z = 0.0F) {
  Extrusion out;
  out.depth = depth;
  out.bevel = bevel;
  out.tint = white();
  out.material = material;
  out.offset_z = offset_z;
  return out;
}

// The materials shared by all assemblies. Wall, steels and enamel are finished once, while face
// builds a new one per call because each body has its own pair of front and reverse colours.
struct Materials {
  ExtrusionMaterial wall, light_steel, dark_steel, enamel;
  std::optional<deck_model::AssetId> brushed;

  ExtrusionMaterial face(std::uint32_t base, std::uint32_t reverse) const {
    auto m = make_3d::preset("satin");
    m.finish.base_color = Color::hex(base);
    m.finish.reverse_color = Color::hex(reverse);
    m.finish.clearcoat = 0.10F;
    m.finish.coat_roughness = 0.34F;
    m.finish.tile_size = 1140.0F;
    m.finish.normal_strength = 0.58F;
    // Without a brushed picture the preset keeps whatever normal map it has.
    if (brushed) m.finish.normal_map = brushed;
    m.roughness = 0.49F;
    m.highlights = 0.32F;
    m.metallic = 0.25F;
    m.grain = 0.35F;
    return m;
  }
};

// The picture a deck text value names; nothing when unset, not a text or
// not found.
std::optional<deck_model::AssetId> map_of(const theme_art::Art& art, std::string_view key) {
  const auto value = tsr_model::resolve::deck_value(art.props, key);
  // image_info can be an empty function, so it is tested before the call.
  if (!value || !value->as_str() || !art.image_info) return std::nullopt;
  const auto found = art.image_info(*value->as_str());
  if (!found) return std::nullopt;
  return found->asset;
}

Materials materials(const theme_art::Art& art) {
  Materials out;
  const auto wall_map = map_of(art, "theme.oblique.normal-map");
  // Has to be set before the steels are made, since the lambda below reads it by reference, and
  // before any call to face.
  out.brushed = map_of(art, "theme.oblique.brushed-map");

  out.wall = make_3d::preset("satin");
  // The wall takes the deck's background colour, so it follows the look, while the colours of the
  // other materials are fixed.
  out.wall.finish.base_color = art.look.background;
  out.wall.finish.tile_size = 2240.0F;
  if (wall_map) out.wall.finish.normal_map = wall_map;
  out.wall.roughness = 0.44F;
  out.wall.highlights = 0.23F;

  // Both steels share every setting except the base colour.
  const auto steel = [&](std::uint32_t base) {
    auto m = make_3d::preset("brushed-aluminium");
    m.finish.base_color = Color::hex(base);
    m.finish.anisotropy = 0.76F;
    m.finish.grain_angle = 0.0F;
    m.finish.tile_size = 490.0F;
    m.finish.normal_strength = 0.45F;
    if (out.brushed) m.finish.normal_map = out.brushed;
    m.roughness = 0.46F;
    m.highlights = 0.64F;
    m.metallic = 0.54F;
    m.grain = 0.70F;
    return m;
  };
  out.light_steel = steel(0xC6C7C4);
  out.dark_steel = steel(0x93968F);

  // Uses the same coat, roughness, highlights, metallic and grain values as face but no brushed
  // map. Front and reverse have one colour, so the accent looks alike when an assembly is turned
  // round.
  out.enamel = make_3d::preset("satin");
  out.enamel.finish.base_color = Color::hex(0xA3CF4D);
  out.enamel.finish.reverse_color = Color::hex(0xA3CF4D);
  out.enamel.finish.clearcoat = 0.10F;
  out.enamel.finish.coat_roughness = 0.34F;
  out.enamel.roughness = 0.49F;
  out.enamel.highlights = 0.32F;
  out.enamel.metallic = 0.25F;
  out.enamel.grain = 0.35F;
  return out;
}

using PoseRow = std::array<Pose, 5>;

// The five entries of a row follow the order in which layers uses them: blank, crown, blade, rail,
// plinth. Reordering either side alone would give the assemblies each other's places. The title2
// and regular2 rows hold angles near 180 degrees, which turn pieces about half way round.
PoseRow base_poses(std::string_view master) {
  if (master == "code")
    return {{{2234, 126, 86, 9, 12, 4},
             {2290, 340, 149, -18, 17, 13},
             {2260, 530, 165, -12, 16, 10},
             {2220, 750, 189, -9, 17, -10},
             {2382, 1082, 261, -15, 8, -10}}};
  if (master == "title1")
    return {{{1998, 269, 54, -5, 7, 0},
             {1770, 367, 140, -16, 20, 11},
             {1723, 556, 166, -16, 11, 10},
             {1878, 651, 217, -14, 14, -10},
             {1518, 897, 383, -15, 5, -7}}};
  if (master == "title2")
    return {{{2040, 349, 42, -3, 176, 0},
             {1956, 340, 107, 15, 198, 2},
             {1856, 524, 144, 12, 194, -5},
             {1739, 715, 246, 13, 195, -5},
             {1516, 897, 500, 193, -7, 175}}};
  if (master == "regular2")
    return {{{2140, 382, 42, -3, 174, -9},
             {2251, 405, 145, 14, 197, -4},
             {2154, 625, 165, 14, 191, -8},
             {2034, 802, 249, 13, 195, -6},
             {2090, 990, 492, 191, -8, 174}}};
  // Any master not named above gets this row.
  return {{{2261, 197, 86, 4, -9, 4},
           {2325, 374, 152, -15, 23, 20},
           {2264, 550, 172, -11, 18, 8},
           {2256, 727, 176, -8, 20, -13},
           {2345, 1043, 201, -20, 12, -9}}};
}

// Moves the layers into a list (an initializer list would copy them).
template <class... L>
std::vector<Layer> list(L&&... layers) {
  std::vector<Layer> out;
  // Reserving first means the pushes do not reallocate; the fold keeps the argument order.
  out.reserve(sizeof...(layers));
  (out.push_back(std::forward<L>(layers)), ...);
  return out;
}

}  // namespace

// Varies the base poses from slide to slide in a cycle of four. The first row is all zeros, so
// slides 0, 4, 8 and so on show the base poses unchanged.
std::array<Pose, 5> poses(std::string_view master, std::size_t slide_index) {
  static constexpr std::array<std::array<float, 2>, 4> kRows{
      {{0, 0}, {0.85F, -0.65F}, {-0.75F, 1.0F}, {-0.35F, -0.9F}}};
  // (cx, cy, crx, cry, crz) per pose.
  static constexpr std::array<std::array<float, 5>, 5> kCoefficients{{{38, -16, 2, 5, 1},
                                                                      {54, 25, 4, -6, 3},
                                                                      {-26, 12, -2, 5, -2},
                                                                      {33, -19, 3, 4, 3},
                                                                      {41, 8, 2, -2, 1.5F}}};
  auto out = base_poses(master);
  // One factor drives x and ry, the other y, rx and rz; depth does not change. On slide 1 of the
  // code master the first pose moves from x 2234 to 2234 + 38 * 0.85 = 2266.3, and from y 126 to
  // 126 + 16 * 0.65 = 136.4.
  const auto [a, b] = kRows[slide_index % 4];
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& c = kCoefficients[i];
    auto& p = out[i];
    p.x += c[0] * a;
    p.y += c[1] * b;
    p.rx += c[2] * b;
    p.ry += c[3] * a;
    p.rz += c[4] * b;
  }
  return out;
}

// The id that layers puts on the stage group, so the stage can be found by id without knowing its
// name.
deck_model::LayerId scene_id() { return stable("studio"); }

// The rectangle is x, y, width and height within the parent group, not on the slide.
Layer piece(std::string_view name, const ShapeGeometry& geometry, std::array<float, 4> rect,
            Extrusion extrusion) {
  deck_model::Shape shape;
  shape.geometry = geometry;
  shape.fill = white();
  auto out = Layer::new_(std::string(name), deck_model::LayerKind::shape(shape),
                         deck_model::Transform2d::rect(rect[0], rect[1], rect[2], rect[3]))
                 .with_id(stable(name));
  out.extrusion = std::move(extrusion);
  return out;
}

// Points are in the shape's own space, starting at the corner of the piece's rectangle. The
// outline is closed here, so the first point must not be repeated at the end.
ShapeGeometry polygon(std::initializer_list<deck_model::Vec2> points) {
  std::vector<deck_model::PathEl> elements;
  bool first = true;
  for (const auto& p : points) {
    elements.push_back(first ? deck_model::PathEl::move_to(p) : deck_model::PathEl::line_to(p));
    first = false;
  }
  elements.push_back(deck_model::PathEl::close());
  return ShapeGeometry::path(std::move(elements));
}

// The pose gives the centre of the assembly, so half the size is taken off to reach the corner. A
// blank of 890 centred at (1998, 269) starts at (1553, -176), partly outside the slide.
Layer assemble(std::string_view name, float w, float h, const Pose& pose,
               std::vector<Layer> children) {
  auto out = Layer::new_(std::string(name), deck_model::LayerKind::group(std::move(children)),
                         deck_model::Transform2d::rect(pose.x - w / 2.0F, pose.y - h / 2.0F, w, h))
                 .with_id(stable(name));
  // This extrusion only carries the pose: the tilt and roll, converted from degrees to radians,
  // and the depth offset. The thickness comes from the children, so depth and bevel are nominal.
  Extrusion e;
  e.depth = 1.0F;
  e.bevel = 0.0F;
  e.tilt = {pose.rx * kRadians, pose.ry * kRadians};
  e.roll = pose.rz * kRadians;
  e.tint = white();
  e.offset_z = pose.z;
  out.extrusion = e;
  return out;
}

std::vector<Layer> layers(const theme_art::Art& art) {
  const auto m = materials(art);
  const ShapeGeometry rect = ShapeGeometry::rect(0.0F);
  const ShapeGeometry ellipse = ShapeGeometry::ellipse();
  // Five poses, used below as p[0] to p[4] in the order of the assemblies.
  const auto p = poses(art.master(), art.slide.index);

  std::vector<Layer> children;
  // Reaches 28 past the stage on each side: 1920 + 56 = 1976 and 1080 + 56 = 1136.
  children.push_back(
      piece("Studio back wall", rect, {-28, -28, 1976, 1136}, solid(m.wall, 6, 0, -3)));
  // The faces are inset by 3.3 all round, 890 - 6.6 = 883.4, which leaves a narrow ring of light
  // steel. They are also 2 deeper than the rim, so the two discs do not share their end planes.
  children.push_back(
      assemble("Round blank", 890, 890, p[0],
               list(piece("Drum rim", ellipse, {0, 0, 890, 890}, solid(m.light_steel, 64, 4.5F)),
                    piece("Drum faces", ellipse, {3.3F, 3.3F, 883.4F, 883.4F},
                          solid(m.face(0x4B4B49, 0xA09F9C), 66, 2.1F)))));
  // The outline drops by 70 over the outer 90 on each side, which makes the steps. The enamel tip
  // covers the first 12 of the rail and is both 1 deeper and 1 further forward, so their surfaces
  // do not coincide.
  children.push_back(assemble(
      "Stepped crown", 1180, 224, p[1],
      list(piece("Crown shoulders",
                 polygon({{0, 70},
                          {90, 70},
                          {90, 0},
                          {1090, 0},
                          {1090, 70},
                          {1180, 70},
                          {1180, 224},
                          {0, 224}}),
                 {0, 0, 1180, 224}, solid(m.face(0x2B3230, 0xA9A8A5), 78, 3)),
           piece("Crown inlaid rail", rect, {300, 161, 834, 25}, solid(m.dark_steel, 10, 2, 42)),
           piece("Crown enamel tip", rect, {300, 161, 12, 25}, solid(m.enamel, 11, 2, 43)))));
  // The left edge slants from 3.8 at the top to 112 at the bottom. The rail and its tip have
  // negative offsets, which puts them on the reverse side, and the tip sits at the rail's right
  // end.
  children.push_back(assemble(
      "Chamfered blade", 1260, 249, p[2],
      list(piece("Sheared blade", polygon({{3.8F, 8.5F}, {1260, 8.5F}, {1260, 249}, {112, 249}}),
                 {0, 0, 1260, 249}, solid(m.face(0x353839, 0x364035), 66, 3.6F)),
           piece("Blade steel lip", rect, {0, 0, 1260, 8.5F}, solid(m.light_steel, 67, 2.2F)),
           piece("Blade reverse rail", rect, {120, 148, 862, 26},
                 solid(m.dark_steel, 12, 2.4F, -38)),
           piece("Blade enamel tip", rect, {970, 148, 13, 26}, solid(m.enamel, 14, 2.4F, -39)))));
  // The lip takes the top 8 and the body the remaining 231 of the height of 239. The lip is 1
  // deeper than the body, and the enamel tip again lies 1 beyond the insert it covers.
  children.push_back(assemble(
      "Middle rail", 1270, 239, p[3],
      list(
          piece("Rail faces", rect, {0, 8, 1270, 231}, solid(m.face(0x454936, 0xAAA9A4), 74, 3.2F)),
          piece("Rail steel lip", rect, {0, 0, 1270, 8}, solid(m.light_steel, 75, 2.2F)),
          piece("Rail steel insert", rect, {178, 147, 1050, 27}, solid(m.dark_steel, 14, 2.5F, 41)),
          piece("Rail enamel tip", rect, {178, 147, 13, 27}, solid(m.enamel, 15, 2.5F, 42)))));
  // Body and lip split the height of 274 into 263 and 11; a change to one needs the opposite
  // change to the other.
  children.push_back(assemble(
      "Foreground plinth", 1840, 274, p[4],
      list(piece("Plinth faces", rect, {0, 11, 1840, 263},
                 solid(m.face(0x2E3533, 0x999A96), 62, 3.5F)),
           piece("Plinth steel lip", rect, {0, 0, 1840, 11}, solid(m.light_steel, 63.5F, 2.4F)))));

  auto stage = Layer::new_("Oblique studio", deck_model::LayerKind::group(std::move(children)),
                           deck_model::Transform2d::rect(0, 0, 1920, 1080))
                   .with_id(scene_id());
  // The scene starts from the deck's settings, but light radius and shadows are then overwritten,
  // so values set for those two have no effect here.
  auto scene = groups::scene_settings(art.props, std::nullopt);
  scene.light_radius = 17.0F;
  scene.shadows = 0.92F;
  stage.scene_3d = scene;
  // Pushed by move, since an initializer list would copy the whole layer tree.
  std::vector<Layer> out;
  out.push_back(std::move(stage));
  return out;
}

deck_model::Extrusion title_extrusion(bool title2) {
  deck_model::Extrusion out;
  auto& material = out.material;
  // Assigning the preset replaces the entire material, so it has to come before the individual
  // settings.
  material = make_3d::preset("brushed-aluminium");
  material.finish.base_color = deck_model::Color::hex(title2 ? 0x323330 : 0xD7D3CD);
  // Removes any normal map the preset brings, so the grain does not depend on a picture.
  material.finish.normal_map.reset();
  material.finish.anisotropy = 0.76F;
  material.finish.grain_angle = 88.0F;
  material.finish.tile_size = 1170.0F;
  material.finish.normal_strength = 1.12F;
  material.roughness = title2 ? 0.39F : 0.35F;
  material.highlights = title2 ? 0.68F : 0.85F;
  material.metallic = 0.71F;
  material.grain = 0.70F;
  out.depth = 29.0F;
  out.bevel = 2.6F;
  // Already in radians, unlike the angles in Pose: about -2.6 and -0.8 degrees.
  out.tilt = {-0.045378558F, -0.013962634F};
  out.roll = 0.0F;
  out.tint = deck_model::Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  out.corners = 0.0F;
  out.offset_z = 42.0F;
  return out;
}

}  // namespace tsr_deck::oblique
