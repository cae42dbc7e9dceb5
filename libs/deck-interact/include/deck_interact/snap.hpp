// Snapping of a dragged point or a moved box to guide lines (the edges and
// centres of other things) and to the grid. A guide line attracts within the
// threshold and wins over the grid; on equal distances the earlier line in
// the candidate list wins.
#pragma once

#include <string_view>
#include <variant>
#include <vector>

namespace deck_interact::snap {

// A guide line that took part in a snap.
struct Guide {
  struct Vertical {
    float x = 0.0F;
    friend bool operator==(const Vertical&, const Vertical&) = default;
  };
  struct Horizontal {
    float y = 0.0F;
    friend bool operator==(const Horizontal&, const Horizontal&) = default;
  };
  std::variant<Vertical, Horizontal> value;

  static Guide vertical(float x) { return {Vertical{x}}; }
  static Guide horizontal(float y) { return {Horizontal{y}}; }
  friend bool operator==(const Guide&, const Guide&) = default;
};

// The candidate positions to snap to.
struct SnapLines {
  std::vector<float> xs;
  std::vector<float> ys;
};

struct SnapSettings {
  bool grid = false;  // the grid is on
  float grid_size = 0.0F;
  float threshold = 0.0F;  // the greatest distance at which a guide line attracts
  bool guides = false;     // guide lines are on
};

struct SnapResult {
  float x = 0.0F, y = 0.0F;   // the snapped position, or offset for a move
  std::vector<Guide> guides;  // at most one per axis, the vertical one first
  friend bool operator==(const SnapResult&, const SnapResult&) = default;
};

// A point dragged to (x, y).
SnapResult snap_point(const SnapSettings& settings, const SnapLines& lines, float x, float y);
// A box with those edges before the move, moved by (dx, dy): its left edge,
// centre or right edge (top, middle or bottom) snaps to a line; on the grid
// its left (top) edge does.
SnapResult snap_move(const SnapSettings& settings, const SnapLines& lines, float dx, float dy,
                     float left, float top, float right, float bottom);

}  // namespace deck_interact::snap
