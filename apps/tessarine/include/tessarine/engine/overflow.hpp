// What the stage shows beyond the slide's edges while zoomed out: how far
// the content reaches, and the overflow surface, a slide as large as the
// visible stage area carrying the parts of layers that stick out, with the
// slide's own area cut out.
#pragma once

#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"

namespace tsr_deck {
struct ElementMap;
struct SlideMap;
}  // namespace tsr_deck

namespace tessarine::engine::stage_overflow {

// An axis-aligned rectangle in slide units.
struct Rect {
  deck_model::Vec2 min, max;
  // Nothing inside: the minimum is not below the maximum on an axis.
  bool empty() const { return !(min.x < max.x) || !(min.y < max.y); }
  bool finite() const;
  bool inside(const Rect& outer) const;
  Rect intersect(const Rect& other) const;
  Rect unite(const Rect& other) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The cut-out layer's id: the bytes of "tsr-slide-cutout".
deck_model::LayerId cutout_layer_id();

// The axis-aligned bounds of a placed frame.
Rect frame_bounds(const deck_model::Transform2d& frame);
Rect frame_bounds(const tsr_deck::ElementMap& entry);
// The slide's rectangle and every element's and group's finite frame
// bounds, united: how far the pan may reach while overflow shows.
Rect content_bounds(const tsr_deck::SlideMap& map, deck_model::Vec2 slide_size);
// The layer, or a descendant, has one of the ids.
bool includes_authored_layer(const deck_model::Layer& layer,
                             const std::unordered_set<deck_model::LayerId>& ids);
// Widens masked groups to the rectangle (in the layer's parent space) so
// their mattes do not clip what sticks out of the slide; true when a group
// in the layer was masked.
bool extend_masks(deck_model::Layer& layer, const Rect& rect,
                  const std::unordered_set<deck_model::LayerId>& matte_ids);
// The overflow surface for the visible rectangle (slide units) at that
// stage scale; none when the visible area lies within the slide or nothing
// authored reaches beyond it.
std::optional<deck_model::Slide> surface(const deck_model::Slide& current,
                                         const tsr_deck::SlideMap& map, const Rect& visible,
                                         float scale);

}  // namespace tessarine::engine::stage_overflow
