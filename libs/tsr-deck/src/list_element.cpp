#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "text.hpp"
#include "tsr_blocks/structure.hpp"
#include "tsr_deck/columns.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_model/list_bullets.hpp"
#include "whole_document.hpp"

namespace tsr_deck::layout {
namespace {

using flexgrid::Length;
using flexgrid::NodeId;
using tsr_blocks::BlockKind;

std::optional<float> finite_value(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  const auto v = value->as_f64();
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return static_cast<float>(*v);
}

deck_model::TextAlign text_align(std::uint8_t block_align) {
  switch (block_align) {
    case 1:
      return deck_model::TextAlign::Center;
    case 2:
      return deck_model::TextAlign::End;
    default:
      return deck_model::TextAlign::Start;
  }
}

// One bullet setting for levels 0 to 3: the plain key for level 0, "{key}.n"
// for level n, each level falling back to the one above.
std::array<std::optional<float>, 4> per_level(const Props& props, const Element& element,
                                              const look::Look& look, std::string_view key,
                                              float lo, float hi) {
  std::array<std::optional<float>, 4> out;
  for (std::size_t n = 0; n < out.size(); ++n) {
    const auto name = n == 0 ? std::string(key) : std::string(key) + "." + std::to_string(n);
    if (const auto v = finite_value(look_value(props, element, look, name))) {
      out[n] = std::clamp(*v, lo, hi);
    } else if (n > 0) {
      out[n] = out[n - 1];
    }
  }
  return out;
}

struct BulletEntry {
  std::string text;
  std::optional<ImageInfo> image;
};

}  // namespace

namespace lists {
deck_model::TextBlock resized(deck_model::TextBlock block, bool bold, float factor) {
  for (auto& run : block.runs) {
    run.style.size *= factor;
    if (bold) run.style.weight = std::max(run.style.weight, 700.0F);
  }
  return block;
}
}  // namespace lists

bool is_named_list_layout(std::string_view name) {
  return !name.empty() && !draws_block_markers(name);
}

float list_size_factor(std::size_t level) {
  static constexpr std::array<float, 5> kFactors{1.0F, 0.86F, 0.78F, 0.72F, 0.68F};
  return kFactors[std::min(level, kFactors.size() - 1)];
}

std::size_t bullet_entry(std::size_t level) {
  if (level < 4) return level;
  return level % 2 == 1 ? 5 : 4;
}

ListLevels list_levels(const Props& props, const Element& element, const look::Look& look,
                       deck_model::Color text_color) {
  ListLevels out;
  for (std::size_t n = 0; n < out.colors.size(); ++n) {
    const auto key = n == 0 ? std::string("bullet") : "bullet." + std::to_string(n);
    const auto value = look_value(props, element, look, key);
    const auto color = value ? look::parse_color(value->display()) : std::nullopt;
    out.colors[n] = color.value_or(n == 0 ? text_color : out.colors[n - 1]);
  }
  out.sizes = per_level(props, element, look, "bullet-size", 0.1F, 4.0F);
  out.offsets = per_level(props, element, look, "bullet-offset", -200.0F, 200.0F);
  return out;
}

KindBox list_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                     std::vector<NodeId>& children) {
  const auto& props = builder.props;
  const auto& look = builder.look;
  const auto warn = [&](std::string text) {
    builder.warnings.emplace_back(element.id, std::move(text));
  };

  const auto authored = kv(props, element, "layout");
  const std::string authored_text = authored ? authored->display() : std::string();
  const std::string layout(text::trim(authored_text));
  const std::size_t first = element.blocks.start;
  const std::size_t end = std::min(element.blocks.end, builder.blocks.size());
  const BlockSettings settings{style.flow, text_align(style.block_align), style.line_height};
  if (is_named_list_layout(layout)) {
    std::vector<lists::Item> items;
    for (std::size_t i = first; i < end; ++i) {
      items.push_back({block_text_block(builder.blocks[i], style.text, style.case_, look, settings), i - first});
    }
    for (const auto node : lists::build(builder, element, style, layout, std::move(items), record.pieces)) {
      children.push_back(node);
    }
    return {};
  }
  if (!layout.empty() && layout != "numbered" && layout != "bullets") {
    warn("list layout '" + layout + "' is not known: drawn as bullets");
  }

  const auto levels = list_levels(props, element, look, style.text.color);
  const float size = style.text.size;
  const float base = look_base_size(props, look.master, element.kind);
  const float ratio = size / (base > 0.0F ? base : 40.0F);
  float indent = 1.15F * size;
  if (const auto v = finite_value(look_value(props, element, look, "indent"))) {
    indent = std::clamp(*v, 0.0F, 1000.0F) * ratio;
  }
  std::optional<std::string> format;
  if (const auto v = ev_or_look(props, element, look, "counter-format")) {
    auto shown = v->display();
    if (!shown.empty() && shown.size() <= 128) format = std::move(shown);
  }

  std::vector<std::uint8_t> line_levels;
  for (std::size_t i = first; i < end; ++i) {
    const std::size_t k = i - first;
    line_levels.push_back(k < element.levels.size() ? element.levels[k] : 0);
  }

  std::vector<std::string> labels;
  if (layout == "numbered") labels = list_numbers(line_levels, format);
  std::array<BulletEntry, 6> entries;
  if (labels.empty()) {
    const tsr_model::list_bullets::Lookup lookup =
        [&](std::string_view key) -> std::optional<std::string> {
      const auto v = ev_or_look(props, element, look, key);
      if (!v) return std::nullopt;
      return v->display();
    };
    for (std::size_t e = 0; e < entries.size(); ++e) {
      auto marker = tsr_model::list_bullets::marker(static_cast<std::uint8_t>(e), lookup);
      entries[e].text = std::move(marker.text);
      if (marker.path && builder.context.image_size) {
        const auto found = builder.context.image_size(look::artwork_path(props, *marker.path));
        if (found && found->width > 0 && found->height > 0) entries[e].image = found;
      }
    }
  }
  const auto shared_markers = whole_document::block_markers(builder.blocks);
  const auto& document_markers = *shared_markers;

  for (std::size_t i = first; i < end; ++i) {
    const std::size_t k = i - first;
    const std::size_t level = line_levels[k];
    const std::size_t at = std::min<std::size_t>(level, 3);
    const float f = list_size_factor(level);
    const auto& block = builder.blocks[i];
    const auto& kind = block.kind;

    auto item =
        lists::resized(block_text_block(block, style.text, style.case_, look, settings), false, f);
    if (kind.tag == BlockKind::Task && kind.checked) {
      for (auto& run : item.runs) run.style.strikethrough = true;
    }

    const bool check = kind.tag == BlockKind::Task || kind.tag == BlockKind::Toggle;
    std::optional<ImageInfo> image;
    std::string marker_text;
    if (check) {
      marker_text = "M";  // sizes the check box only
    } else if (kind.tag == BlockKind::ListItem) {
      if (!labels.empty()) {
        marker_text = labels[k];
      } else {
        const auto& entry = entries[bullet_entry(level)];
        image = entry.image;
        marker_text = entry.text;
      }
    } else if (i < document_markers.size()) {
      marker_text = document_markers[i];
    }

    auto marker_style = style.text;
    marker_style.size = size * f * levels.sizes[at].value_or(1.0F);
    marker_style.color = levels.colors[at];
    marker_style.underline = false;
    marker_style.strikethrough = false;
    marker_style.background.reset();
    marker_style.background_shape.reset();

    NodeId marker_node = 0;
    std::optional<deck_model::TextBlock> marker_block;
    if (image) {
      const float h = 0.75F * size * f;
      const float aspect = static_cast<float>(image->width) / static_cast<float>(image->height);
      flexgrid::Style leaf;
      leaf.size = {Length::px(h * std::clamp(aspect, 0.25F, 4.0F)), Length::px(h)};
      leaf.margin.top = Length::px(0.18F * h);
      leaf.align_self = flexgrid::Alignment{flexgrid::Align::FlexStart, false};
      leaf.flex_shrink = 0.0F;
      marker_node = builder.tree.new_leaf(std::move(leaf));
    } else {
      auto shown = plain(marker_text, marker_style, deck_model::TextAlign::Start);
      // An enlarged marker's line is no taller than an unenlarged one's.
      if (levels.sizes[at] && *levels.sizes[at] > 1.0F)
        shown.line_height = 1.2F / *levels.sizes[at];
      flexgrid::Style leaf;
      leaf.flex_shrink = 0.0F;
      marker_node = builder.text_leaf(shown, std::move(leaf));
      marker_block = std::move(shown);
    }

    flexgrid::Style text_style;
    text_style.min_size.width = Length::zero();
    text_style.flex_shrink = 1.0F;
    const auto text_node = builder.text_leaf(item, std::move(text_style));

    flexgrid::Style row;
    row.flex_direction = flexgrid::FlexDirection::Row;
    row.size = full_w();
    row.padding.left = Length::px(static_cast<float>(level) * indent);
    row.gap = gap(0.45F * size * f, 0.0F);
    row.justify_content = justify_of(style.block_align);
    row.flex_shrink = 1.0F;
    children.push_back(builder.tree.new_node(std::move(row), {marker_node, text_node}));

    if (check) {
      record.pieces.push_back({Piece::Check{kind, levels.colors[at], marker_node, k}});
    } else if (image) {
      record.pieces.push_back(
          {Piece::BulletImage{*image, image->width, image->height, marker_node, k}});
    } else {
      const bool sized = levels.sizes[at].has_value() || levels.offsets[at].has_value();
      const float offset = f * ratio * levels.offsets[at].value_or(0.0F);
      record.pieces.push_back(
          {Piece::Marker{std::move(*marker_block), marker_node, k, sized, offset}});
    }
    record.pieces.push_back({Piece::Line{std::move(item), "l" + std::to_string(k), text_node, k}});
  }
  return {};
}

}  // namespace tsr_deck::layout
