/*
 * Gathers the slide layers of an element into one group that can be turned or moved in depth as a
 * single plane, then works out where projected layers land. elements edits the slide's layer list
 * and stores the new group's id in the element's map entry. map_frames walks the finished layer
 * tree and writes a projection, a root and a facing into the matching entries. It has to run after
 * elements to see those planes, because it returns at once when no layer carries flat settings.
 */
#include "tsr_deck/flat.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "text.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::flat {
namespace {

using deck_model::Affine2;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::flat::PlaneProjection;
using tsr_model::props::Props;
using tsr_model::props::PropValue;

Affine2 compose(const Affine2& a, const Affine2& b) {  // a after b
  Affine2 out;
  out.x_axis = {a.x_axis.x * b.x_axis.x + a.y_axis.x * b.x_axis.y, a.x_axis.y * b.x_axis.x + a.y_axis.y * b.x_axis.y};
  out.y_axis = {a.x_axis.x * b.y_axis.x + a.y_axis.x * b.y_axis.y, a.x_axis.y * b.y_axis.x + a.y_axis.y * b.y_axis.y};
  out.translation = a.transform_point(b.translation);
  return out;
}

// None when any of the six values is not finite.
std::optional<Affine2> inverse(const Affine2& m) {
  const double a = m.x_axis.x, b = m.y_axis.x, c = m.x_axis.y, d = m.y_axis.y;
  // A zero determinant turns the divisions below into infinity or NaN, which the finite check
  // reports as no inverse. With scale 2 and translation (10, 0), det is 4, the axes shrink to 0.5
  // and the translation becomes (-5, 0).
  const double det = a * d - b * c;
  Affine2 out;
  out.x_axis = {static_cast<float>(d / det), static_cast<float>(-c / det)};
  out.y_axis = {static_cast<float>(-b / det), static_cast<float>(a / det)};
  const double tx = m.translation.x, ty = m.translation.y;
  out.translation = {static_cast<float>(-(d * tx - b * ty) / det), static_cast<float>(-(-c * tx + a * ty) / det)};
  for (const float v : {out.x_axis.x, out.x_axis.y, out.y_axis.x, out.y_axis.y, out.translation.x, out.translation.y}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return out;
}

// The element's value, else the theme's for its kind.
std::optional<PropValue> element_value(const Props& props, std::string_view master,
                                       const tsr_model::deck::Element& element, std::string_view key) {
  if (auto own = layout::ev(props, element.id, key)) return own;
  return look::element_value(props, master, element.kind, key);
}

LayerId plane_id(const Props& props, std::uint64_t element) {
  std::string seed = std::to_string(element);
  if (const auto key = layout::ev(props, element, "key")) {
    const auto shown = key->display();
    // The prefix keeps a key of "12" apart from the element whose id is 12. Elements that share a
    // key also share the plane id.
    if (!shown.empty()) seed = "key:" + shown;
  }
  return LayerId::from_u128(deck_model::hash::stable_id("tsr-plane:" + seed));
}

// What a layer hands down to its children: accumulated is the plain 2D transform, frame adds the
// flat projection, and facing serves the backface test. root is the outermost layer that preserves
// 3D; projected and away, once true, stay true for the whole subtree.
struct State {
  Affine2 accumulated;
  PlaneProjection frame = PlaneProjection::affine(Affine2{});
  PlaneProjection facing = PlaneProjection::affine(Affine2{});
  std::optional<LayerId> root;
  bool projected = false;
  bool away = false;
};

void visit(const std::vector<Layer>& layers, const State& state, const std::unordered_map<LayerId, std::size_t>& index,
           const std::vector<ElementMap*>& maps) {
  for (const auto& layer : layers) {
    State next = state;
    next.frame = PlaneProjection::layer(state.frame, layer.transform, layer.flat);
    next.facing = PlaneProjection::layer(state.facing, layer.transform, layer.flat);
    next.accumulated = compose(state.accumulated, layer.transform.affine());
    next.projected = state.projected || layer.flat.has_value();
    next.away = state.away || (layer.flat && layer.flat->hide_backface && next.facing.backface());
    if (layer.preserves_flat_3d() && !state.root) next.root = layer.id;
    if (next.projected) {
      const auto found = index.find(layer.id);
      // The walk visits parents before children, so the outermost matching layer supplies the
      // frame; an entry that already has one is left alone.
      if (found != index.end() && !maps[found->second]->plane.has_frame()) {
        auto& map = *maps[found->second];
        if (const auto inv = inverse(next.accumulated)) {
          // Read from the inside out: the map frame takes local points to the slide, the inverse
          // brings them into this layer's space, and next.frame projects them.
          map.plane.projection = PlaneProjection::then_affine(next.frame, compose(*inv, map.frame.affine()));
          map.plane.root = next.root;
          map.plane.facing = next.away ? PlaneFrame::Facing::FacingAway : PlaneFrame::Facing::Facing;
        }
      }
    }
    const auto* children = layer.kind.children();
    if (children == nullptr) continue;
    const bool preserves = layer.preserves_flat_3d();
    const auto& t = layer.transform;
    // The anchor is a fraction of the size: 0.5 on both axes of a 400 by 200 layer puts the camera
    // centre at (200, 100).
    const float cx = t.anchor.x * t.size.x, cy = t.anchor.y * t.size.y;
    const auto perspective = layer.flat ? layer.flat->child_perspective : std::nullopt;
    const auto camera = [&](const PlaneProjection& p) {
      return PlaneProjection::camera(p, perspective.has_value(), cx, cy, perspective.value_or(0.0F));
    };
    State inner = next;
    // Without preserve-3D the children are drawn into their parent's plane, so depth is flattened
    // and the facing test restarts from identity. A parent already turned away still hides them
    // through away.
    inner.frame = camera(preserves ? next.frame : next.frame.flatten_depth());
    inner.facing = camera(preserves ? next.facing : PlaneProjection::affine(Affine2{}));
    visit(*children, inner, index, maps);
  }
}

}  // namespace

// A plane made for depth alone does not count here, since its flat stays unset.
bool has_projection(const Layer& layer) {
  if (layer.flat) return true;
  const auto* children = layer.kind.children();
  return children != nullptr && std::ranges::any_of(*children, has_projection);
}

void elements(deck_model::Slide& slide, std::vector<ElementMap>& maps, const tsr_model::deck::Slide& view,
              const Props& props) {
  const auto master = look::master(props, view.key);
  const bool depth_on = spatial::shows_depth(props, view.key);
  for (auto& map : maps) {
    const auto element = std::ranges::find(view.elements, map.id, &tsr_model::deck::Element::id);
    if (element == view.elements.end()) continue;
    float depth = 0.0F;
    if (depth_on) {
      const auto value = element_value(props, master, *element, "depth");
      const auto n = value ? value->as_f64() : std::nullopt;
      // Checked after narrowing, so a number too large for a float leaves the depth at zero.
      if (n && std::isfinite(static_cast<float>(*n))) depth = static_cast<float>(*n);
    }
    const auto settings = resolve([&](std::string_view key) { return element_value(props, master, *element, key); });
    if (!settings && depth == 0.0F) continue;
    const auto box = map.frame.affine();
    const auto inv = inverse(box);
    // A frame without an inverse, such as one scaled to zero, leaves the element's layers
    // ungrouped.
    if (!inv) continue;

    auto ids = map.layers();
    ids.push_back(mask::group_id_for(props, map.id));
    if (map.walkthrough && (*map.walkthrough)->clip) ids.push_back((*map.walkthrough)->clip->first);
    const auto is_member = [&](const Layer& layer) { return std::ranges::find(ids, layer.id) != ids.end(); };
    auto& layers = slide.layers;
    const auto first = std::ranges::find_if(layers, is_member);
    if (first == layers.end()) continue;
    // Kept as an index because the iterator dies when layers is replaced. No member precedes it,
    // so it is valid in rest too: [bg, a1, x, a2] becomes [bg, plane(a1, a2), x], which puts x
    // above a2.
    const auto at = static_cast<std::size_t>(first - layers.begin());
    std::vector<Layer> members, rest;
    for (auto& layer : layers) (is_member(layer) ? members : rest).push_back(std::move(layer));
    layers = std::move(rest);
    for (auto& layer : members) {
      auto& t = layer.transform;
      // Undoes the frame that the group applies again as its own transform, so members stay in
      // place: under a frame scale of 2, a layer scale of 3 is stored as 1.5.
      t.position = inv->transform_point(t.position);
      t.rotation -= map.frame.rotation;
      t.scale = {t.scale.x / map.frame.scale.x, t.scale.y / map.frame.scale.y};
    }

    auto plane = Layer::new_("flat-plane", deck_model::LayerKind::group(std::move(members)), map.frame)
                     .with_id(plane_id(props, map.id));
    if (settings) {
      deck_model::flat::FlatTransform flat;
      flat.rotation = {settings->rotate_x, settings->rotate_y};
      flat.depth = settings->translate_z;
      flat.perspective = settings->perspective;
      flat.child_perspective = settings->children_perspective;
      flat.preserve_3d = true;
      flat.hide_backface = settings->backface_hidden;
      plane.flat = flat;
    }
    plane.world_depth = depth;
    map.extra_layer = plane.id;
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(at), std::move(plane));
  }
}

void map_frames(const deck_model::Slide& slide, SlideMap& map) {
  if (!std::ranges::any_of(slide.layers, has_projection)) return;
  std::vector<ElementMap*> all;
  for (auto& entry : map.elements) all.push_back(&entry);
  for (auto& entry : map.groups) all.push_back(&entry);
  std::unordered_map<LayerId, std::size_t> index;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Groups follow elements in all, so a layer id listed by both ends up pointing to the group.
    for (const auto id : all[i]->layers()) index[id] = i;
  }
  visit(slide.layers, State{}, index, all);
}

}  // namespace tsr_deck::flat
