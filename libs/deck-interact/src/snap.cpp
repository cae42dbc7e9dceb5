/*
 * Works out the snapped position one axis at a time, x and y independently of each other. Guide
 * lines are searched first, and the grid is tried only on an axis where no line was taken. A point
 * compares its own coordinate with the lines, while a box compares its two edges and its centre as
 * they stand after the move. No state is kept between calls.
 */
#include "deck_interact/snap.hpp"

#include <array>
#include <cmath>
#include <optional>

namespace deck_interact::snap {

namespace {

// A zero, negative or NaN size counts as no grid, so grid_snapped never divides by zero.
bool grid_active(const SnapSettings& s) { return s.grid && s.grid_size > 0.0F; }

// std::round takes halves away from zero.
float grid_snapped(const SnapSettings& s, float value) {
  return s.grid_size * std::round(value / s.grid_size);
}

// The nearest candidate within the threshold; the earlier one on ties.
std::optional<float> nearest_line(const std::vector<float>& candidates, float value,
                                  float threshold) {
  std::optional<float> best;
  float best_distance = 0.0F;
  for (const float c : candidates) {
    const float d = std::abs(c - value);
    // best_distance means nothing until best is set, hence the !best test. A NaN distance fails
    // the first comparison and is never picked.
    if (d <= threshold && (!best || d < best_distance)) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

struct EdgeSnap {
  float candidate;
  float edge;
};

// The candidate and box edge (low, centre, high) nearest each other within
// the threshold: candidates in order, each against the edges in order, the
// first found on ties.
std::optional<EdgeSnap> nearest_edge(const std::vector<float>& candidates,
                                     const std::array<float, 3>& edges, float threshold) {
  std::optional<EdgeSnap> best;
  float best_distance = 0.0F;
  for (const float c : candidates) {
    for (const float e : edges) {
      const float d = std::abs(c - e);
      if (d <= threshold && (!best || d < best_distance)) {
        best = EdgeSnap{c, e};
        best_distance = d;
      }
    }
  }
  return best;
}

float snap_axis_move(const SnapSettings& s, const std::vector<float>& candidates, float d,
                     float low, float high, std::optional<float>& guide) {
  if (s.guides) {
    // The order low, centre, high decides which edge wins a tie.
    const std::array<float, 3> edges = {low + d, (low + high) / 2.0F + d, high + d};
    if (const auto hit = nearest_edge(candidates, edges, s.threshold)) {
      guide = hit->candidate;
      // The remaining gap is added to the offset: a centre at 50 moved by 150 stands at 200, so a
      // line at 205 gives 155.
      return d + (hit->candidate - hit->edge);
    }
  }
  // Subtracting low turns the snapped edge back into an offset: low 3 and d 14 give 20 - 3 = 17.
  if (grid_active(s)) return grid_snapped(s, low + d) - low;
  return d;
}

}  // namespace

SnapResult snap_point(const SnapSettings& settings, const SnapLines& lines, float x, float y) {
  // Starting from the input leaves an axis unchanged when neither a line nor the grid takes it.
  SnapResult out{x, y, {}};
  std::optional<float> vertical, horizontal;
  if (settings.guides) {
    vertical = nearest_line(lines.xs, x, settings.threshold);
    horizontal = nearest_line(lines.ys, y, settings.threshold);
  }
  if (vertical) {
    out.x = *vertical;
    out.guides.push_back(Guide::vertical(*vertical));
  } else if (grid_active(settings)) {
    out.x = grid_snapped(settings, x);
  }
  if (horizontal) {
    out.y = *horizontal;
    out.guides.push_back(Guide::horizontal(*horizontal));
  } else if (grid_active(settings)) {
    out.y = grid_snapped(settings, y);
  }
  return out;
}

SnapResult snap_move(const SnapSettings& settings, const SnapLines& lines, float dx, float dy,
                     float left, float top, float right, float bottom) {
  std::optional<float> vertical, horizontal;
  SnapResult out;
  out.x = snap_axis_move(settings, lines.xs, dx, left, right, vertical);
  out.y = snap_axis_move(settings, lines.ys, dy, top, bottom, horizontal);
  if (vertical) out.guides.push_back(Guide::vertical(*vertical));
  if (horizontal) out.guides.push_back(Guide::horizontal(*horizontal));
  return out;
}

}  // namespace deck_interact::snap
