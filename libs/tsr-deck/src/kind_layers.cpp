/*
 * Turns the laid-out pieces of one built element into layers. The constructor settles how table
 * parts are counted; draw() then takes one piece at a time, looks up its node in the solved
 * rectangles and pushes the result onto the caller's Acc. Markers and bullet images are also
 * aligned to the text beside them, which is measured with the shared fonts. For lines, shapes,
 * code and media draw() pushes nothing and returns false, so the caller has to handle those.
 */
#include "tsr_deck/kind_layers.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "deck_text/flow.hpp"
#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/content_layers.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/framing.hpp"
#include "tsr_deck/parts.hpp"

namespace tsr_deck::layout {

using deck_model::LayerKind;

namespace {

// Where the first line's baseline sits below the top of the block, laid out
// at that width; none for a block without lines.
std::optional<float> first_baseline(deck_text::Fonts& fonts, const deck_model::TextBlock& block,
                                    float width, float* height = nullptr) {
  // A width below 1 is raised to 1, so a collapsed column is still laid out at a positive width.
  const auto laid = fonts.layout(block, std::max(width, 1.0F));
  // Written before the early return, so the caller gets the height even when there is no baseline.
  if (height) *height = laid.height;
  const auto lines = laid.lines();
  if (lines.empty() || !lines.front().line) return std::nullopt;
  // The baseline counts from the line's own top: an offset of 4 and a baseline of 15 give 19.
  return lines.front().offset[1] + lines.front().line->baseline;
}

// Row 2, column 0 gives "r2c0". A cell's text uses this name and its fill adds "-background",
// which keeps the two layers apart.
std::string cell_name(std::size_t row, std::size_t column) {
  return "r" + std::to_string(row) + "c" + std::to_string(column);
}

}  // namespace

KindLayers::KindLayers(const Built& built, const std::map<flexgrid::NodeId, NodeRect>& rects,
                       const tsr_model::props::Props& props, deck_model::Color accent,
                       deck_text::Fonts& fonts, std::optional<deck_model::Extrusion> extrusion)
    : built_(built), rects_(rects), props_(props), accent_(accent), fonts_(fonts),
      extrusion_(std::move(extrusion)) {
  // Merged parts are worked out only for a table whose style staggers; otherwise table_part() uses
  // the plain row or column index.
  if (built.element && built.element->rows) {
    by_columns_ = built.style.builds == "columns";
    if (built.style.stagger != "none") merged_ = merged_table_parts(*built.element, by_columns_);
  }
}

// A node without a solved rectangle gets a unit square at the origin, so drawing goes on.
NodeRect KindLayers::rect(flexgrid::NodeId node) const {
  const auto found = rects_.find(node);
  return found == rects_.end() ? NodeRect{0, 0, 1, 1} : found->second;
}

// Several lines may carry the same item index; only one whose id starts with 'l' counts, and the
// first match wins. On null the callers keep the row's rectangle. The pointer leads into
// built_.pieces.
const Piece::Line* KindLayers::line_of(std::size_t item) const {
  for (const auto& piece : built_.pieces) {
    const auto* line = std::get_if<Piece::Line>(&piece.value);
    if (line && line->index == item && line->id.starts_with('l')) return line;
  }
  return nullptr;
}

// The animation part of a cell: for row 3, column 1 it is 3 by rows and 1 by columns. With merged
// parts that index is looked up in the map, and one not found there falls back to part 0.
std::size_t KindLayers::table_part(const Acc& acc, std::size_t row, std::size_t column) const {
  if (acc.stagger == "none") return 0;
  const auto index = by_columns_ ? column : row;
  if (!merged_) return index;
  const auto found = merged_->find(index);
  return found == merged_->end() ? 0 : found->second;
}

void KindLayers::marker(Acc& acc, const Piece::Marker& marker) {
  auto [x, y, w, h] = rect(marker.node);
  // An enlarged or shifted marker would sit off the text: it takes the
  // item's first baseline instead of the row's top.
  if (const auto* line = marker.sized ? line_of(marker.index) : nullptr) {
    const auto line_rect = rect(line->node);
    float laid_height = 0.0F;
    // Each block is measured at the width it is drawn at, since wrapping can change the layout.
    const auto own = first_baseline(fonts_, marker.block, w, &laid_height);
    const auto text = first_baseline(fonts_, line->block, line_rect[2]);
    if (own && text) {
      // With the line's top at 100, its baseline at 30, the marker's at 24 and an offset of 2, y
      // is 108. The marker's baseline then lies at 132, 2 below the text's 130.
      y = line_rect[1] + *text - *own + marker.offset;
      // The box only grows, so an enlarged marker taller than its row still fits.
      h = std::max(h, std::ceil(laid_height));
    }
  }
  acc.push("b" + std::to_string(marker.index), LayerKind::text(marker.block), {x, y, w, h}, true,
           acc.line_part(marker.index));
}

void KindLayers::bullet(Acc& acc, const Piece::BulletImage& bullet) {
  auto [x, y, w, h] = rect(bullet.node);
  if (const auto* line = line_of(bullet.index)) {
    const auto line_rect = rect(line->node);
    if (const auto baseline = first_baseline(fonts_, line->block, line_rect[2])) {
      // Glyph runs report no x-height: half of it is taken as 0.27 of the
      // size (an x-height of about half the size, as text faces have).
      const float size = line->block.runs.empty() ? 0.0F : line->block.runs.front().style.size;
      // With a line top of 100, a baseline of 30 and a size of 40 the centre is 119.2; an image 20
      // high then starts at 109.2. A block without runs centres the image on the baseline.
      const float centre = line_rect[1] + *baseline - 0.27F * size;
      y = centre - h / 2.0F;
    }
  }
  acc.push("b" + std::to_string(bullet.index), LayerKind::image(bullet.image.asset), {x, y, w, h},
           true, acc.line_part(bullet.index));
}

void KindLayers::picture(Acc& acc, const Piece::Picture& picture) {
  const auto box = rect(picture.node);
  // Without an image only the placeholder is drawn; framing, extrusion and rounding are skipped.
  if (!picture.image) {
    picture_placeholder(acc, box, accent_, picture.label, fonts_);
    return;
  }
  acc.push("img", LayerKind::image(picture.image->asset), box, true, 0);
  // This must directly follow the push, as it takes the last layer to be the picture.
  auto& layer = acc.layers.back();
  if (built_.element) layer.framing = framing::framing(props_, *built_.element);
  // A made-3D picture is a rounded slab of its own corners, so it is not
  // rounded as a flat picture.
  if (extrusion_) {
    layer.extrusion = extrusion_;
  } else {
    acc.round("img", built_.style.radius);
  }
}

// True means the piece was dealt with, not that a layer was pushed. A piece type added to the
// variant but to neither list below would compile, draw nothing and still return true.
bool KindLayers::draw(Acc& acc, const Piece& piece) {
  const auto rule_color = built_.table_border_color;
  return std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, Piece::Line> || std::is_same_v<P, Piece::Shape> ||
                      std::is_same_v<P, Piece::Code> ||
                      std::is_same_v<P, Piece::Media>) {
          return false;
        } else {
          if constexpr (std::is_same_v<P, Piece::Marker>) {
            marker(acc, p);
          } else if constexpr (std::is_same_v<P, Piece::BulletImage>) {
            bullet(acc, p);
          } else if constexpr (std::is_same_v<P, Piece::Check>) {
            // The checked state is passed on only for a task; other blocks show open or closed.
            const bool task = p.kind.tag == tsr_blocks::BlockKind::Task;
            const auto shape = task ? Marker::CheckBox : p.kind.open ? Marker::Open : Marker::Closed;
            marker_layers(acc, p.index, rect(p.node), shape, task && p.kind.checked, p.color,
                          acc.line_part(p.index));
          } else if constexpr (std::is_same_v<P, Piece::CellFill>) {
            const auto name =
                p.column ? cell_name(p.row, *p.column) + "-background" : "r" + std::to_string(p.row);
            // A fill across the whole row counts as column 0, so when building by columns it
            // arrives with the first one.
            acc.push(name, LayerKind::solid(p.color), rect(p.node), true,
                     table_part(acc, p.row, p.column.value_or(0)));
          } else if constexpr (std::is_same_v<P, Piece::Cell>) {
            // A cell of blanks gets no text layer, while its fill and rules are separate pieces
            // and still appear.
            if (const std::string shown = p.block.text(); !text::trim(shown).empty()) {
              acc.push(cell_name(p.row, p.column), LayerKind::text(p.block), rect(p.node), true,
                       table_part(acc, p.row, p.column));
            }
          } else if constexpr (std::is_same_v<P, Piece::RowRule>) {
            const auto [x, y, w, h] = rect(p.node);
            const auto name = p.column ? "rule" + std::to_string(p.row) + "c" +
                                             std::to_string(*p.column) + "-bottom"
                                       : "rule" + std::to_string(p.row);
            // The rule is centred on the row's bottom edge: y 50, h 40 and width 2 put it from 89
            // to 91.
            acc.push(name, LayerKind::solid(rule_color), {x, y + h - p.width / 2.0F, w, p.width},
                     true, table_part(acc, p.row, p.column.value_or(0)));
          } else if constexpr (std::is_same_v<P, Piece::ColumnRule>) {
            const auto [x, y, w, h] = rect(p.node);
            // Unlike a row rule, this one is not centred: it starts at the cell's right edge and
            // runs 2 units beyond it.
            acc.push("rule" + std::to_string(p.row) + "c" + std::to_string(p.column),
                     LayerKind::solid(rule_color), {x + w, y, 2.0F, h}, true,
                     table_part(acc, p.row, p.column));
          } else if constexpr (std::is_same_v<P, Piece::Picture>) {
            picture(acc, p);
          } else if constexpr (std::is_same_v<P, Piece::Chart>) {
            chart_layers(acc, p, rect(p.node), fonts_, extrusion_);
          } else if constexpr (std::is_same_v<P, Piece::ListBox>) {
            const auto box = rect(p.node);
            acc.push(p.name, LayerKind::shape(p.mark.shape(box[2], box[3])), box, true,
                     acc.line_part(p.index));
          }
          return true;
        }
      },
      piece.value);
}

}  // namespace tsr_deck::layout
