// The dressing builder's backdrop field step: recipe parameters and deck
// numbers fed to the field's functions.
#include <algorithm>
#include <cmath>

#include "build.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::scene::build {

// Fills the backdrop parts of b.dressing from recipe parameters, with deck numbers overriding or
// scaling some of them. The planet is placed on its own and tinted only if a place was found. The
// other function works in a fixed order: the sky stands alone, then the route is built and
// coloured, and wisps and dust follow because both are laid out from that finished route.
void field_planet(Build& b, const recipe::Effect& e) {
  b.dressing.planet =
      field::planet(b.clearance.sights, b.lower, b.upper, e.parameter("min_distance", 60.0F),
                    e.parameter("radius_fraction", 0.064F), e.parameter("moon_fraction", 0.24F));
  if (b.dressing.planet) b.dressing.planet->color = b.field_palette.tint();
}

void field(Build& b, const tsr_model::props::Props& props, std::span<const deck_model::Slide> slides,
           const FieldEffects& effects) {
  const auto& palette = b.field_palette;
  const auto& pairs = b.clearance.sights;
  if (const auto* e = effects.sky) {
    // 4294967040 is the largest float below 2^32, so the cap keeps the cast within range; an index
    // of 2.7 becomes 2.
    const float index = e->parameter("palette_index", 1.0F);
    // Truncated; negative (and NaN) indices take the first colour.
    const auto truncated = index >= 1.0F ? static_cast<std::uint32_t>(std::min(index, 4294967040.0F)) : 0U;
    b.dressing.sky = palette.sky(pairs, truncated, e->parameter("brightness", 0.8F));
  }
  if (const auto* e = effects.route) {
    std::vector<std::size_t> stop_slides;
    for (const auto& stop : b.stops) stop_slides.push_back(stop.slide);
    b.dressing.route = field::route(slides, stop_slides, e->path.value_or(field::RouteProfile{}));
  }
  // Wisps and dust both take the route, so without one they are left untouched, even when the
  // recipe lists them.
  if (!b.dressing.route) return;
  auto& route = *b.dressing.route;
  route.framing = spatial::framing(props).first;
  route.colors = palette.route();
  route.line = palette.line();
  route.tint = palette.tint();
  if (const auto* e = effects.wisps) {
    const auto colours = palette.wisps();
    b.dressing.wisps = field::wisps(route, colours, std::min<std::size_t>(e->count.value_or(18), 1024),
                                    e->parameter("near_radius", 8.8F), e->parameter("far_radius", 16.0F),
                                    e->parameter("size", 12.8F));
  }
  if (const auto* e = effects.dust) {
    const auto set = tsr_model::resolve::deck_num(props, "theme.scene.dust-count");
    double base = set ? *set : static_cast<double>(e->count.value_or(13000));
    // A NaN would pass through clamp and make the later cast undefined, so it becomes 0. The limit
    // of 13000 applies before density, so a density of 400 can still raise the count to 52000.
    base = std::isnan(base) ? 0.0 : std::clamp(base, 0.0, 13000.0);
    const auto density = tsr_model::resolve::deck_num(props, "theme.scene.density");
    const double factor = density && !std::isnan(*density) ? std::clamp(*density / 100.0, 0.0, 4.0) : 1.0;
    const auto count = static_cast<std::size_t>(std::round(base * factor));
    const auto twinkle = tsr_model::resolve::deck_num(props, "theme.scene.twinkle");
    // Twinkle is a percentage: 35 gives 0.35, and a missing or NaN value gives 0.
    const float w = twinkle && !std::isnan(*twinkle) ? std::clamp(static_cast<float>(*twinkle / 100.0), 0.0F, 1.0F)
                                                     : 0.0F;
    b.dressing.dust = field::dust(route, pairs, b.lower, b.upper, count, palette.dust(),
                                  e->parameter("near_radius", 0.4F), e->parameter("far_radius", 7.04F), w,
                                  e->parameter("route_fraction", 0.62F));
  }
}

}  // namespace tsr_deck::scene::build
