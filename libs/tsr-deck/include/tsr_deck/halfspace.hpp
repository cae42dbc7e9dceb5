// The halfspace theme: two large extruded planes ("flags") split the slide
// near an edge point chosen from its content, a soft accent glow sits on
// that point, and title slides with nothing in the way get steeper, tilted
// edges and two lights along the far flag's edge.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_model/math.hpp"

namespace tsr_deck::theme_art {
struct Art;
}

namespace tsr_deck::halfspace {

// Where the flags meet and how the art moves.
struct Opening {
  float e = 0.0F, y = 0.0F;  // the edge point
  float spill_width = 0.0F, spill_height = 0.0F;
  float far_slope = 0.0F;   // y per pixel of x
  float near_slope = 0.0F;  // x per pixel of y; 0 is vertical
  float tint = 0.0F;
  float motion = 0.0F;
  bool raised = false;  // "title2": the far flag covers the part above its edge

  static Opening for_slide(const theme_art::Art& art);
  bool title_set() const { return near_slope != 0.0F; }
  friend bool operator==(const Opening&, const Opening&) = default;
};

std::vector<deck_model::Layer> layers(const theme_art::Art& art);
deck_model::LayerId id(std::uint64_t slide, std::string_view name);
// A radial glow from `to` at (cx, cy) out to `from` at radii (w, h).
deck_model::Layer wash(std::uint64_t slide, std::string_view name, deck_model::Color from,
                       deck_model::Color to, float cx, float cy, float w, float h);
deck_model::Layer flag(std::uint64_t slide, std::string_view name,
                       std::array<deck_model::Vec2, 4> corners, deck_model::Color color,
                       float offset_z, float depth);

}  // namespace tsr_deck::halfspace
