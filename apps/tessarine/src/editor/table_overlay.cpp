/*
 * Draws the selection and caret of the table cell being edited as absolutely positioned quads
 * inside the cell's frame. For each view with a TableEditor, draw_overlay finds the cell's
 * laid-out text and compares an OverlayStamp with the one kept for that view; only a difference
 * clears and redraws the quads. The same pass scrolls the caret into view and tells the primary
 * window where input method text belongs. Since it reads computed layout, it has to run after the
 * cell text has been laid out. Boxes are measured in logical window pixels, quads relative to the
 * frame.
 */
#include "tessarine/editor/table_overlay.hpp"

#include <algorithm>
#include <vector>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/render.hpp"
#include "tessarine/editor/view.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::editor::table {

namespace {

namespace doc = tsr_document_session::document;
using tsr_editor_ui::table::TableEditor;

// Lower bound for the line height, so a line reported with zero height still leaves room for a
// caret.
constexpr float kMinLine = 15;

// When laid_out is false, min and size are just zeros and must not be used as a position.
struct Logical {
  bool laid_out = false;
  ui::Vec2 min{};
  ui::Vec2 size{};
};

// A laid-out node's top-left corner and size in logical window pixels.
Logical logical(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return {};
  return Logical{true,
                 tsr_editor_ui::render::text_origin(node->size, transform->translation()) * node->inverse_scale_factor,
                 node->size * node->inverse_scale_factor};
}

// Tolerates a null or dead frame, because a stamp can outlive the frame it names. The outline is
// written only when its color differs.
void outline(ecs::World& world, ecs::Entity frame, ui::Color color) {
  if (frame.is_null() || !world.is_alive(frame)) return;
  if (auto o = world.get_mut<ui::Outline>(frame); o && !(o->read().color == color)) o->get().color = color;
}

// Falls back to 14 when the text has no font component or its size is not given in pixels.
float font_px(const ecs::World& world, ecs::Entity text) {
  const auto* font = world.get<ui::TextFont>(text);
  return font && font->size.unit == ui::Val::Unit::Px ? font->size.value : 14.0f;
}

}  // namespace

// Centers the caret in its line, at 1.33 times the font size but no taller than the line. Font
// size 14 in a 24 pixel line at top 10 gives height 18.62 and top 12.69; a line height of 0 is
// raised to 15, which also caps the caret at 15.
CaretBox caret_box(float x, float line_top, float line_height, float font_size) {
  const float h = std::max(line_height, kMinLine);
  const float height = std::min(font_size * 1.33f, h);
  return CaretBox{x, line_top + (h - height) / 2, 2, height};
}

// Position is relative to the parent. CellOverlay lets clear_overlays find the quad later, and
// ignoring the pointer leaves clicks to the cell beneath.
ecs::Entity quad(ecs::World& world, ecs::Entity parent, ui::Color color, float left, float top, float width,
                 float height, float radius) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(left);
  node.top = ui::Val::px(top);
  node.width = ui::Val::px(width);
  node.height = ui::Val::px(height);
  const ecs::Entity e = world.spawn(std::move(node), CellOverlay{}, ui::BackgroundColor{color},
                                    ui::BorderRadius::px(radius), ui::Pickable::ignore());
  world.set_parent(e, parent);
  return e;
}

// Limited to quads under root, so other views keep theirs. Entities are gathered before any is
// despawned, to avoid changing the world during the query.
void clear_overlays(ecs::World& world, ecs::Entity root) {
  std::vector<ecs::Entity> gone;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<CellOverlay>>())
    if (input::under(world, e, root)) gone.push_back(e);
  for (ecs::Entity e : gone)
    if (world.is_alive(e)) world.despawn(e);
}

