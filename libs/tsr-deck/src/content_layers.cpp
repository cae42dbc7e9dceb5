#include "tsr_deck/content_layers.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/runs.hpp"

namespace tsr_deck::layout {

using deck_model::LayerKind;
using deck_model::PathEl;
using deck_model::ShapeGeometry;
using deck_model::Vec2;

std::vector<std::pair<std::size_t, std::size_t>> split_ranges(std::string_view text,
                                                              bool by_character) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t at = 0;
  bool open = false;
  while (at < text.size()) {
    const auto d = text::decode(text, at);
    const bool space = text::is_whitespace(d.cp);
    if (space) {
      open = false;
    } else if (by_character || !open) {
      out.emplace_back(at, at + d.len);
      open = true;
    } else {
      out.back().second = at + d.len;
    }
    at += d.len;
  }
  return out;
}

std::size_t item_part(const Acc& acc, std::size_t item) {
  if (acc.stagger == "item" || acc.stagger == "line") return item;
  return 0;
}

namespace {

// How far into the free room a line sits.
float inline_factor(deck_model::WritingMode mode, std::uint8_t block_align) {
  switch (mode) {
    case deck_model::WritingMode::VerticalRl:
    case deck_model::WritingMode::SidewaysRl:
      return 1.0F;
    case deck_model::WritingMode::VerticalLr:
    case deck_model::WritingMode::SidewaysLr:
      return 0.0F;
    case deck_model::WritingMode::HorizontalTb:
      break;
  }
  return block_align == 1 ? 0.5F : block_align == 2 ? 1.0F : 0.0F;
}

}  // namespace

void line_layers(Acc& acc, const Piece::Line& line, const NodeRect& rect, std::uint8_t block_align,
                 deck_text::Fonts& fonts) {
  const auto& block = line.block;
  const auto whole = block.text();
  if (text::trim(whole).empty()) return;
  const auto [x, y, w, h] = rect;
  const bool by_character = acc.stagger == "character";
  if (by_character || acc.stagger == "word") {
    const auto ranges = split_ranges(whole, by_character);
    const auto boxes = fonts.range_boxes(block, w, ranges);
    const auto* entry = line.index < acc.line_parts.size() ? &acc.line_parts[line.index] : nullptr;
    for (std::size_t k = 0; k < ranges.size() && k < boxes.size(); ++k) {
      const auto& box = boxes[k];  // corners
      auto piece = slice_block(block, ranges[k].first, ranges[k].second);
      const float width = fonts.measure(piece, std::nullopt)[0];
      std::size_t part = acc.next_part;
      if (entry) part = std::min(entry->first + k, entry->second == 0 ? 0 : entry->second - 1);
      acc.push(line.id + "p" + std::to_string(k), LayerKind::text(std::move(piece)),
               {x + box[0], y + box[1], width + 2.0F, box[3] - box[1]}, true, part);
      ++acc.next_part;
    }
    return;
  }
  const auto mode = block.flow.writing_mode;
  const bool vertical = deck_model::is_vertical(mode);
  const auto measured = fonts.measure(block, std::max(vertical ? h : w, 1.0F));
  const float width = std::max(std::min(measured[0], w), 1.0F);
  const float height = vertical ? std::max(h, 1.0F) : std::max(h, measured[1]);
  // A block centred or end-aligned on its own (a list layout's centred
  // step text) sits by its own alignment in the element's.
  const std::uint8_t align = block.align == deck_model::TextAlign::Center ? 1
                             : block.align == deck_model::TextAlign::End  ? 2
                                                                          : block_align;
  const float shift = (w - width) * inline_factor(mode, align);
  acc.push(line.id, LayerKind::text(block), {x + shift, y, width, height}, true,
           item_part(acc, line.index));
}

std::vector<InlineImage> inline_images(std::span<const tsr_blocks::Block> blocks) {
  std::vector<InlineImage> out;
  for (const auto& block : blocks) {
    for (const auto& embed : block.embeds) {
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value)) {
        out.push_back({embed.id, image->path});
      }
    }
  }
  return out;
}

