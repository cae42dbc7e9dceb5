// What a press on the stage grabs and selects: the selection frame's
// handles, the marquee's catch and the double-click rule. Points are in
// slide units; "scale" is logical pixels per slide unit, so tolerances stay
// the same on screen at any zoom.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/transform.hpp"
#include "ui/math.hpp"

namespace tsr_deck {
struct ElementMap;
}

namespace tessarine::stage {

// What a press grabs: the whole selection, one of the eight resize handles
// (signs -1 left or top, +1 right or bottom, 0 the middle) or the rotation
// handle.
struct Grab {
  enum class Kind : std::uint8_t { Move, Resize, Rotate };
  Kind kind = Kind::Move;
  std::int8_t hx = 0;
  std::int8_t hy = 0;

  static Grab move() { return {}; }
  static Grab resize(std::int8_t x, std::int8_t y) { return {Kind::Resize, x, y}; }
  static Grab rotate() { return {Kind::Rotate, 0, 0}; }
  // "Move", "Rotate" or "Resize(hx, hy)".
  std::string debug() const;
  // The CSS cursor name that shows this grab, hovering or dragging.
  std::string_view cursor(bool dragging) const;
  friend bool operator==(const Grab&, const Grab&) = default;
};

// Where handles sit from a pointer's distance to the selection frame.
inline constexpr float kHandleMargin = 3.5f;   // handles sit this far outside the frame
inline constexpr float kRotateReach = 25.5f;   // the rotation handle above the top edge
inline constexpr float kGrabRadius = 7.0f;     // a press this close grabs a handle

// The resize handle with signs (hx, hy), kHandleMargin logical pixels
// outside the frame, turned with it.
deck_model::Vec2 handle_point(const deck_model::Transform2d& frame, std::int8_t hx,
                              std::int8_t hy, float scale);
// The rotation handle, kRotateReach logical pixels beyond the top edge's
// midpoint, turned with the frame.
deck_model::Vec2 rotate_point(const deck_model::Transform2d& frame, float scale);
// The rotation handle first, then the corners, then the edges; being inside
// the frame is no grab (moving comes from the hit test).
std::optional<Grab> grab_at(const deck_model::Transform2d& frame, deck_model::Vec2 point,
                            float scale);

// The axis-aligned box around the frame's four corners: minimum, maximum.
std::pair<deck_model::Vec2, deck_model::Vec2> bounds(const deck_model::Transform2d& frame);

// The ids of the entries whose bounds touch or overlap the rectangle the
// two corners span, in map order.
std::vector<std::uint64_t> in_marquee(std::span<const tsr_deck::ElementMap> entries,
                                      deck_model::Vec2 a, deck_model::Vec2 b);

// The first click of a possible double click.
struct Click {
  std::uint64_t element = 0;
  double time = 0;  // seconds of the real-time clock
  ui::Vec2 cursor{};  // logical pixels
  friend bool operator==(const Click&, const Click&) = default;
};
inline constexpr double kDoubleClickSeconds = 0.4;
inline constexpr float kDoubleClickPixels = 4.0f;
// A press on the same element within 0.4 s and 4 logical pixels (both
// strictly) of the first click.
bool is_double_click(const std::optional<Click>& last, std::uint64_t element, double now,
                     ui::Vec2 cursor);

// A press travels this many logical pixels (strictly more) before it drags.
inline constexpr float kDragThreshold = 3.0f;
bool travelled(deck_model::Vec2 start, deck_model::Vec2 point, float scale);

}  // namespace tessarine::stage
