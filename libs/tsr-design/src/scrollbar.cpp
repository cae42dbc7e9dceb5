/*
 * Computes the geometry of a vertical overlay scrollbar, tracks its dragging and visibility, and
 * gives the offset change that brings a box into view. A press records where the thumb was
 * grabbed, drag_to turns later pointer positions into content offsets, and release ends the drag.
 * The drag state also keeps the bar visible and changes its colour.
 */
#include "tsr_design/scrollbar.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tsr_design::scrollbar {

float ScrollGeometry::view() const { return std::max(bottom - top, 0.0f); }
float ScrollGeometry::range() const { return std::max(content - view(), 0.0f); }

ui::Rect ScrollGeometry::thumb() const {
  const float v = view(), s = range();
  const float m = std::min(v, 24.0f);
  // The thumb takes the same share of the track as the view does of the content: view 200 and
  // content 800 give 200 * 200 / 800 = 50. Content 8000 would give 5, so the minimum of 24
  // applies.
  const float len = std::clamp(v * v / std::max({content, v, 1.0f}), m, v);
  const float p = s <= 0 ? 0 : (v - len) * std::clamp(offset / s, 0.0f, 1.0f);
  return {{right - 9, top + p}, {right - 3, top + p + len}};
}

bool ScrollGeometry::in_hot_zone(ui::Vec2 p) const {
  return p.x >= right - 12 && p.x <= right && p.y >= top && p.y <= bottom;
}

bool OverlayScrollbar::held(const ScrollGeometry& g, std::optional<ui::Vec2> pointer) const {
  return dragging_ || (pointer && g.in_hot_zone(*pointer));
}

bool OverlayScrollbar::press(const ScrollGeometry& g, ui::Vec2 pointer) {
  if (g.range() <= 0 || !g.in_hot_zone(pointer)) return false;
  const ui::Rect t = g.thumb();
  // Off the thumb, the thumb centres under the pointer at the next drag.
  grab = (pointer.y >= t.min.y && pointer.y <= t.max.y) ? pointer.y - t.min.y : t.height() / 2;
  dragging_ = true;
  return true;
}

std::optional<float> OverlayScrollbar::drag_to(const ScrollGeometry& g, float pointer_y) const {
  if (!dragging_) return std::nullopt;
  const float travel = std::max(g.view() - g.thumb().height(), 1.0f);
  const float fraction = std::clamp((pointer_y - g.top - grab) / travel, 0.0f, 1.0f);
  return g.range() * fraction;
}

bool OverlayScrollbar::release() { return std::exchange(dragging_, false); }

bool OverlayScrollbar::visible(const ScrollGeometry& g, float now, std::optional<ui::Vec2> pointer) {
  if (g.range() <= 0) {
    dragging_ = false;
    return false;
  }
  // Scrolling, dragging or hovering moves the deadline to 0.8 past `now`; without them the bar
  // goes once `now` reaches it.
  if (std::abs(g.offset - last_offset) > 0.1f || dragging_ || (pointer && g.in_hot_zone(*pointer))) {
    visible_until = now + 0.8f;
    last_offset = g.offset;
  }
  return now < visible_until;
}

ui::Color OverlayScrollbar::color(const tokens::Theme& theme) const { return theme.color(dragging_ ? 16 : 59); }

}  // namespace tsr_design::scrollbar

namespace tsr_design::scroll {

ui::Rect bounds(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform) {
  return ui::Rect::from_center_size(transform.translation(), node.size);
}

float reveal_offset(float top, float bottom, float view_top, float view_bottom) {
  // A box that starts above the view or is taller than it is aligned by its top, others by their
  // bottom: a box from 90 to 130 in a view from 0 to 100 gives 30.
  if (top < view_top || bottom - top > view_bottom - view_top) return top - view_top;
  return std::max(bottom - view_bottom, 0.0f);
}

}  // namespace tsr_design::scroll
