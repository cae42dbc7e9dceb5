/*
 * Builds the backdrop of a slide from soft radial washes and two large extruded panels that meet
 * near a chosen point. Opening::for_slide picks that point, the edge slopes and the strength of
 * tint and motion from the slide's content; layers then turns them into layers through wash and
 * flag. The two panels share one group with its own lights and grain. Each id is derived from the
 * slide key and a name, so building the same slide again gives the same ids.
 */
#include "tsr_deck/halfspace.hpp"

// g++ 12 reports moves of the inlined shape-geometry variant as reads of
// uninitialised vectors (a false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <string>

#include "deck_model/hash.hpp"
#include "deck_model/scene.hpp"
#include "flat_quad.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/theme_art.hpp"

namespace tsr_deck::halfspace {

using deck_model::Color;
using deck_model::Layer;
using deck_model::Vec2;
using Kind = tsr_model::deck::ElementKind;

namespace {

const Color kBlack = Color::rgba(0.0F, 0.0F, 0.0F, 1.0F);
const Color kWhite = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);

// The values are passed on by position and most are floats, so two of them swapped would still
// compile.
Opening row(float e, float y, float w, float h, float far, float near, float tint, float motion,
            bool raised) {
  return {e, y, w, h, far, near, tint, motion, raised};
}

deck_model::SceneEntrance entrance(Vec2 offset, float yaw, float delay, float duration) {
  deck_model::SceneEntrance out;
  out.offset = offset;
  out.yaw_degrees = yaw;
  out.delay = delay;
  out.duration = duration;
  return out;
}

}  // namespace

// A name must be unique within a slide, because two layers with the same name would get the same
// id.
deck_model::LayerId id(std::uint64_t slide, std::string_view name) {
  return deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("halfspace:" + std::to_string(slide) + ":" + std::string(name)));
}

// The first match decides: the largest picture or media element, then the gutter of a comparison,
// then crowded content, then the master's name.
Opening Opening::for_slide(const theme_art::Art& art) {
  const auto& elements = art.slide.elements;
  std::optional<theme_art::Rect> picture;
  for (const auto& e : elements) {
    if (e.kind.tag != Kind::Image && e.kind.tag != Kind::Media) continue;
    const auto frame = art.frame(e.id);
    if (!frame) continue;
    // Compares areas with a total order, which gives a definite answer even for NaN. Because of >=
    // 0, the later of two equally large pictures wins.
    if (!picture ||
        std::strong_order((*frame)[2] * (*frame)[3], (*picture)[2] * (*picture)[3]) >= 0)
      picture = frame;
  }
  if (picture) {
    const auto [x, y, w, h] = *picture;
    // Takes the picture's left edge if it starts beyond x 672, otherwise its right edge. A picture
    // at x 1000 gives 1000; one at x 100 with width 700 gives 800. The clamp keeps the point at
    // least 48 away from either side of a 1920 wide stage.
    const float e = std::clamp(x > 672.0F ? x : x + w, 48.0F, 1872.0F);
    return row(e, std::clamp(y + 0.44F * h, 80.0F, 1000.0F), 170, 900, -0.025F, 0, 0.64F, 0.23F,
               false);
  }
  if (const auto gutter = art.comparison()) {
    const auto [x, top, bottom] = *gutter;
    return row(x, std::clamp(top + (bottom - top) * 0.5F, 80.0F, 1000.0F), 75, 900, -0.025F, 0,
               0.45F, 0.23F, false);
  }
  const auto& master = art.master();
  const bool busy =
      elements.size() > 5 || std::ranges::any_of(elements, [](const auto& e) {
        return e.kind.tag == Kind::Code || e.kind.tag == Kind::Table || e.kind.tag == Kind::Chart;
      });
  // Crowded content, or the code master, gets a narrow wash near the right edge, and this is
  // tested before the title masters: a title1 slide with six elements lands here too.
  if (busy || master == "code") return row(1875, 360, 200, 900, -0.025F, 0, 0.6F, 0.23F, false);
  if (master == "title1") return row(1455, 653, 870, 970, -0.123F, -0.074F, 1.0F, 1.0F, false);
  if (master == "title2") return row(1420, 320, 820, 880, 0.13F, 0.057F, 0.95F, 0.92F, true);
  if (master == "regular2") return row(1735, 715, 415, 900, -0.025F, 0, 0.75F, 0.23F, false);
  return row(1810, 285, 430, 900, -0.025F, 0, 0.77F, 0.23F, false);
}

