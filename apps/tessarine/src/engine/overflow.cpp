// The stage's overflow view and how far the content reaches, and the flat
// backdrops behind the window's slide surfaces.
#include "tessarine/engine/overflow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_runtime/slides.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace tessarine::engine::stage_overflow {

using engine::overflow_slide_id;

namespace {

using deck_model::Vec2;

// Takes any two opposite corners, so a negative size still gives a proper rectangle: (10, 0) and
// (0, 5) become (0, 0) to (10, 5).
Rect ordered(Vec2 a, Vec2 b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Starting from infinities lets the first point set both corners. With no points the rectangle
// stays infinite and inverted, which `finite` reports.
Rect bounds_of(std::span<const Vec2> points) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Rect r{{inf, inf}, {-inf, -inf}};
  for (const auto p : points) {
    r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
    r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
  }
  return r;
}

// A zero or non-finite determinant has no usable inverse and gives an empty result. For a scale of
// 2 moved by (10, 0), the determinant is 4, the axes become 0.5 and the translation (-5, 0), so x
// = 10 maps back to 0.
std::optional<deck_model::Affine2> inverse(const deck_model::Affine2& m) {
  const float det = m.x_axis.x * m.y_axis.y - m.y_axis.x * m.x_axis.y;
  if (!std::isfinite(det) || det == 0.0F) return std::nullopt;
  deck_model::Affine2 inv;
  inv.x_axis = {m.y_axis.y / det, -m.x_axis.y / det};
  inv.y_axis = {-m.y_axis.x / det, m.x_axis.x / det};
  const Vec2 t = m.translation;
  inv.translation = {-(inv.x_axis.x * t.x + inv.y_axis.x * t.y),
                     -(inv.x_axis.y * t.x + inv.y_axis.y * t.y)};
  return inv;
}

// Packs 16 bytes into the id, first byte highest: `zeros` zero bytes, then the text, then zeros as
// padding. With 2 zeros and "ab" the bytes are 0, 0, 'a', 'b' and twelve more zeros. Text past the
// sixteenth byte is cut off, so ids differing only there would collide.
deck_model::LayerId id_of(std::size_t zeros, std::string_view text) {
  deck_model::u128 n = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t at = i - std::min(i, zeros);
    const auto byte = i < zeros || at >= text.size() ? 0U : static_cast<unsigned char>(text[at]);
    n = (n << 8) | byte;
  }
  return deck_model::LayerId::from_u128(n);
}

}  // namespace

bool Rect::finite() const {
  return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) &&
         std::isfinite(max.y);
}

bool Rect::inside(const Rect& outer) const {
  return min.x >= outer.min.x && min.y >= outer.min.y && max.x <= outer.max.x &&
         max.y <= outer.max.y;
}

// Rectangles that do not meet give a minimum beyond the maximum: 0 to 10 and 20 to 30 yield 20 to
// 10. Callers therefore test `empty` before using the result.
Rect Rect::intersect(const Rect& other) const {
  return {{std::max(min.x, other.min.x), std::max(min.y, other.min.y)},
          {std::min(max.x, other.max.x), std::min(max.y, other.max.y)}};
}

Rect Rect::unite(const Rect& other) const {
  return {{std::min(min.x, other.min.x), std::min(min.y, other.min.y)},
          {std::max(max.x, other.max.x), std::max(max.y, other.max.y)}};
}

deck_model::LayerId cutout_layer_id() { return id_of(0, "tsr-slide-cutout"); }

Rect frame_bounds(const deck_model::Transform2d& frame) {
  const auto corners = frame.corners();
  return bounds_of(corners);
}

Rect frame_bounds(const tsr_deck::ElementMap& entry) { return frame_bounds(entry.frame); }

// The result starts as the slide itself, so it never gets smaller than that. Frames with a
// non-finite corner are skipped, since one of them would spoil the whole union.
Rect content_bounds(const tsr_deck::SlideMap& map, Vec2 slide_size) {
  Rect out = ordered({0.0F, 0.0F}, slide_size);
  for (const auto* list : {&map.elements, &map.groups})
    for (const auto& entry : *list) {
      const Rect b = frame_bounds(entry);
      if (b.finite()) out = out.unite(b);
    }
  return out;
}

// A group matches if anything nested in it does, and is then kept whole, so its other children
// come along with the wanted one.
bool includes_authored_layer(const deck_model::Layer& layer,
                             const std::unordered_set<deck_model::LayerId>& ids) {
  if (ids.contains(layer.id)) return true;
  const auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value);
  return group != nullptr && std::ranges::any_of(group->layers, [&](const auto& c) {
           return includes_authored_layer(c, ids);
         });
}

