/*
 * Builds a 3D stage of a wall and a row of three-sided fins that turn to suit the slide's content.
 * layers() is the entry point: it gathers the materials, asks answer() for one angle per fin, and
 * puts wall and fins in a single group with scene settings. answer() starts from the fixed poses
 * of the master, flattens fins behind content and may turn one more beside a picture or a
 * comparison gutter. Fins stand 160 units apart, and both the layout and the coverage test depend
 * on that spacing. Layer ids come from names, so names must be unique within the stage.
 */
#include "tsr_deck/brise.hpp"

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
#include "tsr_deck/groups.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/theme_art.hpp"

namespace tsr_deck::brise {

using deck_model::Color;
using deck_model::Extrusion;
using deck_model::ExtrusionMaterial;
using deck_model::Layer;
using deck_model::Vec2;
using Kind = tsr_model::deck::ElementKind;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const float kSqrt3 = std::sqrt(3.0F);

Color white() { return Color::rgba(1.0F, 1.0F, 1.0F, 1.0F); }

// Steps of 120 degrees match the threefold symmetry of a fin, so the base angle chooses which of
// its three sides faces forward.
float base_angle(std::string_view master) {
  if (master == "title2") return 120.0F;
  if (master == "regular2") return -120.0F;
  return 0.0F;
}

// Callers index fin arrays with the result, so the upper limit of 12 must stay below kFins.
// Positions beyond either end map to the outermost fin.
int fin_at(float v) { return static_cast<int>(std::clamp(std::round(v), 0.0F, 12.0F)); }

Extrusion extruded(const ExtrusionMaterial& material, float depth, Vec2 tilt, float offset_z) {
  Extrusion out;
  out.depth = depth;
  out.tilt = tilt;
  out.tint = white();
  out.material = material;
  out.offset_z = offset_z;
  return out;
}

Layer shape(std::string name, deck_model::ShapeGeometry geometry, std::array<float, 4> rect,
            Extrusion extrusion) {
  deck_model::Shape s;
  s.geometry = std::move(geometry);
  s.fill = white();
  auto out = Layer::new_(name, deck_model::LayerKind::shape(s),
                         deck_model::Transform2d::rect(rect[0], rect[1], rect[2], rect[3]))
                 .with_id(id(name));
  out.extrusion = std::move(extrusion);
  return out;
}

}  // namespace

// The same name gives the same id each time, so a fin keeps its identity from slide to slide. The
// prefix keeps these names apart from equal names hashed elsewhere.
deck_model::LayerId id(std::string_view name) {
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id("brise:" + std::string(name)));
}

deck_model::LayerId scene_id() { return id("studio"); }

// Moves coordinates centred on the fin axis into the 200 by 200 box that holds the parts, so the
// axis lands at (100, 100).
Vec2 plan(Vec2 p) { return {p.x + 100.0F, p.y + 100.0F}; }

std::vector<deck_model::PathEl> polygon(std::initializer_list<Vec2> points) {
  std::vector<deck_model::PathEl> out;
  for (const auto& p : points)
    out.push_back(out.empty() ? deck_model::PathEl::move_to(plan(p))
                              : deck_model::PathEl::line_to(plan(p)));
  out.push_back(deck_model::PathEl::close());
  return out;
}

// Poses repeat every four slides. For title2 at slide index 5 the second column applies, so fin 9
// stands at 120 + 44 = 164 degrees. Fins not listed stay at the base angle.
Angles poses(std::string_view master, std::size_t slide_index) {
  const float base = base_angle(master);
  Angles out;
  out.fill(base);
  const auto v = slide_index % 4;
  // Rows belong to consecutive fins starting at first, and the column is the slide's place in the
  // cycle of four. Offsets are added to the base angle.
  const auto add = [&](std::size_t first, std::initializer_list<std::array<float, 4>> rows) {
    std::size_t k = first;
    for (const auto& row : rows) out[k++] += row[v];
  };
  if (master == "title2") {
    add(9, {{50, 44, 56, 48}, {145, 138, 152, 142}, {-95, -100, -88, -92}, {-60, -70, -50, -64}});
  } else if (master == "regular2") {
    add(11, {{0, -16, 14, -8}, {0, -30, 24, -20}});
  } else if (master == "code") {
    add(11, {{0, 10, 18, 6}, {16, 34, 8, 24}});
  } else if (master == "title1") {
    static constexpr std::array<float, 4> kSteps{34, 31, 37, 33};
    // The turn builds up along the row: in the first column fin 6 gets 34 degrees, fin 7 gets 68
    // and fin 12 gets 238.
    for (std::size_t k = 6; k < kFins; ++k) out[k] += kSteps[v] * static_cast<float>(k - 5);
  } else {
    add(10, {{24, 0, 60, -60}, {48, 30, 18, -40}, {72, 66, 40, -18}});
  }
  return out;
}

