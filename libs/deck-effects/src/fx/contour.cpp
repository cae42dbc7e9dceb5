/*
 * Turns the outline of an image's opaque area into numbered unit edges, so that a texel near the
 * outline can be given a distance along it. from_alpha first collects the texel sides between
 * inside and outside, then walks them corner to corner and stores the running length in each edge.
 * arclength finds the edges recorded for a texel and measures to the nearest. Edges are referred
 * to by index, so their order in the list must not change once they are recorded.
 */
#include "deck_effects/fx/contour.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace deck_effects::fx::contour {

// Inside means alpha of at least 0.5. An image with no such texel gives an empty contour, for
// which arclength returns nothing.
Contour Contour::from_alpha(const cpu::Image& image) {
  Contour out;
  // Per start corner, the edge leaving it in each direction (-1: none).
  std::unordered_map<Corner, std::array<std::int32_t, 4>, CornerHash> corners;
  const auto w = static_cast<std::int32_t>(image.width);
  const auto h = static_cast<std::int32_t>(image.height);
  // Positions beyond the image count as outside, so a shape touching the border still gets a
  // closed outline.
  const auto is_inside = [&](std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return image.get(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[3] >= 0.5F;
  };
  struct Side {
    Corner neighbour;
    Corner start;
  };
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      if (!is_inside(x, y)) continue;
      // Each side ends at the corner where the next one starts, going round the texel as top,
      // right, bottom, left. The index is also the edge's direction, so this order has to agree
      // with steps.
      const Side sides[4] = {
          {{x, y - 1}, {x, y}},
          {{x + 1, y}, {x + 1, y}},
          {{x, y + 1}, {x + 1, y + 1}},
          {{x - 1, y}, {x, y + 1}},
      };
      for (std::uint8_t dir = 0; dir < 4; ++dir) {
        const Side& s = sides[dir];
        if (is_inside(s.neighbour[0], s.neighbour[1])) continue;
        const auto index = static_cast<std::uint32_t>(out.edges.size());
        out.edges.push_back({s.start, dir, -1});
        auto [slot, fresh] = corners.try_emplace(s.start);
        // A new entry starts out as zeros, and zero is a valid edge index, so it must be
        // overwritten with -1.
        if (fresh) slot->second.fill(-1);
        slot->second[dir] = static_cast<std::int32_t>(index);
        out.by_texel[{x, y}].push_back(index);
        // Recording the edge under the outer texel too lets a lookup succeed from either side.
        // That key may lie outside the image, such as x = -1.
        out.by_texel[s.neighbour].push_back(index);
      }
    }

  // A negative length marks an edge not yet walked. Each one still found here begins another
  // outline at 0; a lone texel's sides get 0, 1, 2 and 3.
  for (std::size_t i = 0; i < out.edges.size(); ++i) {
    if (out.edges[i].along >= 0) continue;
    std::size_t cur = i;
    float d = 0;
    for (;;) {
      Edge& e = out.edges[cur];
      e.along = d;
      const Corner end{e.start[0] + steps[e.dir][0], e.start[1] + steps[e.dir][1]};
      auto found = corners.find(end);
      if (found == corners.end()) break;
      // Turning right first keeps two outlines that touch at a corner apart.
      std::int32_t next = -1;
      // Added to the direction, 1 turns right, 0 goes straight on, 3 turns left and 2 goes back.
      for (std::uint8_t turn : {1, 0, 3, 2}) {
        next = found->second[(e.dir + turn) % 4];
        if (next >= 0) break;
      }
      if (next < 0) break;
      cur = static_cast<std::size_t>(next);
      d += 1;
      // The walk has come round to a numbered edge, whose length must stay as it is; the jump from
      // the last length back to 0 remains at that point.
      if (out.edges[cur].along >= 0) break;
    }
  }
  return out;
}

// The offset moves only the lookup, towards the outline; the distance is measured from the centre
// of the texel at x, y. If the moved position has no edges, the texel's own are tried before
// giving up.
std::optional<float> Contour::arclength(std::uint32_t x, std::uint32_t y, cpu::Vec2 offset) const {
  if (by_texel.empty()) return std::nullopt;
  const auto xi = static_cast<std::int32_t>(x);
  const auto yi = static_cast<std::int32_t>(y);
  // Offsets far beyond any texel (a field's "none found") fall back to the texel itself.
  const auto shift = [](float v) {
    const float r = std::round(v);
    // The limit also keeps the value within what a 32-bit integer can hold, and NaN or infinity
    // gives 0.
    return std::isfinite(r) && std::abs(r) < 1e9F ? static_cast<std::int32_t>(r) : 0;
  };
  auto found = by_texel.find({xi + shift(offset[0]), yi + shift(offset[1])});
  if (found == by_texel.end()) found = by_texel.find({xi, yi});
  if (found == by_texel.end()) return std::nullopt;
  const float px = static_cast<float>(x) + 0.5F;
  const float py = static_cast<float>(y) + 0.5F;
  float best = std::numeric_limits<float>::infinity();
  float result = 0;
  for (std::uint32_t index : found->second) {
    const Edge& e = edges[index];
    const auto dx = static_cast<float>(steps[e.dir][0]);
    const auto dy = static_cast<float>(steps[e.dir][1]);
    const float vx = px - static_cast<float>(e.start[0]);
    const float vy = py - static_cast<float>(e.start[1]);
    // A step has length 1, so this product is the distance along the edge, and the clamp keeps the
    // nearest point between its two corners.
    const float t = std::clamp(vx * dx + vy * dy, 0.0F, 1.0F);
    const float ex = vx - t * dx;
    const float ey = vy - t * dy;
    const float d2 = ex * ex + ey * ey;
    // On a tie the edge recorded first wins. For a lone texel the four sides are equally near its
    // centre, so the top one gives 0.5.
    if (d2 < best) {
      best = d2;
      result = e.along + t;
    }
  }
  return result;
}

}  // namespace deck_effects::fx::contour
