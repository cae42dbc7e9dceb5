/*
 * Collects the layers drawn for one element and records which part each belongs to. open copies
 * the element's style settings; push then gives each new layer an id, those settings and a place
 * in a part or among the loose layers. round touches only the layer pushed last, so it must
 * directly follow that push. extrude_parts comes after the pushes it covers and folds their layers
 * into one group.
 */
#include "tsr_deck/accumulator.hpp"

#include <algorithm>
#include <iterator>

#include "deck_model/hash.hpp"

namespace tsr_deck::layout {

// A style key replaces the element id, so layer ids built on the prefix survive a change of
// element id as long as the key stays. Without a key, element 12 gives "tsr-el:12".
std::string Acc::prefix_of(const ElStyle& style, std::uint64_t element_id) {
  return style.key ? "tsr-el:key:" + *style.key : "tsr-el:" + std::to_string(element_id);
}

Acc Acc::open(const ElStyle& style, std::uint64_t element_id) {
  Acc acc;
  acc.prefix = prefix_of(style, element_id);
  acc.stagger = style.stagger;
  acc.part_count = style.parts;
  acc.opacity = style.opacity;
  acc.fill_box = !style.fill.is_none() || style.procedural.has_value();
  acc.effects = style.effects;
  if (const auto* mode = std::get_if<Blend::Mode>(&style.blend.value)) acc.blend = mode->mode;
  return acc;
}

deck_model::LayerId Acc::id(std::string_view name) const {
  std::string key = prefix;
  key += ':';
  key += name;
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id(key));
}

void Acc::push(std::string name, deck_model::LayerKind kind, NodeRect rect, bool in_part,
               std::size_t part) {
  // Taken before name is moved into the layer. The id depends on prefix and name alone, so names
  // must differ within an element.
  const auto layer_id = id(name);
  rect[2] = std::max(rect[2], 1.0F);
  rect[3] = std::max(rect[3], 1.0F);
  auto layer =
      deck_model::Layer::new_(std::move(name), std::move(kind),
                              deck_model::Transform2d::rect(rect[0], rect[1], rect[2], rect[3]))
          .with_id(layer_id);
  layer.opacity = opacity;
  layer.blend = blend;
  const std::string scope = prefix + ":" + layer.name;
  const std::string_view n = layer.name;
  // With a filled box only "bg" casts the shadow, so the content on top does not cast a second
  // one.
  const bool carries_shadow = fill_box ? n == "bg" : n != "bar" && n != "label" && n != "frame" && !n.starts_with("rule");
  for (const auto& fx : effects) {
    if (fx.shadow && !carries_shadow) continue;
    layer.effects.push_back(fx.instance(scope));
  }
  layers.push_back(std::move(layer));
  if (!in_part) {
    loose.push_back(layer_id);
    return;
  }
  // Parts past the last one join it: with part_count 3, part 5 lands in part 2. A part_count of 0
  // puts everything in part 0.
  const std::size_t last = part_count == 0 ? 0 : part_count - 1;
  const auto [entry, fresh] = parts.try_emplace(std::min(part, last), AccPart{{}, rect});
  auto& r = entry->second.rect;
  if (!fresh) {
    // Both far edges are computed before the origin moves, since they need the old x and y.
    // Joining {10, 10, 20, 20} and {25, 5, 20, 10} gives {10, 5, 35, 25}.
    const float right = std::max(r[0] + r[2], rect[0] + rect[2]);
    const float bottom = std::max(r[1] + r[3], rect[1] + rect[3]);
    r[0] = std::min(r[0], rect[0]);
    r[1] = std::min(r[1], rect[1]);
    r[2] = right - r[0];
    r[3] = bottom - r[1];
  }
  entry->second.layers.push_back(layer_id);
}

void Acc::round(std::string_view name, float radius) {
  // Written as a negation so that a NaN radius is refused too.
  if (!(radius > 0.0F) || layers.empty()) return;
  std::string scope = prefix;
  scope += ':';
  scope += name;
  auto& list = layers.back().effects;
  // Goes to the front, ahead of the style's effects that push added.
  list.insert(list.begin(), effects::round_corners(radius).instance(scope));
}

std::size_t Acc::line_part(std::size_t line) const {
  if (stagger == "item" || stagger == "line") return line;
  if (stagger == "word" || stagger == "character") {
    return line < line_parts.size() ? line_parts[line].first : next_part;
  }
  return 0;
}

namespace {

// Depth and lift of one extruded part by its name, for the group's depth d.
std::pair<float, float> part_depth(std::string_view name, float d) {
  if (name.starts_with("value-") || name == "text")
    return {std::clamp(d * 0.1F, 1.0F, 5.0F), d * 0.58F + 1.0F};
  if (name.starts_with("line-") || name.starts_with("point-"))
    return {std::max(d * 0.3F, 1.0F), d * 0.4F};
  if (name == "shape" || name.starts_with("slice-") || name.starts_with("bar-") ||
      name.starts_with("area-")) {
    return {d, 0.0F};
  }
  // Parts matched by no rule above get a negative lift, opposite to the text's: for d = 20 the
  // depth is 2.6 and the lift -14.2, against 2 and 12.6 for text.
  return {std::clamp(d * 0.13F, 1.0F, 7.0F), -(d * 0.56F + 3.0F)};
}

}  // namespace

deck_model::LayerId Acc::extrude_parts(std::size_t start, NodeRect rect,
                                       const deck_model::Extrusion& extrusion,
                                       std::string_view group_name) {
  rect[2] = std::max(rect[2], 1.0F);
  rect[3] = std::max(rect[3], 1.0F);
  start = std::min(start, layers.size());
  std::vector<deck_model::Layer> taken(
      std::make_move_iterator(layers.begin() + static_cast<std::ptrdiff_t>(start)),
      std::make_move_iterator(layers.end()));
  layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(start), layers.end());
  for (std::size_t k = 0; k < taken.size(); ++k) {
    auto& layer = taken[k];
    // Children of the group are placed relative to its corner.
    layer.transform.position = {layer.transform.position.x - rect[0],
                                layer.transform.position.y - rect[1]};
    // The group carries opacity, blend and effects instead; left on the parts as well, an opacity
    // of 0.5 would count twice and show as 0.25.
    layer.opacity = 1.0F;
    layer.blend = deck_model::BlendMode::Normal;
    layer.effects.clear();
    if (auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer.kind.value);
        shape && layer.name.starts_with("slice-")) {
      shape->shape.stroke.reset();
    }
    const auto [depth, lift] = part_depth(layer.name, extrusion.depth);
    auto own = extrusion;
    own.depth = depth;
    own.bevel = std::min(extrusion.bevel, 0.35F * depth);
    // Coplanar parts never share a depth.
    own.offset_z = lift + static_cast<float>(k) * 0.002F;
    layer.extrusion = own;
  }
  const auto group_id = id(group_name);
  auto group = deck_model::Layer::new_(
                   std::string(group_name), deck_model::LayerKind::group(std::move(taken)),
                   deck_model::Transform2d::rect(rect[0], rect[1], rect[2], rect[3]))
                   .with_id(group_id);
  group.opacity = opacity;
  group.blend = blend;
  for (const auto& fx : effects) group.effects.push_back(fx.instance(prefix + ":" + std::string(group_name)));
  group.extrusion = extrusion;
  layers.push_back(std::move(group));
  return group_id;
}

}  // namespace tsr_deck::layout
