/*
 * Turns pointer travel on the stage into geometry: a snapped move, a stretch about an anchor, or a
 * turn. The functions keep no state and return their result instead of changing an element. For a
 * move, the lines gathered by snap_lines are what move_travel snaps to.
 */
#include "tessarine/stage/drag.hpp"

#include <algorithm>
#include <cmath>

#include "tessarine/stage/pointer.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/groups.hpp"
#include "turned.hpp"

namespace tessarine::stage {

namespace {

using deck_interact::snap::Guide;
using deck_model::Vec2;

using detail::turned;

float ratio(float num, float den) { return den == 0 ? 1.0f : std::max(num / den, 0.01f); }

}  // namespace

deck_interact::snap::SnapLines snap_lines(const tsr_model::props::Props& store,
                                          std::span<const tsr_deck::ElementMap> entries,
                                          std::span<const std::uint64_t> moving,
                                          std::span<const float> vertical_guides,
                                          std::span<const float> horizontal_guides) {
  deck_interact::snap::SnapLines lines{{0, 960, 1920}, {0, 540, 1080}};
  lines.xs.insert(lines.xs.end(), vertical_guides.begin(), vertical_guides.end());
  lines.ys.insert(lines.ys.end(), horizontal_guides.begin(), horizontal_guides.end());
  const auto moves = [&](std::uint64_t id) {
    return std::find(moving.begin(), moving.end(), id) != moving.end();
  };
  for (const auto& entry : entries) {
    // Moving elements, and children of moving groups, must add no lines, or the selection would
    // snap to its own starting place.
    if (moves(entry.id)) continue;
    const auto above = tsr_model::groups::ancestors(store, entry.id);
    if (std::any_of(above.begin(), above.end(), moves)) continue;
    const auto [low, high] = bounds(entry.frame);
    lines.xs.insert(lines.xs.end(), {low.x, (low.x + high.x) / 2, high.x});
    lines.ys.insert(lines.ys.end(), {low.y, (low.y + high.y) / 2, high.y});
  }
  return lines;
}

deck_interact::snap::SnapResult move_travel(const deck_interact::snap::SnapLines& lines, Vec2 low,
                                            Vec2 high, Vec2 d, bool shift, bool snapping,
                                            float scale) {
  if (shift) {
    if (std::fabs(d.x) < std::fabs(d.y)) {
      d.x = 0;
    } else {
      d.y = 0;
    }
  }
  deck_interact::snap::SnapResult result{d.x, d.y, {}};
  if (snapping) {
    // Dividing by scale keeps the pull equal on screen at any zoom: at scale 0.5 it reaches twice
    // as many slide units.
    const deck_interact::snap::SnapSettings settings{false, 0, kSnapPixels / scale, true};
    result = deck_interact::snap::snap_move(settings, lines, d.x, d.y, low.x, low.y, high.x, high.y);
  }
  // Snapping may have shifted the locked axis again, so its travel and guides are dropped here.
  if (shift) {
    const bool sideways = d.x != 0;
    std::erase_if(result.guides, [&](const Guide& g) {
      return std::holds_alternative<Guide::Vertical>(g.value) != sideways;
    });
    (sideways ? result.y : result.x) = 0;
  }
  return result;
}

Stretch stretch(const deck_model::Transform2d& frame, std::int8_t hx, std::int8_t hy,
                bool from_centre, bool shift, Vec2 handle) {
  const Vec2 half{std::max(frame.size.x * std::fabs(frame.scale.x) / 2, 0.5f),
                  std::max(frame.size.y * std::fabs(frame.scale.y) / 2, 0.5f)};
  const Vec2 local{static_cast<float>(hx) * half.x, static_cast<float>(hy) * half.y};
  Stretch out;
  Vec2 extent = local;
  out.anchor = frame.position;
  // Anchored at the opposite side, the handle's reach doubles: for width 200 the extent is 200,
  // and a pointer 300 away gives 1.5.
  if (!from_centre) {
    out.anchor = frame.position - turned(local, frame.rotation);
    extent = local * 2;
  }
  const Vec2 d = turned(handle - out.anchor, -frame.rotation);
  const bool corner = hx != 0 && hy != 0;
  // Shift swaps the behaviour: side handles become uniform, corners become free.
  if (!corner && shift) {
    const float s = hx == 0 ? ratio(d.y, extent.y) : ratio(d.x, extent.x);
    return {s, s, out.anchor, true};
  }
  if (corner && !shift) {
    // Projects the pointer onto the diagonal: extent (200, 100) with d (200, 0) gives 40000 /
    // 50000 = 0.8.
    const float ee = std::max(extent.x * extent.x + extent.y * extent.y, 1e-6f);
    const float s = std::max((extent.x * d.x + extent.y * d.y) / ee, 0.01f);
    return {s, s, out.anchor, true};
  }
  return {ratio(d.x, extent.x), ratio(d.y, extent.y), out.anchor, false};
}

float scaled_percent(float percent, float factor) {
  return std::round(std::clamp(percent * factor, 10.0f, 400.0f) * 10) / 10;
}

// Result lies in [-180, 180): 270 becomes -90, and 180 becomes -180.
float normalise_degrees(float degrees) {
  float r = std::fmod(degrees + 180, 360.0f);
  if (r < 0) r += 360;
  return r - 180;
}

// Rounds the final angle, not the turn: base 10 turned by 12 with shift lands on 15, so 5 is
// returned.
float rotation_turn(Vec2 centre, Vec2 start, Vec2 point, float base, bool shift) {
  const float a = (std::atan2(point.y - centre.y, point.x - centre.x) -
                   std::atan2(start.y - centre.y, start.x - centre.x)) *
                  57.29578f;
  const float step = shift ? 15.0f : 1.0f;
  return std::round((a + base) / step) * step - base;
}

}  // namespace tessarine::stage