void inline_image_layers(Acc& acc, const Piece::Line& line, const NodeRect& rect,
                         std::span<const InlineImage> images, const ConvertContext& context,
                         deck_model::Color accent, std::uint64_t element,
                         std::vector<LayoutWarning>& warnings) {
  if (images.empty()) return;
  const auto [x, y, w, h] = rect;
  const auto boxes = context.fonts.layout_in_box(line.block, w, h).inline_boxes();
  const auto part = item_part(acc, line.index);
  for (std::size_t n = 0; n < images.size() && n < boxes.size(); ++n) {
    const auto& image = images[n];
    const auto [bx, by, bw, bh] = boxes[n].second;
    const auto name = line.id + "-inline-" + std::to_string(image.embed);
    const auto info = context.image_size ? context.image_size(image.path) : std::nullopt;
    if (!info || info->width == 0 || info->height == 0) {
      warnings.emplace_back(element, "inline image '" + image.path + "' is not in the asset table");
      acc.push(name, LayerKind::solid({accent.r, accent.g, accent.b, 0.15F}),
               {x + bx, y + by, bw, bh}, true, part);
      continue;
    }
    const float iw = static_cast<float>(info->width), ih = static_cast<float>(info->height);
    const float scale = std::min(bw / iw, bh / ih);
    const float dw = iw * scale, dh = ih * scale;
    acc.push(name, LayerKind::image(info->asset),
             {x + bx + (bw - dw) / 2.0F, y + by + (bh - dh) / 2.0F, dw, dh}, true, part);
  }
}

void marker_layers(Acc& acc, std::size_t item, const NodeRect& rect, Marker marker, bool checked,
                   deck_model::Color color, std::size_t part) {
  const auto [x, y, w, h] = rect;
  const float s = std::max(std::min(0.65F * h, w), 1.0F);
  const NodeRect square{x, y + (h - s) / 2.0F, s, s};
  const auto name = "b" + std::to_string(item);
  const auto at = [&](float u, float v) { return Vec2{u * s, v * s}; };
  if (marker == Marker::CheckBox) {
    const deck_model::Stroke stroke{std::max(0.08F * s, 1.0F), color};
    acc.push(name, LayerKind::shape({ShapeGeometry::rect(0.1F * s), std::nullopt, stroke}), square,
             true, part);
    if (checked) {
      auto tick =
          ShapeGeometry::path({PathEl::move_to(at(0.2F, 0.5F)), PathEl::line_to(at(0.43F, 0.73F)),
                               PathEl::line_to(at(0.82F, 0.22F))});
      acc.push(name + "-check", LayerKind::shape({std::move(tick), std::nullopt, stroke}), square,
               true, part);
    }
    return;
  }
  const bool open = marker == Marker::Open;
  auto triangle = ShapeGeometry::path({PathEl::move_to(open ? at(0.1F, 0.25F) : at(0.25F, 0.1F)),
                                       PathEl::line_to(open ? at(0.9F, 0.25F) : at(0.8F, 0.5F)),
                                       PathEl::line_to(open ? at(0.5F, 0.8F) : at(0.25F, 0.9F)),
                                       PathEl::close()});
  acc.push(name, LayerKind::shape({std::move(triangle), color, std::nullopt}), square, true, part);
}

void picture_placeholder(Acc& acc, const NodeRect& rect, deck_model::Color accent,
                         deck_model::TextBlock label, deck_text::Fonts& fonts) {
  const auto [x, y, w, h] = rect;
  const deck_model::Color fill{accent.r, accent.g, accent.b, 0.12F};
  acc.push("img", LayerKind::shape({ShapeGeometry::rect(12.0F), fill, std::nullopt}), rect, true,
           0);
  const float label_height = fonts.measure(label, std::max(w, 1.0F))[1];
  acc.push("img-label", LayerKind::text(std::move(label)),
           {x, y + (h - label_height) / 2.0F, w, label_height}, true, 0);
}

}  // namespace tsr_deck::layout
