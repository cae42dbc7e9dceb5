// The backdrop field of a spatial deck: a sky sphere, a route through the
// slides in camera order with a station at each stop, cloud wisps along it,
// dust motes and a distant planet with its moon. Pure functions of the
// placed slides, their cameras and the theme's colours; every random choice
// comes from `rand` and `direction`, so a deck always gets the same field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/scene.hpp"

namespace tsr_deck::scene {
struct Sight;
}

namespace tsr_deck::scene::field {

using deck_model::Quat;
using deck_model::Vec3;
using Rgb = std::array<float, 3>;  // display (sRGB) red, green, blue

// Saturation pushed towards full by `amount`; greys, black, white and NaN
// stay as they are, and so does the largest channel.
Rgb deepen(Rgb c, float amount);
// Mixed towards white by `amount` (0..1).
Rgb lighten(Rgb c, float amount);

struct Sky {
  std::array<Rgb, 4> colors{};  // away from the glow .. towards it
  std::array<std::pair<float, float>, 3> steps{};
  Vec3 glow;
  friend bool operator==(const Sky&, const Sky&) = default;
};

// How a route runs through its stops (a recipe's "path").
struct RouteProfile {
  std::vector<Vec3> approach;  // before every stop but the first
  Vec3 departure;              // after every stop but the last
  Vec3 anchor;                 // a flat pane's route point
  Vec3 slab_anchor;            // a slab's route point
  float tube_radius = 0.005F;
  float station_radius = 0.05F;
  float line_radius = 0.002F;
  float glow_size = 0.15F;
  friend bool operator==(const RouteProfile&, const RouteProfile&) = default;
};

struct Station {
  std::optional<Vec3> edge;  // a slab's lower edge
  Quat rotation;
  Vec3 position;
  float along = 0.0F;  // arc length from the start
  friend bool operator==(const Station&, const Station&) = default;
};

struct Route {
  RouteProfile profile;
  std::vector<Vec3> curve;  // 2000 points evenly spaced by arc length
  std::vector<Station> stations;
  std::array<Rgb, 2> colors{Rgb{1, 1, 1}, Rgb{1, 1, 1}};
  float length = 0.0F;
  float framing = 0.8F;
  Rgb line{1, 1, 1};
  Rgb tint{1, 1, 1};

  // The point a fraction t (0..1) along the curve.
  Vec3 at(float t) const;
  // The arc length to the curve point nearest p.
  float along(Vec3 p) const;
  friend bool operator==(const Route&, const Route&) = default;
};

struct Mote {
  Vec3 position;
  Rgb color{};
  float size = 0.0F;   // pixels of an 810-pixel-high view
  float phase = 0.0F;  // twinkle phase 0..1
  friend bool operator==(const Mote&, const Mote&) = default;
};
struct Dust {
  std::vector<Mote> motes;
  float twinkle = 0.0F;
  friend bool operator==(const Dust&, const Dust&) = default;
};

struct Planet {
  Vec3 position;
  float radius = 0.0F;
  Vec3 moon;
  float moon_radius = 0.0F;
  Vec3 light{0.7017566F, 0.4511293F, 0.5513802F};
  Vec3 toward;  // from the planet back towards the slides
  Rgb color{1, 1, 1};
  friend bool operator==(const Planet&, const Planet&) = default;
};

struct Wisp {
  deck_model::Color color;
  std::pair<float, float> size;  // width, height in world units
  std::uint32_t variant = 0;     // cloud texture 0..2
  Vec3 position;
  float angle = 0.0F;
  float opacity = 0.0F;
  friend bool operator==(const Wisp&, const Wisp&) = default;
};

struct Palette {
  std::vector<Rgb> colors;
  Rgb space{0, 0, 0};

  Rgb color(std::size_t index) const;  // white without colours
  Rgb line() const;
  Rgb tint() const;
  std::array<Rgb, 2> route() const;
  std::array<Rgb, 10> dust() const;
  std::vector<deck_model::Color> wisps() const;
  Sky sky(std::span<const Sight> sights, std::uint32_t palette_index, float brightness) const;
};

// The largest load a direction puts on the sight pairs; free at most 1.
float glow_load(std::span<const Sight> sights, Vec3 direction);
// A sky glow direction that stays off the slides where it can.
Vec3 glow_direction(std::span<const Sight> sights);

// The route through the stops' slides (indices into `slides`); none
// without stops.
std::optional<Route> route(std::span<const deck_model::Slide> slides, std::span<const std::size_t> stops,
                           const RouteProfile& profile);
std::vector<Wisp> wisps(const Route& route, std::span<const deck_model::Color> colors, std::size_t count,
                        float near, float far, float size);
Dust dust(const Route& route, std::span<const Sight> sights, Vec3 lower, Vec3 upper, std::size_t count,
          const std::array<Rgb, 10>& colors, float near, float far, float twinkle, float route_fraction);
std::optional<Planet> planet(std::span<const Sight> sights, Vec3 lower, Vec3 upper, float min_distance,
                             float radius_fraction, float moon_fraction);
// 256 x 256 coverage values, row by row.
std::vector<float> cloud_texture(std::uint32_t variant);

}  // namespace tsr_deck::scene::field
