// Alpha contours: the boundary between the inside texels of an alpha mask
// (alpha 0.5 or more) and the rest, traced as unit edges along the texel grid
// and chained into closed outlines numbered by distance along them. Dashed
// strokes ask it how far along its outline the edge nearest a texel lies.
// Corners are integer texel corners: corner (x, y) is the top-left corner of
// texel (x, y), y downwards; every outline runs clockwise on screen with the
// inside on its right.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::contour {

using Corner = std::array<std::int32_t, 2>;

// Directions by index: 0 right (the top side of its inside texel), 1 down
// (right side), 2 left (bottom side), 3 up (left side).
inline constexpr std::array<Corner, 4> steps{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};

struct Edge {
  Corner start{0, 0};
  std::uint8_t dir = 0;  // index into `steps`; the end corner is start + step
  float along = -1;  // texels from its outline's first edge to this edge's start; -1 until traced

  friend bool operator==(const Edge&, const Edge&) = default;
};

struct CornerHash {
  std::size_t operator()(const Corner& c) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{static_cast<std::uint32_t>(c[0])} << 32U) |
                                      static_cast<std::uint32_t>(c[1]));
  }
};

struct Contour {
  std::vector<Edge> edges;  // in the order found
  // Texel position -> the edges bounding it: both the inside texel and the
  // outside neighbour of every edge, which may lie outside the image.
  std::unordered_map<Corner, std::vector<std::uint32_t>, CornerHash> by_texel;

  static Contour from_alpha(const cpu::Image& image);
  // The distance along its outline of the point nearest the centre of texel
  // (x, y), among the edges of the texel shifted by the rounded offset (or of
  // (x, y) itself when the shifted one has none); none without edges.
  std::optional<float> arclength(std::uint32_t x, std::uint32_t y, cpu::Vec2 offset) const;
};

}  // namespace deck_effects::fx::contour