// Content takes priority over the pose. Fins behind non-picture elements return to the base angle,
// and at most one free fin gets the accent turn.
Angles answer(const theme_art::Art& art) {
  const auto& master = art.master();
  const float base = base_angle(master);
  auto out = poses(master, art.slide.index);
  const auto& elements = art.slide.elements;
  const bool busy =
      elements.size() > 5 || std::ranges::any_of(elements, [](const auto& e) {
        return e.kind.tag == Kind::Code || e.kind.tag == Kind::Table || e.kind.tag == Kind::Chart;
      });
  // With more than five elements, or with code, a table or a chart, all fins stay at the base
  // angle and the poses are discarded.
  if (busy) {
    out.fill(base);
    return out;
  }
  const auto picture = [](const tsr_model::deck::Element& e) {
    return e.kind.tag == Kind::Image || e.kind.tag == Kind::Media;
  };
  std::array<bool, kFins> covered{};
  for (const auto& e : elements) {
    if (picture(e)) continue;
    const auto frame = art.frame(e.id);
    if (!frame) continue;
    const float left = (*frame)[0];
    float right = (*frame)[0] + (*frame)[2];
    // A frame can be wider than its text, so the measured right edge frees the fins behind the
    // unused part.
    if (const auto lines = art.lines(e.id)) right = std::min(right, lines->right);
    for (std::size_t k = 0; k < kFins; ++k) {
      const float at = 160.0F * static_cast<float>(k);
      // Fin k covers 160k to 160k + 160, with one unit of tolerance at both ends. An element that
      // ends at 321 therefore does not cover fin 2.
      if (right > at + 1.0F && left < at + 159.0F) covered[k] = true;
    }
  }
  std::optional<int> accent;
  if (const auto gutter = art.comparison()) {
    // Subtracting 80 before dividing finds the fin with the nearest centre, since centres lie at
    // 160k + 80. When that fin is covered there is no accent, and pictures are not tried instead.
    const int g = fin_at(((*gutter)[0] - 80.0F) / 160.0F);
    if (!covered[static_cast<std::size_t>(g)]) accent = g;
  } else {
    std::optional<theme_art::Rect> largest;
    for (const auto& e : elements) {
      if (!picture(e)) continue;
      const auto frame = art.frame(e.id);
      if (!frame) continue;
      const float area = (*frame)[2] * (*frame)[3];
      // With equal areas the later picture wins.
      if (!largest || std::strong_order(area, (*largest)[2] * (*largest)[3]) >= 0) largest = frame;
    }
    if (largest) {
      const auto [x, y, w, h] = *largest;
      (void)y;
      (void)h;
      // Uses the picture's edge that faces the middle of the slide.
      const bool right_half = x + w / 2.0F > 960.0F;
      const float edge = right_half ? x : x + w;
      // Points away from the picture, so the fin just outside the edge is tried before the one
      // just inside. A picture at x = 1120 with width 640 has its centre at 1440, so its left edge
      // is used: first (1120 - 120) / 160 rounds to fin 6, then (1120 - 40) / 160 rounds to fin 7.
      const float d = right_half ? -40.0F : 40.0F;
      for (const int g :
           {fin_at((edge + d - 80.0F) / 160.0F), fin_at((edge - d - 80.0F) / 160.0F)}) {
        if (!covered[static_cast<std::size_t>(g)]) {
          accent = g;
          break;
        }
      }
    }
  }
  // Replaces the pose instead of adding to it, so the accent is 60 degrees from the base whatever
  // the slide index.
  if (accent) out[static_cast<std::size_t>(*accent)] = base + 60.0F;
  for (std::size_t k = 0; k < kFins; ++k)
    if (covered[k]) out[k] = base;
  return out;
}

// The three faces and three arrises share an index, and fin() relies on this to give a side and
// its edge strips matching colours.
Materials materials(const theme_art::Art& art) {
  const auto map = [&](std::string_view path) -> std::optional<deck_model::AssetId> {
    // The image lookup is optional. Without it, or when it does not find the file, the normal map
    // stays unset and the rest of the material still applies.
    if (!art.image_info) return std::nullopt;
    const auto found = art.image_info(path);
    if (!found) return std::nullopt;
    return found->asset;
  };
  const auto formwork = map("themes/brise/formwork-normal.png");
  const auto limewash = map("themes/brise/limewash-normal.png");
  const auto from = [](std::string_view preset, std::uint32_t rgb) {
    auto m = make_3d::preset(preset);
    m.finish.base_color = Color::hex(rgb);
    return m;
  };
  Materials out;
  out.wall = from("matte", 0xB9B2A7);
  out.wall.roughness = 0.8F;
  out.wall.highlights = 0.1F;
  out.wall.finish.normal_map = formwork;
  out.wall.finish.tile_size = 1280.0F;
  out.wall.finish.normal_strength = 0.6F;
  const auto limewashed = [&](std::uint32_t rgb) {
    auto m = from("matte", rgb);
    m.roughness = 0.64F;
    m.highlights = 0.18F;
    m.grain = 0.0F;
    m.finish.normal_map = limewash;
    m.finish.tile_size = 512.0F;
    m.finish.normal_strength = 0.12F;
    return m;
  };
  out.faces[0] = limewashed(0xF7FDFF);
  out.faces[1] = from("satin", 0x17379E);
  out.faces[1].roughness = 0.5F;
  out.faces[1].highlights = 0.3F;
  out.faces[1].grain = 0.0F;
  out.faces[1].finish.clearcoat = 0.12F;
  out.faces[1].finish.coat_roughness = 0.4F;
  out.faces[2] = limewashed(0xECCF8F);
  // Edge strips use the face colour mixed with a near-white by t, and are glossier than the faces,
  // so that corners catch the light. The blue side uses only 0.02.
  const auto arris = [&](std::uint32_t rgb, float t) {
    auto m = make_3d::preset("satin");
    m.finish.base_color = look::mix(Color::hex(rgb), Color::hex(0xFFFCF5), t);
    m.roughness = 0.4F;
    m.highlights = 0.5F;
    m.grain = 0.0F;
    return m;
  };
  out.arrises = {arris(0xF7FDFF, 0.1F), arris(0x17379E, 0.02F), arris(0xECCF8F, 0.1F)};
  return out;
}