// The weight of to falls from 1 in the middle to 0 at the rim, so the rim ends in from and blends
// into whatever has that colour.
Layer wash(std::uint64_t slide, std::string_view name, Color from, Color to, float cx, float cy,
           float w, float h) {
  deck_model::Gradient g;
  g.kind = deck_model::GradientKind::Radial;
  g.start = {0.5F, 0.5F};
  g.end = {1.0F, 0.5F};
  for (const auto& [offset, f] : {std::pair{0.0F, 1.0F},
                                  {0.16F, 0.85F},
                                  {0.38F, 0.56F},
                                  {0.64F, 0.26F},
                                  {0.83F, 0.095F},
                                  {1.0F, 0.0F}})
    g.stops.emplace_back(offset, look::mix(from, to, f));
  // The square is always 1024 wide and the scale does the sizing, so w and h act as radii: w 870
  // gives a scale of about 1.7 and a width of 1740.
  auto transform = deck_model::Transform2d::rect(cx - 512.0F, cy - 512.0F, 1024.0F, 1024.0F);
  transform.scale = {w / 512.0F, h / 512.0F};
  return Layer::new_(std::string(name), deck_model::LayerKind::gradient(std::move(g)), transform)
      .with_id(id(slide, name));
}

// The same colour goes to the quad, the extrusion's tint and the material's base, so they have to
// be changed together.
Layer flag(std::uint64_t slide, std::string_view name, std::array<Vec2, 4> corners, Color color,
           float offset_z, float depth) {
  auto out = flat_quad(name, corners, color).with_id(id(slide, name));
  deck_model::Extrusion e;
  e.depth = depth;
  e.offset_z = offset_z;
  e.bevel = 1.5F;
  e.tint = color;
  e.material.finish.base_color = color;
  e.material.roughness = 0.72F;
  e.material.highlights = 0.15F;
  e.material.grain = 0.03F;
  out.extrusion = e;
  return out;
}

