#include "tsr_deck/accumulator.hpp"

#include <algorithm>

#include "deck_model/hash.hpp"

namespace tsr_deck::layout {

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
  if (const auto* mode = std::get_if<Blend::Mode>(&style.blend.value)) acc.blend = mode->mode;
  return acc;
}

deck_model::LayerId Acc::id(std::string_view name) const {
  std::string key = prefix;
  key += ':';
  key += name;
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id(key));
}

void Acc::push(std::string name, deck_model::LayerKind kind, NodeRect rect, bool in_part, std::size_t part) {
  const auto layer_id = id(name);
  rect[2] = std::max(rect[2], 1.0F);
  rect[3] = std::max(rect[3], 1.0F);
  auto layer = deck_model::Layer::new_(std::move(name), std::move(kind),
                                       deck_model::Transform2d::rect(rect[0], rect[1], rect[2], rect[3]))
                   .with_id(layer_id);
  layer.opacity = opacity;
  layer.blend = blend;
  layers.push_back(std::move(layer));
  if (!in_part) {
    loose.push_back(layer_id);
    return;
  }
  const std::size_t last = part_count == 0 ? 0 : part_count - 1;
  const auto [entry, fresh] = parts.try_emplace(std::min(part, last), AccPart{{}, rect});
  auto& r = entry->second.rect;
  if (!fresh) {
    const float right = std::max(r[0] + r[2], rect[0] + rect[2]);
    const float bottom = std::max(r[1] + r[3], rect[1] + rect[3]);
    r[0] = std::min(r[0], rect[0]);
    r[1] = std::min(r[1], rect[1]);
    r[2] = right - r[0];
    r[3] = bottom - r[1];
  }
  entry->second.layers.push_back(layer_id);
}

std::size_t Acc::line_part(std::size_t line) const {
  if (stagger == "item" || stagger == "line") return line;
  if (stagger == "word" || stagger == "character") {
    return line < line_parts.size() ? line_parts[line].first : next_part;
  }
  return 0;
}

}  // namespace tsr_deck::layout