// Keeps one stamp per view between runs. Without an EditorStyle it returns before touching stamps
// or quads.
void draw_overlay(ecs::World& world, ecs::Local<OverlayStamps> stamps) {
  const auto* style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style) return;
  std::vector<ecs::Entity> views;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>, ecs::With<TableEditor>>()) views.push_back(e);
  bool redraw = false;
  // Views that went take their stamps with them.
  for (auto it = stamps->begin(); it != stamps->end();)
    it = world.is_alive(it->first) ? std::next(it) : stamps->erase(it);

  for (const ecs::Entity v : views) {
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    auto document = world.get_mut<doc::EditorDocument>(of->document);
    if (!document) continue;
    const tsr_blocks::Editor& editor = document->read().editor;
    const ecs::Entity root = world.get<View>(v)->root;
    const bool on_stage = world.get<View>(v)->on_stage;
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    // Stricter than the table bar's test, which also accepts the session's editor focus.
    const bool focused = host && host->accepts_input;

    // 1. A cell that no longer exists ends the edit.
    auto table_mut = world.get_mut<TableEditor>(v);
    TableEditor& table = table_mut->get();
    (void)table.validate(editor);

    // 2. The edited cell's laid-out text under this view.
    std::optional<ecs::Entity> text;
    std::optional<std::string> cell_text;
    // The selection is dereferenced only for an active table, and later uses are reached only when
    // this lookup returned text.
    if (table.active() && focused) cell_text = table.selection->cell.text(editor.blocks());
    if (cell_text) {
      for (auto [e, cell] : world.query<ecs::Entity, const tsr_editor_ui::table::TableCell>()) {
        if (!(cell == table.selection->cell) || !world.has<ui::TextLayoutInfo>(e)) continue;
        if (!input::under(world, e, root)) continue;
        text = e;
        break;
      }
    }
    // The frame is the text's direct parent. With no text or no parent, the boxes stay not laid
    // out and the removal branch below is taken.
    const auto* info = text ? world.get<ui::TextLayoutInfo>(*text) : nullptr;
    const ecs::Entity frame = text ? world.parent(*text).value_or(ecs::Entity{}) : ecs::Entity{};
    const Logical text_box = text ? logical(world, *text) : Logical{};
    const Logical frame_box = frame.is_null() ? Logical{} : logical(world, frame);

    // 9. No edited cell (or no focus): the overlay goes.
    if (!info || !info->layout || !text_box.laid_out || !frame_box.laid_out) {
      // Acts only if a stamp exists, so a view without an edited cell does not request a redraw on
      // each run. The outline is reset before the erase because the frame is read from the stamp.
      if (const auto found = stamps->find(v); found != stamps->end()) {
        outline(world, found->second.frame, ui::Color::none());
        stamps->erase(found);
        clear_overlays(world, root);
        redraw = true;
      }
      continue;
    }

    // 3. Redrawn only when what it shows changed.
    const auto selection = table.selection->normalized(*cell_text);
    // Text at (120, 80) in a frame at (112, 74) gives the offset (8, 6) used for the quads. The
    // frame's own window position is part of the stamp because scrolling and the input method area
    // depend on it, even when the quads would not move.
    OverlayStamp stamp{selection,
                       info->text,
                       frame,
                       text_box.min.x - frame_box.min.x,
                       text_box.min.y - frame_box.min.y,
                       text_box.size.x,
                       text_box.size.y,
                       frame_box.min.x,
                       frame_box.min.y};
    const auto found = stamps->find(v);
    if (found != stamps->end() && found->second == stamp) continue;
    // When the edit moves to another cell, the old frame loses its outline before the new one gets
    // it.
    if (found != stamps->end() && found->second.frame != frame) outline(world, found->second.frame, ui::Color::none());
    outline(world, frame, style->block_caret);
    (*stamps)[v] = stamp;
    clear_overlays(world, root);
    redraw = true;

    // 4, 5. The selection boxes, in the frame's coordinates.
    const ui::Vec2 origin{stamp.left, stamp.top};
    // An empty range draws no boxes, only the caret.
    const auto [start, end] = selection.range();
    if (start != end)
      for (const render::Rect& r : render::range_rects(*info, origin, start, end))
        (void)quad(world, frame, style->selection, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, 2);

    // 6. The caret.
    const float scale = info->scale_factor > 0 ? info->scale_factor : 1.0f;
    // Clamped to the text that was laid out, so a caret at 12 in a text of 9 bytes becomes 9.
    const auto caret_offset = static_cast<std::uint32_t>(std::min(selection.caret, info->text.size()));
    const ui::Rect at = info->caret(caret_offset, false);
    // Layout values are divided by the scale to get logical pixels: at scale 2, a line top of 60
    // becomes 30. A scale that is not positive was replaced by 1 above, which avoids dividing by
    // zero.
    float line_top = at.min.y / scale, line_height = (at.max.y - at.min.y) / scale;
    // Where line data exists, the whole line's box replaces the caret rectangle's vertical extent.
    // The index is clamped to the last line.
    if (!info->lines.empty()) {
      const auto& line = info->lines[std::min(info->line_of(caret_offset), info->lines.size() - 1)];
      line_top = line.top / scale;
      line_height = (line.bottom - line.top) / scale;
    }
    const CaretBox caret = caret_box(origin.x + at.min.x / scale, origin.y + line_top, line_height,
                                     font_px(world, *text));
    (void)quad(world, frame, style->block_caret, caret.left, caret.top, caret.width, caret.height, 1);

    // 7. The caret stays in view (a view on the stage does not scroll).
    const float caret_top = frame_box.min.y + caret.top, caret_bottom = caret_top + caret.height;
    // Scrolls by just the overshoot: a caret bottom of 620 against max_y 600 adds 20, a caret top
    // of 90 against min_y 100 subtracts 10, but never below 0. If both edges are exceeded, the
    // bottom one decides.
    if (host && !on_stage) {
      auto view = world.get_mut<View>(v);
      float scroll = view->read().scroll;
      if (caret_bottom > host->max_y) scroll += caret_bottom - host->max_y;
      else if (caret_top < host->min_y) scroll = std::max(0.0f, scroll - (host->min_y - caret_top));
      if (scroll != view->read().scroll) view->get().scroll = scroll;
    }

    // 8. The input method's window at the caret's left edge and bottom.
    const window::ImeArea area{frame_box.min.x + caret.left, caret_bottom, 0, 0};
    // The area is a point without size in window coordinates, and it is written only when it
    // differs from the window's current one.
    std::vector<ecs::Entity> windows;
    for (ecs::Entity w : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) windows.push_back(w);
    for (ecs::Entity w : windows)
      if (auto win = world.get_mut<window::Window>(w); win && !(win->read().ime_position == area))
        win->get().ime_position = area;
  }
  // One request covers all views, sent only if at least one overlay was drawn or removed.
  if (redraw) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::editor::table