// Grows masking groups until they cover `rect`, which is given in the coordinates of the layer's
// parent. It returns true only if this layer itself was resized. Plain layers, transforms without
// an inverse and unusable bounds are left alone.
bool extend_masks(deck_model::Layer& layer, const Rect& rect,
                  const std::unordered_set<deck_model::LayerId>& matte_ids) {
  auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value);
  if (group == nullptr) return false;
  const auto affine = layer.transform.affine();
  const auto inv = inverse(affine);
  if (!inv) return false;
  // All four corners are mapped, because under rotation two opposite corners would not give the
  // full extent in the group's own coordinates.
  const std::array<Vec2, 4> corners{
      inv->transform_point(rect.min), inv->transform_point({rect.max.x, rect.min.y}),
      inv->transform_point(rect.max), inv->transform_point({rect.min.x, rect.max.y})};
  const Rect local = bounds_of(corners);
  if (local.empty() || !local.finite()) return false;

  // A group counts as masked through its own matte or that of its last child, provided the id is
  // among `matte_ids`. The loop below adds a third reason: a child that was grown makes its parent
  // a candidate too.
  bool masked = (matte_ids.contains(layer.id) && layer.matte.has_value()) ||
                (!group->layers.empty() && group->layers.back().matte.has_value() &&
                 matte_ids.contains(group->layers.back().id));
  for (auto& child : group->layers)
    if (extend_masks(child, local, matte_ids)) masked = true;
  if (!masked || layer.scene_3d || layer.extrusion) return false;
  if (local.inside(ordered({0.0F, 0.0F}, layer.transform.size))) return false;

  const Vec2 size = local.max - local.min;
  const Vec2 anchor = layer.transform.anchor;
  // `affine` still describes the old box, so mapping the new box's anchor through it keeps the
  // content where it was. For an unrotated, unscaled group at the origin with anchor 0 and size
  // 100 by 100, a local area from (-50, 0) to (150, 100) gives position (-50, 0) and size 200 by
  // 100.
  layer.transform.position =
      affine.transform_point({local.min.x + size.x * anchor.x, local.min.y + size.y * anchor.y});
  layer.transform.size = size;
  // The group's origin moved to `local.min`, so children shift the opposite way to stay in place:
  // with a minimum of (-50, 0), a child at (10, 10) goes to (60, 10).
  for (auto& child : group->layers) child.transform.position = child.transform.position - local.min;
  return true;
}

// Builds a separate slide holding the content that reaches past the slide's edge, sized to the
// visible area. It is empty when the scale is not positive (NaN included), when the view shows
// nothing outside the slide, or when no layer reaches out there.
std::optional<deck_model::Slide> surface(const deck_model::Slide& current,
                                         const tsr_deck::SlideMap& map, const Rect& visible,
                                         float scale) {
  if (!(scale > 0.0F)) return std::nullopt;
  const Rect slide_rect = ordered({0.0F, 0.0F}, current.size);
  if (visible.empty() || visible.inside(slide_rect)) return std::nullopt;

  std::unordered_set<deck_model::LayerId> authored;
  for (const auto* list : {&map.elements, &map.groups})
    for (const auto& entry : *list) {
      // The frame is cut to the view first, so an element that overhangs the slide only beyond the
      // visible area is not included.
      const Rect seen = frame_bounds(entry).intersect(visible);
      if (seen.empty() || seen.inside(slide_rect)) continue;
      for (const auto& id : entry.layers()) authored.insert(id);
    }

  std::vector<deck_model::Layer> layers;
  // Layers are copied in the slide's own order, which keeps their stacking; the edits below do not
  // touch `current`.
  for (const auto& layer : current.layers)
    if (includes_authored_layer(layer, authored)) layers.push_back(layer);
  if (layers.empty()) return std::nullopt;

  std::unordered_set<deck_model::LayerId> mattes;
  for (const auto* list : {&map.elements, &map.groups})
    for (const auto& entry : *list) mattes.insert(tsr_deck::mask::matte_id(entry.id));
  for (auto& layer : layers) {
    // Masks are extended before the layer is moved, because `visible` is in slide coordinates and
    // the move shifts the origin to the view's corner.
    extend_masks(layer, visible, mattes);
    layer.transform.position = layer.transform.position - visible.min;
  }

  // The cutout covers the slide's own area and goes in after all copied layers. With a view
  // starting at (-100, -50) it is placed at (100, 50). A view that misses the slide needs none.
  if (!slide_rect.intersect(visible).empty()) {
    auto cutout = deck_model::Layer::new_(
        "Slide cutout", deck_model::LayerKind::solid(deck_model::Color::rgba(1, 1, 1, 1)),
        deck_model::Transform2d::rect(-visible.min.x, -visible.min.y, current.size.x,
                                      current.size.y));
    cutout.id = cutout_layer_id();
    cutout.matte = deck_model::Matte{deck_model::MatteSource::Alpha, true};
    layers.push_back(std::move(cutout));
  }

  auto out = deck_model::Slide::new_(current.name);
  out.id = overflow_slide_id();
  out.background = deck_model::Color::rgba(0, 0, 0, 0);
  out.size = visible.max - visible.min;
  out.surface_studio = current.surface_studio;
  out.layers = std::move(layers);
  return out;
}

}  // namespace tessarine::engine::stage_overflow

namespace tessarine::engine {

ui::Color flat_backdrop_colour(const tsr_model::props::Props& props, const deck_model::Slide& slide) {
  const auto backdrop = tsr_deck::spatial::flat_backdrop(props, slide);
  // Deck colours are sRGB components already.
  return backdrop ? ui::Color::srgba(backdrop->r, backdrop->g, backdrop->b, backdrop->a) : ui::Color::none();
}

void flat_backdrops(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  const auto* studio = world.get<state::Studio>(*entity);
  if (studio == nullptr) return;
  const auto& props = (*studio)->props;
  // Colours are gathered first and written afterwards, so no component is inserted while the query
  // is still being walked.
  std::vector<std::pair<ecs::Entity, ui::Color>> wanted;
  for (auto [e, surface] : world.query<ecs::Entity, const deck_runtime::slides::SlideSurface,
                                       ecs::With<ui::Node>, ecs::With<PreviewSlide>>()) {
    wanted.emplace_back(e, flat_backdrop_colour(props, surface.slide));
  }
  for (const auto& [e, colour] : wanted) {
    if (auto now = world.get_mut<ui::BackgroundColor>(e)) {
      // Unchanged nodes are not marked changed.
      if (!(now->read().color == colour)) now->get().color = colour;
    } else if (colour.a > 0) {
      // A node without a background gets one only for a colour that can be seen. One that already
      // has a background is still set to transparent above, which clears an old backdrop.
      world.insert(e, ui::BackgroundColor{colour});
    }
  }
}

}  // namespace tessarine::engine
