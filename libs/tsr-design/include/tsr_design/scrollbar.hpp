// Overlay scrollbars: the geometry and interaction state of a bar drawn
// over the right edge of a scrolled view (thumb size and place, hit zone,
// dragging, fading out), and the scroll helpers that bring a span into view.
#pragma once

#include <optional>

#include "tsr_design/tokens.hpp"
#include "ui/math.hpp"
#include "ui/node.hpp"

namespace tsr_design::scrollbar {

// One scrolled view in window coordinates.
struct ScrollGeometry {
  float left = 0, top = 0, right = 0, bottom = 0;
  float content = 0;  // total content height
  float offset = 0;   // current scroll offset
  float view() const;    // max(bottom - top, 0)
  float range() const;   // max(content - view, 0)
  // 6 wide, 3 in from the right edge, at least min(view, 24) long.
  ui::Rect thumb() const;
  // The 12-wide strip along the right edge, edges included.
  bool in_hot_zone(ui::Vec2 p) const;
};

struct OverlayScrollbar {
  bool dragging_ = false;
  float grab = 0;             // thumb top to pointer when the drag began
  float visible_until = 1.0;  // frame-clock seconds
  float last_offset = 0;

  bool held(const ScrollGeometry& g, std::optional<ui::Vec2> pointer) const;
  // Starts a drag from the hot zone; false (and nothing changes) outside
  // it or without overflow.
  bool press(const ScrollGeometry& g, ui::Vec2 pointer);
  // The new scroll offset for a drag to `pointer_y`; none unless dragging.
  std::optional<float> drag_to(const ScrollGeometry& g, float pointer_y) const;
  bool release();
  bool dragging() const { return dragging_; }
  // Shown until 0.8 s after the last scroll, drag or hover of the hot zone.
  bool visible(const ScrollGeometry& g, float now, std::optional<ui::Vec2> pointer);
  // Token 16 while dragging, else 59.
  ui::Color color(const tokens::Theme& theme) const;
};

}  // namespace tsr_design::scrollbar

namespace tsr_design::scroll {

// A node's rectangle in window coordinates (physical px, as laid out).
ui::Rect bounds(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform);
// The change of scroll offset that brings [top, bottom] into [view_top, view_bottom].
float reveal_offset(float top, float bottom, float view_top, float view_bottom);

}  // namespace tsr_design::scroll
