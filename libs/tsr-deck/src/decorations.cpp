/*
 * Draws the parts of an element that surround its text, from shadow and fill to frame, label and
 * bar, and hangs quotation marks beside quotes. decorate pushes its layers from back to front, so
 * the order of its blocks is the stacking order. Several blocks correct acc.layers.back() after a
 * push, and nothing may be pushed in between. quote_marks needs the final rectangles and lays the
 * quote out again to find where its first and last lines begin and end.
 */
#include "tsr_deck/decorations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_text/flow.hpp"
#include "deck_text/fonts.hpp"
#include "richtext/layout.hpp"
#include "text.hpp"
#include "tsr_deck/borders.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/shape_paths.hpp"

namespace tsr_deck::layout {

using deck_model::LayerKind;

// Only an explicit false switches the radii off; a missing or non-boolean switch leaves them on.
// An empty result tells the callers to use the single radius of the style instead.
std::optional<std::array<float, 4>> element_radii(const decoration::ValueSource& value) {
  const auto enabled = value("corner-radii.enabled");
  if (enabled && enabled->as_bool() == false) return std::nullopt;
  const auto radii = value("corner-radii");
  if (!radii) return std::nullopt;
  return shape_paths::corner_radii(radii->display());
}

void decorate(Acc& acc, const Built& built, const NodeRect& rect, const Props& props,
              const look::Look& look, ConvertContext& context,
              std::vector<LayoutWarning>& warnings) {
  const auto& element = *built.element;
  const auto& style = built.style;
  const auto value = element_lookup(props, element, look);
  const bool in_part = style.stagger == "none";
  const auto [x, y, w, h] = rect;
  // Paints, mattes and borders are built from this copy, whose sides are at least 1, so an empty
  // element does not give them a zero size. The layers are still pushed with the original
  // rectangle.
  const NodeRect frame{x, y, std::max(w, 1.0F), std::max(h, 1.0F)};
  const auto box = rect_layer(frame);
  const auto radii = element_radii(value);
  const auto push = [&](std::string name, LayerKind kind, const NodeRect& at) {
    acc.push(std::move(name), std::move(kind), at, in_part, 0);
  };

  // The shadow needs a "box-shadow" value, and only an explicit false in the switch suppresses it.
  if (const auto enabled = value("box-shadow.enabled"); !enabled || enabled->as_bool() != false) {
    if (const auto text = value("box-shadow")) {
      const std::string shown = text->display();
      if (auto shadow = effects::box_shadow(shown, rect, radii, acc.id("box-shadow"), style.radius)) {
        push("box-shadow", std::move(shadow->kind), rect);
        auto& layer = acc.layers.back();
        // A shadow has its own origin and size, which can differ from the element's, so the
        // transform that came from the push is replaced.
        layer.transform = deck_model::Transform2d::rect(shadow->origin[0], shadow->origin[1],
                                                        std::max(shadow->size[0], 1.0F),
                                                        std::max(shadow->size[1], 1.0F));
        layer.effects.clear();
      }
    }
  }

  if (style.backdrop_blur > 0.0F) {
    // The solid is fully transparent: it adds no colour and serves only to carry the blur of what
    // lies behind the element.
    push("backdrop", LayerKind::solid(deck_model::Color::rgba(0, 0, 0, 0)), rect);
    auto& layer = acc.layers.back();
    layer.blend = deck_model::BlendMode::Normal;
    layer.effects.clear();
    layer.backdrop_blur =
        deck_model::BackdropBlur{style.backdrop_blur, std::nullopt, style.radius, radii};
  }

  const auto solid_bg = [&](deck_model::Color color) {
    push("bg",
         LayerKind::shape(
             {decoration::rect_geometry(radii, style.radius, 0.0F), color, std::nullopt}),
         rect);
  };
  // A fill kind without a branch here adds no background layer.
  std::visit(
      [&](const auto& fill) {
        using F = std::decay_t<decltype(fill)>;
        if constexpr (std::is_same_v<F, Fill::Solid>) {
          solid_bg(fill.color);
        } else if constexpr (std::is_same_v<F, Fill::Linear>) {
          push("bg",
               decoration::rect_paint(
                   two_stop_gradient(fill.from, fill.to, fill.angle, style.radius), box, radii,
                   acc.id("bg")),
               rect);
        } else if constexpr (std::is_same_v<F, Fill::Gradient>) {
          auto gradient = fill.gradient;
          // rect_paint uses this radius only when there are no separate radii; otherwise it resets
          // it to zero and lets a matte round the corners.
          gradient.corner_radius = style.radius;
          push("bg", decoration::rect_paint(std::move(gradient), box, radii, acc.id("bg")), rect);
        } else if constexpr (std::is_same_v<F, Fill::Image>) {
          const auto image =
              context.image_size ? context.image_size(fill.image.path) : std::nullopt;
          // The picture's size must be known and above zero, because clipped divides by it. The
          // callback itself may be unset, which counts as an unknown picture.
          if (image && image->width > 0 && image->height > 0) {
            push("bg",
                 fill.image.clipped(*image, decoration::rect_geometry(radii, style.radius, 0.0F),
                                    fill.tint, acc.id("bg"), frame[2], frame[3]),
                 rect);
          } else {
            // A picture that cannot be used is reported, not fatal: the tint, if there is one,
            // fills the box alone.
            warnings.emplace_back(element.id,
                                  "fill image '" + fill.image.path + "' is not in the asset table");
            if (fill.tint) solid_bg(*fill.tint);
          }
        }
      },
      style.fill.value);

  // A theme paint fills the box over its other fill, within its corners.
  if (style.procedural) {
    const deck_model::Shape matte{decoration::rect_geometry(radii, style.radius, 0.0F),
                                  deck_model::Color::rgba(1, 1, 1, 1), std::nullopt};
    push("shader-fill",
         decoration::stencil(LayerKind::procedural(*style.procedural), matte,
                             deck_model::Transform2d::rect(0, 0, frame[2], frame[3]),
                             acc.id("shader"), frame[2], frame[3]),
         rect);
  }

  // The style's own border takes precedence, and the plain table frame is drawn only without one.
  // The border supplies its own transform, which replaces the one from the push.
  if (style.border) {
    auto layer = style.border->rect(box, radii, "frame", acc.id("frame"), style.radius);
    push("frame", std::move(layer.kind), rect);
    acc.layers.back().transform = layer.transform;
  } else if (built.table_borders) {
    push("frame",
         LayerKind::shape({decoration::rect_geometry(radii, style.radius, 0.0F), std::nullopt,
                           deck_model::Stroke{2.0F, built.table_border_color}}),
         rect);
  }

  if (element.kind.tag != ElementKind::Shape) {
    if (const auto outline = decoration::outline(value, deck_model::Color::rgba(0, 0, 0, 1))) {
      if (auto layer = outline->rect(box, radii, acc.id("outer-outline"), style.radius)) {
        push("outer-outline", std::move(layer->kind), rect);
        acc.layers.back().transform = layer->transform;
      }
    }
  }

  if (built.code_label) {
    const auto size = context.fonts.measure(*built.code_label, std::nullopt);
    // The label is set from the right edge by its measured width. In a box 400 wide at x 0, a
    // label 60 wide starts at 322. The 2 extra units of width give the text some slack against
    // wrapping.
    push("label", LayerKind::text(*built.code_label),
         {x + w - size[0] - 18.0F, y + 10.0F, size[0] + 2.0F, size[1]});
  }

  if (built.bar_shown) {
    push("bar",
         LayerKind::shape({deck_model::ShapeGeometry::rect(), built.bar_color, std::nullopt}),
         {x, y, built.bar_width, h});
  }
}

namespace {

// Where a line's first glyph run starts and ends, in layout units.
struct LineRun {
  float x = 0, advance = 0, baseline = 0, trailing = 0, size = 0;
};

// Finds the first glyph run on the first or last line. Items that are not runs, or whose index
// lies outside the shaped runs, are passed over, and a line without a run gives nothing.
std::optional<LineRun> line_run(const deck_text::flow::TextLayout& layout, bool last) {
  const auto lines = layout.lines();
  if (lines.empty()) return std::nullopt;
  const auto& placed = last ? lines.back() : lines.front();
  const auto& line = *placed.line;
  const auto& shaped = placed.part->layout.layout;
  for (const auto& item : line.items) {
    if (item.kind != richtext::Item::Kind::Run || item.index >= shaped.runs.size()) continue;
    // Item and baseline positions are relative to the placed line, so its offset is added to bring
    // them into the coordinates of the layout.
    return LineRun{placed.offset[0] + item.x, item.advance, placed.offset[1] + line.baseline,
                   line.trailing_whitespace, shaped.runs[item.index].size};
  }
  return std::nullopt;
}

}  // namespace

void quote_marks(Acc& acc, const Built& built, const std::map<flexgrid::NodeId, NodeRect>& rects,
                 deck_text::Fonts& fonts) {
  std::vector<const Piece::Line*> lines;
  for (const auto& piece : built.pieces) {
    // The author line is left out, so the closing mark follows the quotation and not the name
    // beneath it. The pointers stay valid only as long as the pieces are unchanged.
    if (const auto* line = std::get_if<Piece::Line>(&piece.value); line && line->id != "author")
      lines.push_back(line);
  }
  if (lines.empty()) return;
  const auto& style = built.style;
  const bool split = style.stagger == "character" || style.stagger == "word";
  const auto place = [&](const Hanging& mark, const Piece::Line& line, bool closing) {
    const auto found = rects.find(line.node);
    // A line whose node has no rectangle gets a 1 by 1 box at the origin instead of stopping the
    // drawing.
    const NodeRect rect = found == rects.end() ? NodeRect{0, 0, 1, 1} : found->second;
    float box_x = rect[0], width = rect[2];
    // Text that is not split by character or word is narrowed to its measured width and moved
    // within its rectangle by the block alignment. With a rectangle 400 wide, text 300 wide and
    // alignment 1, the box starts 50 further right.
    if (!split) {
      const float measured = fonts.measure(line.block, std::max(rect[2], 1.0F))[0];
      width = std::max(std::min(measured, rect[2]), 1.0F);
      const float factor = style.block_align == 1 ? 0.5F : style.block_align == 2 ? 1.0F : 0.0F;
      box_x += (rect[2] - width) * factor;
    }
    // The layout must use the width found above, or its lines could break differently and the
    // marks would hang beside the wrong words.
    const auto run = line_run(fonts.layout(line.block, width), closing);
    if (!run) return;
    const auto size = fonts.measure(mark.block, std::nullopt);
    const auto mark_layout = fonts.layout(mark.block, std::numeric_limits<float>::infinity());
    const auto mark_lines = mark_layout.lines();
    // This is the baseline within the mark's own layout. It is subtracted below because the layer
    // is placed by its top, not by its baseline.
    const float b = mark_lines.empty()
                        ? 0.0F
                        : mark_lines.front().offset[1] + mark_lines.front().line->baseline;
    // The closing mark follows the end of the run, less trailing spaces that would push it away.
    // The opening mark ends one gap before the run, so its own width is taken off as well.
    const float x = closing ? box_x + run->x + run->advance - run->trailing + mark.gap
                            : box_x + run->x - size[0] - mark.gap;
    // Marks larger than the text are lowered by part of the difference: a mark of size 100 beside
    // text of size 40 has its baseline 42 below that of the text. With equal sizes the baselines
    // meet.
    const float y = rect[1] + run->baseline + (mark.font_size - run->size) * 0.7F - b;
    acc.push(closing ? "close-mark" : "mark", LayerKind::text(mark.block),
             {x, y, size[0] + 2.0F, size[1]}, style.stagger == "none", 0);
  };
  // A quote of one line gets both marks on that line, since the first and last entries are then
  // the same.
  if (built.open_mark) place(*built.open_mark, *lines.front(), false);
  if (built.close_mark) place(*built.close_mark, *lines.back(), true);
}

}  // namespace tsr_deck::layout
