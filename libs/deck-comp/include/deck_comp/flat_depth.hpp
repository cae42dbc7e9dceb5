// Paint order of the quads of a group whose layers stand in flat 3D: drawn
// without a depth buffer, each quad is still laid over what lies below it,
// so the quads are ordered by partitioning them recursively with their own
// planes in screen space, and quads that cut each other are split into
// triangles painted in the right order. Pure geometry; the compositor turns
// the fragments back into draws (`order_flat_depth`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace deck_comp::compositor {
struct QuadUniform;
}

namespace deck_comp::flat_depth {

struct Vertex {
  // Homogeneous screen position: x and y are target pixels times w, z the
  // depth (larger is nearer the viewer), w the perspective divisor.
  std::array<float, 4> position{};
  std::array<float, 2> point{};  // the layer-space point it came from
};

struct Plane {
  std::array<float, 3> normal{};  // unit, in (x / w, y / w, z / w)
  float d = 0;
};

struct Polygon {
  std::vector<Vertex> vertices{};  // convex, in order
  std::uint32_t draw = 0;          // position of its draw in the list
  bool whole_quad = false;         // still the draw's full, unclipped quad

  // The quad of a draw's rect under its record's transform, clipped to
  // w >= 0.001; none when it lies wholly behind the eye.
  static std::optional<Polygon> quad(std::uint32_t draw, std::array<float, 4> rect,
                                     const compositor::QuadUniform& record);
  // None for an edge-on polygon (or fewer than three vertices).
  static std::optional<Plane> plane(const Polygon& polygon);
};

// One thing to paint: a whole draw, or one triangle (layer-space points) of
// it.
struct Fragment {
  std::uint32_t draw = 0;
  std::optional<std::array<std::array<float, 2>, 3>> triangle{};
};

// Fragments in paint order, farther first.
std::vector<Fragment> paint_order(std::vector<Polygon> polygons);

}  // namespace deck_comp::flat_depth
