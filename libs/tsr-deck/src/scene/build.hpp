// The working values of one dressing build, shared by the builder and the
// built-in effects.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tsr_deck/scene.hpp"
#include "tsr_deck/scene_geometry.hpp"
#include "tsr_deck/scene_recipe.hpp"

namespace tsr_deck::scene::build {

// The opaque body colour of gates, spine rings and scatter copies; their
// look's colour is the glow.
inline const deck_model::Color kBody = deck_model::Color::rgba(0.08F, 0.075F, 0.12F, 1.0F);

struct Stop {
  std::size_t key = 0;
  std::size_t slide = 0;  // the first slide with that key
};

struct Build {
  Dressing dressing;
  std::vector<deck_model::Color> palette;  // at least one
  field::Palette field_palette;            // the same without alpha, and the space colour
  float density = 1.0F;
  std::vector<Stop> stops;
  Clearance clearance;       // its sights are the sight pairs
  std::vector<Vec3> points;  // the stops' slide positions
  Vec3 lower, upper, centroid;
  Vec3 view{0.0F, 0.0F, -1.0F};
  float depth = 0.0F;
  float spread = 0.6F;
  std::vector<std::pair<Vec3, Vec3>> segments;  // consecutive stop points
  std::vector<std::pair<geometry::Geometry, std::uint32_t>> geometries;
  std::string font;

  const deck_model::Color& colour(std::size_t index) const {
    return palette[index % palette.size()];
  }
  // The mesh of an equal geometry built before, else the one built now.
  std::uint32_t mesh(const geometry::Geometry& geometry);
};

// The unit vector, or none.
std::optional<Vec3> unit(Vec3 v);
// The shortest rotation taking +Y to the unit vector.
deck_model::Quat from_up(Vec3 to);

void gates(Build& b, const recipe::Effect& effect);
void scatter(Build& b, const recipe::Part& part, const recipe::Scatter& scatter);
void orbit(Build& b, const recipe::Effect& effect);
void stars(Build& b, const recipe::Effect& effect, float twinkle);

// The backdrop field: its planet (before the stars, which keep clear of
// it), then the sky, the route and, along a route, wisps and dust. A null
// effect builds nothing.
void field_planet(Build& b, const recipe::Effect& effect);
struct FieldEffects {
  const recipe::Effect *sky = nullptr, *route = nullptr, *wisps = nullptr, *dust = nullptr;
};
void field(Build& b, const tsr_model::props::Props& props, std::span<const deck_model::Slide> slides,
           const FieldEffects& effects);

}  // namespace tsr_deck::scene::build
