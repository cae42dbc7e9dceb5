/*
 * Answers the geometric questions behind pointing at the stage: which handle a point grabs, which
 * elements a rectangle touches, and whether presses or movement amount to a double click or a
 * drag. The functions keep no state and work from their arguments. Frames and points are in slide
 * units while the grab and drag distances are set in screen pixels, so scale, the pixels per slide
 * unit, converts between them.
 */
#include "tessarine/stage/pointer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tessarine/stage/preview3d.hpp"
#include "tsr_deck/maps.hpp"

namespace tessarine::stage {

namespace {

using deck_model::Vec2;

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

std::string Grab::debug() const {
  switch (kind) {
    case Kind::Move:
      return "Move";
    case Kind::Rotate:
      return "Rotate";
    case Kind::Resize:
      break;
  }
  return "Resize(" + std::to_string(hx) + ", " + std::to_string(hy) + ")";
}

std::string_view Grab::cursor(bool dragging) const {
  switch (kind) {
    case Kind::Move:
      return "move";
    case Kind::Rotate:
      return dragging ? "grabbing" : "grab";
    case Kind::Resize:
      break;
  }
  // Handles with equal signs, top left and bottom right, lie on one diagonal and share a cursor.
  if (hx == 0) return "ns-resize";
  if (hy == 0) return "ew-resize";
  return hx == hy ? "nwse-resize" : "nesw-resize";
}

std::optional<Grab> grab_at(const deck_model::Transform2d& frame, Vec2 point, float scale) {
  const float reach = kGrabRadius / scale;
  if (distance(point, rotate_point(frame, scale)) <= reach) return Grab::rotate();
  static constexpr std::int8_t kOrder[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                               {0, -1},  {-1, 0}, {1, 0},  {0, 1}};
  for (const auto& [hx, hy] : kOrder) {
    const Vec2 signs{static_cast<float>(hx), static_cast<float>(hy)};
    if (distance(point, handle_point(frame, signs, scale)) <= reach) return Grab::resize(hx, hy);
  }
  return std::nullopt;
}

std::pair<Vec2, Vec2> bounds(const deck_model::Transform2d& frame) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Vec2 low{inf, inf}, high{-inf, -inf};
  for (const Vec2 c : frame.corners()) {
    low = {std::min(low.x, c.x), std::min(low.y, c.y)};
    high = {std::max(high.x, c.x), std::max(high.y, c.y)};
  }
  return {low, high};
}

std::vector<std::uint64_t> in_marquee(std::span<const tsr_deck::ElementMap> entries, Vec2 a,
                                      Vec2 b) {
  const Vec2 low{std::min(a.x, b.x), std::min(a.y, b.y)};
  const Vec2 high{std::max(a.x, b.x), std::max(a.y, b.y)};
  std::vector<std::uint64_t> ids;
  for (const auto& entry : entries) {
    const auto [min, max] = bounds(entry.frame);
    // Touching is enough, edges included. A turned element is tested by its upright bounds, not
    // its outline.
    if (max.x >= low.x && min.x <= high.x && max.y >= low.y && min.y <= high.y)
      ids.push_back(entry.id);
  }
  return ids;
}

bool is_double_click(const std::optional<Click>& last, std::uint64_t element, double now,
                     ui::Vec2 cursor) {
  if (!last || last->element != element) return false;
  const ui::Vec2 d = cursor - last->cursor;
  return now - last->time < kDoubleClickSeconds &&
         std::hypot(d.x, d.y) < kDoubleClickPixels;
}

bool travelled(Vec2 start, Vec2 point, float scale) {
  return scale * distance(start, point) > kDragThreshold;
}

}  // namespace tessarine::stage