// The cross-section is an equilateral triangle with sides of 160, equal to the fin spacing, and
// its centre is at the origin. It is cut into wedges from that centre because a layer carries one
// material, and each side needs its own.
Layer fin(std::size_t index, const Materials& materials, float angle) {
  const Vec2 a{-80.0F, 80.0F / kSqrt3}, b{80.0F, 80.0F / kSqrt3}, c{0.0F, -160.0F / kSqrt3};
  const std::array<std::pair<Vec2, Vec2>, 3> sides{{{a, b}, {b, c}, {c, a}}};
  const std::array<std::string_view, 3> letters{"A", "B", "C"};
  const Vec2 origin{};
  const auto prefix = "fin " + std::to_string(index) + " ";
  std::vector<Layer> children;
  for (std::size_t f = 0; f < 3; ++f) {
    const auto [p0, p1] = sides[f];
    const float dx = p1.x - p0.x, dy = p1.y - p0.y, len = std::hypot(dx, dy);
    const Vec2 u{dx / len, dy / len};
    // Takes 0.75 units off both ends of the side; the two arris wedges fill these strips up to the
    // corners.
    const Vec2 q0{p0.x + 0.75F * u.x, p0.y + 0.75F * u.y},
        q1{p1.x - 0.75F * u.x, p1.y - 0.75F * u.y};
    const auto part = [&](std::string_view what, std::initializer_list<Vec2> points,
                          const ExtrusionMaterial& m) {
      children.push_back(shape(prefix + std::string(letters[f]) + " " + std::string(what),
                               deck_model::ShapeGeometry::path(polygon(points)), {0, 0, 200, 200},
                               extruded(m, 1180.0F, {}, 0.0F)));
    };
    part("face", {origin, q0, q1}, materials.faces[f]);
    part("arris 1", {origin, p0, q0}, materials.arrises[f]);
    part("arris 2", {origin, q1, p1}, materials.arrises[f]);
  }
  const auto name = "fin " + std::to_string(index);
  // Fin 0 is centred at 80 and the next ones follow at 240 and 400. The 200 by 200 group starts at
  // y = 440, so its centre is at 540, half of the stage height.
  const float cx = 160.0F * static_cast<float>(index) + 80.0F;
  auto out = Layer::new_(name, deck_model::LayerKind::group(std::move(children)),
                         deck_model::Transform2d::rect(cx - 100.0F, 440.0F, 200.0F, 200.0F))
                 .with_id(id(name));
  // The quarter turn stands the extruded triangle upright, and the second angle turns it around
  // its own axis, converted from degrees to radians. The depth offset equals the distance from the
  // triangle's centre to a side.
  out.extrusion =
      extruded(ExtrusionMaterial{}, 1.0F, {kPi / 2.0F, -angle * kPi / 180.0F}, -80.0F / kSqrt3);
  return out;
}

// Returns a single group layer, with the wall as first child and the fins after it from left to
// right.
std::vector<Layer> layers(const theme_art::Art& art) {
  const auto m = materials(art);
  const auto angles = answer(art);
  std::vector<Layer> children;
  // Larger than the 1920 by 1080 stage on all sides, so the wall's edges lie outside the stage
  // rectangle.
  children.push_back(shape("Concrete wall", deck_model::ShapeGeometry::rect(0.0F),
                           {-120, -80, 2160, 1240}, extruded(m.wall, 6.0F, {}, -230.0F)));
  for (std::size_t i = 0; i < kFins; ++i) children.push_back(fin(i, m, angles[i]));
  auto stage = Layer::new_("Brise studio", deck_model::LayerKind::group(std::move(children)),
                           deck_model::Transform2d::rect(0, 0, 1920, 1080))
                   .with_id(scene_id());
  auto scene = groups::scene_settings(art.props, std::nullopt);
  // Set after scene_settings(), so these two values replace whatever came from the properties.
  scene.light_radius = 2.5F;
  scene.shadows = 0.8F;
  stage.scene_3d = scene;
  std::vector<Layer> out;
  out.push_back(std::move(stage));
  return out;
}

}  // namespace tsr_deck::brise
