// The splice theme: a low-relief set of flat coloured planks behind the
// slide, a ground plate and a few slanted pieces along the right edge whose
// shapes follow the master, in one 3D group.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_model/math.hpp"

namespace tsr_deck::theme_art {
struct Art;
}

namespace tsr_deck::splice {

// The pieces of one slide.
struct Stage {
  std::vector<deck_model::Layer> layers;
  std::uint64_t slide = 0;
  bool still = false;

  // One extruded piece over its four corners (slide pixels); `entrance` is
  // (yaw in degrees, delay in seconds).
  void flat(std::string_view name, std::array<deck_model::Vec2, 4> corners, deck_model::Color color,
            std::optional<std::pair<float, float>> entrance, float offset_z, float depth);
};

// Exactly one layer, the "Splice flats" group.
std::vector<deck_model::Layer> layers(const theme_art::Art& art);

}  // namespace tsr_deck::splice