// Returns the wash and the panel group, plus two edge lights when title_set() holds. With
// art.still no entrance is set here, so the layers simply stand in their final places.
std::vector<Layer> layers(const theme_art::Art& art) {
  const auto o = Opening::for_slide(art);
  const auto key = art.slide.key;
  const Color bg = art.look.background, accent = art.look.accent;
  const float m = o.motion;

  auto spill = wash(key, "Lavender spill", bg, look::mix(bg, accent, o.tint), o.e, o.y,
                    o.spill_width, o.spill_height);

  // A title uses the opening's own height. Otherwise the far panel's edge sits at 1060, which
  // leaves a thin strip at the bottom of the 1080 high stage unless the panel is raised.
  const float base = o.title_set() ? o.y : 1060.0F;
  const auto far_y = [&](float x) { return base + o.far_slope * (x - o.e); };
  // The far panel fills upwards from its edge when raised, otherwise downwards. Both panels
  // overrun the stage by 128, so the sideways shift of 122 at full motion still leaves the right
  // side at 1926, beyond 1920.
  const float far_end = o.raised ? -128.0F : 1208.0F;
  auto far = flag(key, "Far flag",
                  {{{-128, far_y(-128)}, {2048, far_y(2048)}, {2048, far_end}, {-128, far_end}}},
                  look::mix(bg, accent, 0.075F), 14, 11);
  // The slope here is x per unit of y, so the near edge passes through (e, y) close to upright.
  // With e 1455, y 653 and slope -0.074, it reaches x 1413.9 at y 1208.
  const auto near_x = [&](float y) { return o.e + o.near_slope * (y - o.y); };
  auto near = flag(key, "Near flag",
                   {{{near_x(-128), -128}, {2048, -128}, {2048, 1208}, {near_x(1208), 1208}}},
                   look::mix(bg, kBlack, 0.12F), 48, 15);
  // Kept in a variable because the bounce light below takes the same entrance and so moves
  // together with the far edge.
  const auto far_entrance = entrance({0, (o.raised ? 64.0F : -64.0F) * m}, 0, 0.12F, 1.48F);
  if (!art.still) {
    near.entrance_3d = entrance({-122.0F * m, 0}, -8.0F * m, 0, 1.18F);
    far.entrance_3d = far_entrance;
    spill.entrance_3d = entrance({-44.0F * m, 19.0F * m}, 0, 0, 1.45F);
  }

  std::vector<Layer> flags;
  flags.push_back(std::move(far));
  flags.push_back(std::move(near));
  auto stage = Layer::new_("Halfspace studio", deck_model::LayerKind::group(std::move(flags)),
                           deck_model::Transform2d::rect(0, 0, 1920, 1080))
                   .with_id(id(key, "studio"));
  // Starts from the deck's scene settings, then replaces yaw, light radius and shadows whatever
  // the deck says.
  auto scene = groups::scene_settings(art.props, std::nullopt);
  scene.yaw = 0.0F;
  scene.light_radius = 15.0F;
  scene.shadows = 0.74F;
  stage.scene_3d = scene;
  deck_model::EffectInstance grain("grain", {{"intensity", deck_model::ParamValue::number(0.035F)},
                                             {"size", deck_model::ParamValue::number(0.9F)},
                                             {"seed", deck_model::ParamValue::number(61.0F)}});
  grain.id = deck_model::EffectId::from_u128(
      deck_model::hash::stable_id("halfspace:" + std::to_string(key) + ":grain"));
  stage.effects.push_back(std::move(grain));

  std::vector<Layer> out;
  out.push_back(std::move(spill));
  if (!o.title_set()) {
    out.push_back(std::move(stage));
    return out;
  }
  const Color c = look::mix(accent, kWhite, 0.26F);
  // The same colour at zero alpha, so the washes fade in opacity without shifting in hue on the
  // way out.
  const Color clear = look::with_alpha(c, 0.0F);
  // The angle of the far edge, used to lay both lights along it: a slope of -0.123 gives about
  // -0.122 radians.
  const float turn = std::atan(o.far_slope);
  // Centred 5 units inside the far panel: above the edge when raised, below it otherwise. The 14
  // is a radius, so the streak is 28 high.
  auto raking = wash(key, "Raking edge light", clear, c, o.e - 220.0F,
                     far_y(o.e - 220.0F) + (o.raised ? -5.0F : 5.0F), 675, 14);
  raking.transform.rotation = turn;
  raking.opacity = 0.72F;
  auto bounce = wash(key, "Diffuse bounce", clear, c, o.e - 740.0F, far_y(o.e - 740.0F), 685, 145);
  // Picks the side of the box that lies towards the far edge: the bottom when raised, the top
  // otherwise. The gradient's start and end and the anchor must all use it, or the bright middle
  // would leave the edge.
  const float v = o.raised ? 1.0F : 0.0F;
  if (auto* g = std::get_if<deck_model::LayerKind::Gradient>(&bounce.kind.value)) {
    g->gradient.start = {0.5F, v};
    g->gradient.end = {1.0F, v};
  }
  bounce.transform.anchor = {0.5F, v};
  bounce.transform.rotation = turn;
  bounce.opacity = 0.095F;
  if (!art.still) bounce.entrance_3d = far_entrance;
  out.push_back(std::move(raking));
  out.push_back(std::move(stage));
  out.push_back(std::move(bounce));
  return out;
}

}  // namespace tsr_deck::halfspace
