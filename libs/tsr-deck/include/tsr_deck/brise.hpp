// The brise theme: a concrete wall behind a row of thirteen upright fins of
// triangular section, each turned by its own angle. The angles follow the
// master and the slide's place in the deck; fins behind the slide's text go
// back to the master's base angle and one free fin beside the largest
// picture (or in a two-column gutter) takes an accent angle.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/shape.hpp"

namespace tsr_deck::theme_art {
struct Art;
}

namespace tsr_deck::brise {

inline constexpr std::size_t kFins = 13;
using Angles = std::array<float, kFins>;  // degrees, fin 0 at the left

struct Materials {
  deck_model::ExtrusionMaterial wall;
  std::array<deck_model::ExtrusionMaterial, 3> faces;    // A, B, C
  std::array<deck_model::ExtrusionMaterial, 3> arrises;  // A, B, C
};

// The master's base angle with its pattern for the slide index added.
Angles poses(std::string_view master, std::size_t slide_index);
// The fin angles of a slide: the pattern, then busy slides, covered fins
// and the accent.
Angles answer(const theme_art::Art& art);

Materials materials(const theme_art::Art& art);
deck_model::Layer fin(std::size_t index, const Materials& materials, float angle);
// Exactly one layer, the stage; the same ids on every slide.
std::vector<deck_model::Layer> layers(const theme_art::Art& art);

deck_model::LayerId id(std::string_view name);
deck_model::LayerId scene_id();
// From coordinates centred on a fin's axis to its 200 x 200 box.
deck_model::Vec2 plan(deck_model::Vec2 p);
std::vector<deck_model::PathEl> polygon(std::initializer_list<deck_model::Vec2> points);

}  // namespace tsr_deck::brise
