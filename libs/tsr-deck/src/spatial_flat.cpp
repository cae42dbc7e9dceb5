// Flat slides of a spatial deck, shown on screen in front of a nearby
// slide's camera, and the finish of placed planes: slab edges, cast shadows,
// the distance fade and the colour behind translucent slides.
#include <algorithm>
#include <cmath>

#include "deck_model/placement.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/lookups.hpp"

namespace tsr_deck::spatial {
namespace {

using tsr_model::props::Props;

// A translucent background over an opaque colour; an opaque one stays.
void over(deck_model::Color& background, deck_model::Color backing) {
  // Each channel is mixed by alpha and the result is made opaque: red 1.0 at alpha 0.25 over red
  // 0.2 gives 0.25 + 0.15 = 0.4. Because the test is negated, a NaN alpha also leaves the colour
  // alone.
  const float a = background.a;
  if (!(a < 1.0F)) return;
  background = deck_model::Color::rgba(background.r * a + backing.r * (1 - a), background.g * a + backing.g * (1 - a),
                                       background.b * a + backing.b * (1 - a), 1.0F);
}

deck_model::Color space_or_black(const Props& props) {
  return post::post_look(props).space.value_or(deck_model::Color::rgba(0, 0, 0, 1));
}

// Non-finite numbers count as unset, so callers can clamp and divide without meeting a NaN.
std::optional<float> deck_number(const Props& props, std::string_view key) {
  const auto value = tsr_model::resolve::deck_num(props, key);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return static_cast<float>(*value);
}

std::optional<double> master_number(const Props& props, std::string_view master, std::string_view key) {
  const auto value = look::master_or_deck(props, master, key);
  return value ? value->as_f64() : std::nullopt;
}

// An anchor may be neither skipped nor flat, since its camera is the one a flat slide borrows.
bool usable(const Props& props, const tsr_model::deck::Slide& slide) {
  return !skipped(props, slide.key) && !is_flat(props, slide.key);
}

}  // namespace

// Looks back from the slide, nearest first, and only then ahead. If slide 2 is flat, slide 1
// skipped and slide 0 usable, slide 0 is chosen over slide 3. An index equal to the slide count is
// allowed and searches backwards only.
std::optional<std::size_t> anchor(const Props& props, Slides slides, std::size_t index) {
  if (index > slides.size()) return std::nullopt;
  for (std::size_t j = index; j-- > 0;) {
    if (usable(props, slides[j])) return j;
  }
  for (std::size_t j = index + 1; j < slides.size(); ++j) {
    if (usable(props, slides[j])) return j;
  }
  return std::nullopt;
}

deck_model::CameraSpec screen_camera(const deck_model::Slide& slide, std::uint64_t id,
                                     const std::optional<deck_model::CameraSpec>& anchor) {
  // This base camera supplies whatever the anchor does not override, and is used whole when there
  // is no anchor. The focus distance is cleared rather than copied, so the anchor's focus is not
  // carried over.
  auto camera = camera_with_fov(slide, id, 30.0F);
  if (anchor) {
    camera.transform = anchor->transform;
    camera.fov_degrees = anchor->fov_degrees;
    camera.aperture_f_stops = anchor->aperture_f_stops;
    camera.focus_distance = std::nullopt;
  }
  return camera;
}

// The placement is derived from the camera's transform and field of view, so the camera must be
// final before this call. Edge, fade and shadows are reset, which drops the finish a placed plane
// would have.
deck_model::Slide on_screen(const Props& props, deck_model::Slide slide, const deck_model::CameraSpec& camera) {
  if (slide.background.a < 1.0F) over(slide.background, space_or_black(props));
  slide.screen = true;
  slide.edge = std::nullopt;
  slide.fade = std::nullopt;
  slide.shadows = 0.0F;
  slide.placement = deck_model::screen_placement(camera.transform, slide.size, camera.fov_degrees);
  return slide;
}

void on_space(const Props& props, deck_model::Slide& slide) {
  if (slide.background.a < 1.0F) over(slide.background, space_or_black(props));
}

std::optional<deck_model::Color> flat_backdrop(const Props& props, const deck_model::Slide& slide) {
  if (!arrangement(props).is_spatial() || !(slide.background.a < 1.0F)) return std::nullopt;
  // A slide whose first layer is its background image gets no backing unless look.space.flat is
  // on.
  if (!slide.layers.empty() && slide.layers.front().name == "background-image" &&
      !tsr_model::resolve::deck_bool(props, "look.space.flat")) {
    return std::nullopt;
  }
  // Only an alpha of exactly 0 qualifies: the slide's own red, green and blue are returned opaque,
  // and blending then yields that very colour. At alpha 0.5 the space colour is used instead, if
  // one is set.
  if (slide.background.a == 0.0F && tsr_model::resolve::deck_bool(props, "look.space.flat-slide-color")) {
    auto own = slide.background;
    own.a = 1.0F;
    return own;
  }
  return post::post_look(props).space;
}

deck_model::Slide with_flat_backdrop(const Props& props, deck_model::Slide slide) {
  if (const auto backing = flat_backdrop(props, slide)) over(slide.background, *backing);
  return slide;
}

std::optional<deck_model::SlideEdge> slide_edge(const Props& props, std::string_view master) {
  const auto depth = master_number(props, master, "plane-depth");
  if (!depth) return std::nullopt;
  // Depth is held to 0..160, so 200 becomes 160, while -5 becomes 0 and, like a NaN, ends in no
  // edge at the check below.
  const float d = std::clamp(static_cast<float>(*depth), 0.0F, 160.0F);
  std::optional<deck_model::Color> color;
  if (const auto value = look::master_or_deck(props, master, "plane-color")) color = look::parse_color(value->display());
  // The colour falls back from the master or deck value to the theme accent, and at the end to
  // white.
  if (!color) color = look::parse_color(tsr_model::resolve::theme(props, "theme.accent"));
  if (!(d > 0.0F)) return std::nullopt;
  float radius = 0.0F;
  if (const auto r = master_number(props, master, "plane-radius")) radius = std::max(static_cast<float>(*r), 0.0F);
  return deck_model::SlideEdge{d, radius, color.value_or(deck_model::Color::rgba(1, 1, 1, 1))};
}

std::vector<std::optional<deck_model::SlideEdge>> slide_edges(const Props& props, Slides slides) {
  std::vector<std::optional<deck_model::SlideEdge>> out;
  out.reserve(slides.size());
  for (const auto& slide : slides) {
    // The empty entry keeps the list index-aligned with the slides.
    if (is_flat(props, slide.key)) {
      out.emplace_back();
      continue;
    }
    out.push_back(slide_edge(props, tsr_model::themes::slide_master(props, slide)));
  }
  return out;
}

// The setting is a percentage: 35 gives 0.35, 150 gives 1, and an unset value gives 0.
float plane_shadows(const Props& props) {
  const auto value = deck_number(props, "theme.plane-shadows");
  return value ? std::clamp(*value / 100.0F, 0.0F, 1.0F) : 0.0F;
}

std::optional<deck_model::SlideFade> slide_fade(const Props& props, deck_model::Vec3 eye) {
  if (!tsr_model::resolve::deck_bool(props, "theme.fade")) return std::nullopt;
  deck_model::SlideFade fade;
  fade.eye = eye;
  const auto near = deck_number(props, "theme.fade.near");
  const auto far = deck_number(props, "theme.fade.far");
  const auto floor = deck_number(props, "theme.fade.floor");
  // Stored distances are divided by 1000, so 2500 becomes 2.5; the defaults are already in the
  // divided unit.
  fade.near = near ? std::max(*near, 0.0F) / 1000.0F : 0.56F;
  fade.far = far ? std::max(*far, 0.0F) / 1000.0F : 5.12F;
  // Far is pushed past near so that the fade does not run backwards. A near of 6000 with no far
  // set gives 6.0 and 6.01, not 5.12.
  fade.far = std::max(fade.far, fade.near + 0.01F);
  fade.floor = floor ? std::clamp(*floor / 100.0F, 0.0F, 1.0F) : 0.0F;
  return fade;
}

}  // namespace tsr_deck::spatial
