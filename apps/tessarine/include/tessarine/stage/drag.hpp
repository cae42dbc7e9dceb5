// The geometry of dragging the selection: a move's snapped travel, a
// resize's factors, a rotation's snapped angle and the lines edges snap to.
// Every result is computed from the state captured at the press, never from
// the previous frame, so a gesture can be recomputed for any pointer
// position. Points are in slide units, scales in logical pixels per unit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "deck_interact/snap.hpp"
#include "deck_model/transform.hpp"

namespace tsr_deck {
struct ElementMap;
}
namespace tsr_model::props {
class Props;
}

namespace tessarine::stage {

// Edges snap within this many logical pixels.
inline constexpr float kSnapPixels = 6.0f;

// The candidate lines: the slide's edges and centre lines, then the guides,
// then the left, centre and right (top, middle, bottom) of every entry that
// neither moves nor lies in a moving group.
deck_interact::snap::SnapLines snap_lines(const tsr_model::props::Props& store,
                                          std::span<const tsr_deck::ElementMap> entries,
                                          std::span<const std::uint64_t> moving,
                                          std::span<const float> vertical_guides,
                                          std::span<const float> horizontal_guides);

// A move by `d` of the box `low`..`high`: with Shift along the longer axis
// only; snapped to the lines when snapping is on. `x`, `y` are the travel.
deck_interact::snap::SnapResult move_travel(const deck_interact::snap::SnapLines& lines,
                                            deck_model::Vec2 low, deck_model::Vec2 high,
                                            deck_model::Vec2 d, bool shift, bool snapping,
                                            float scale);

// How a resize handle dragged to `handle` stretches the frame: factors per
// axis (never below 0.01, so a handle past its anchor does not mirror), the
// anchor that stays put and whether the stretch is uniform. Corners scale
// uniformly unless Shift; edges stretch freely unless Shift; Option grows
// about the centre.
struct Stretch {
  float sx = 1;
  float sy = 1;
  deck_model::Vec2 anchor{};
  bool uniform = false;
  friend bool operator==(const Stretch&, const Stretch&) = default;
};
Stretch stretch(const deck_model::Transform2d& frame, std::int8_t hx, std::int8_t hy,
                bool from_centre, bool shift, deck_model::Vec2 handle);

// A text scale in percent times a factor, held within 10..400 and rounded to
// one decimal.
float scaled_percent(float percent, float factor);

// Degrees normalised to [-180, 180).
float normalise_degrees(float degrees);
// The turn from `start` to `point` about `centre`, in degrees, snapped so
// that `base` plus it is whole (a multiple of 15 with Shift); pass base 0
// for several items, whose turn itself snaps.
float rotation_turn(deck_model::Vec2 centre, deck_model::Vec2 start, deck_model::Vec2 point,
                    float base, bool shift);

}  // namespace tessarine::stage
