// The pointer over editor views: a press puts the caret under it (a double
// click selects the word, a triple click the line or block), dragging
// extends the selection (by whole words or lines after a double or triple
// click), presses on embeds act on them, the gutter adds a paragraph or
// starts a block drag with auto-scroll, and the wheel scrolls the view.
#include <algorithm>
#include <cmath>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/table_controls.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/bindings.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "tsr_model/catalog.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::editor::input {

namespace {

namespace doc = tsr_document_session::document;
namespace r = tsr_editor_ui::render;
using tsr_blocks::Position;

// Logical px inside the host's top or bottom edge where a held block drag starts to scroll the
// view.
constexpr float kAutoScrollZone = 30;
// One step is this times the frame time, which is capped at 0.05 s, so the view moves at most 21
// px a frame.
constexpr float kAutoScrollSpeed = 420;  // logical px per second
// Logical px. The pointer must go farther than this from the press before a picture counts as
// dragged; exactly 4 px is still a click.
constexpr float kPictureDragSlop = 4;

// A laid-out node's rectangle. All four edges count as inside, so two touching rectangles both
// contain a point on their shared edge and the caller has to choose between them.
struct NodeRect {
  ui::Vec2 min, size;  // physical px
  bool contains(ui::Vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
  }
};
// Gives nothing until the entity has both a computed size and a transform, so callers skip nodes
// that have not been laid out yet.
std::optional<NodeRect> node_rect(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return NodeRect{r::text_origin(node->size, transform->translation()), node->size};
}

// The task or toggle block whose marker (the 28 px before the text of
// its first line) holds the point (physical px).
std::optional<std::size_t> marker_under(const ecs::World& world, const View& view, ui::Vec2 point) {
  // Rows are tested in map order and the first hit is returned. The band reaches left from the
  // text node but takes its height from the row, so both rectangles are needed.
  for (const auto& [id, e] : view.rows) {
    const auto* row = world.get<r::Row>(e);
    if (!row) continue;
    const auto tag = row->block.kind.tag;
    if (tag != tsr_blocks::BlockKind::Task && tag != tsr_blocks::BlockKind::Toggle) continue;
    const auto text = node_rect(world, row->text);
    const auto top = node_rect(world, e);
    const auto* node = world.get<ui::ComputedNode>(row->text);
    if (!text || !top || !node) continue;
    // The layout values in the row are logical, the point physical. The floor on the inverse
    // factor keeps a zero from dividing.
    const float scale = 1 / std::max(node->inverse_scale_factor, 1e-6f);
    // One line height from the top of the block box, so the space beside a wrapped second line
    // does not act as the marker.
    const float y0 = top->min.y + row->block_box.top * scale;
    const float y1 = y0 + row->block_box.line_height * scale;
    // At scale 2 with the text starting at x = 200, the band runs from 144 to 200, both ends
    // included.
    if (point.x >= text->min.x - 28 * scale && point.x <= text->min.x && point.y >= y0 &&
        point.y <= y1)
      return row->index;
  }
  return std::nullopt;
}

// The row under the point (physical px): its whole rectangle, or while a
// selection drag goes on only its vertical extent.
std::optional<ecs::Entity> row_under(const ecs::World& world, const View& view, ui::Vec2 point,
                                     bool vertical_only) {
  // Holds the hit with the lowest block index so far, which makes the result independent of the
  // map's order.
  std::optional<std::pair<std::size_t, ecs::Entity>> best;
  for (const auto& [id, e] : view.rows) {
    const auto* row = world.get<r::Row>(e);
    const auto rect = node_rect(world, e);
    if (!row || !rect) continue;
    // A drag that strays sideways out of the rows still finds the one at its height. Above or
    // below every row there is no hit, and the caller leaves the selection as it is.
    const bool hit = vertical_only ? point.y >= rect->min.y && point.y <= rect->min.y + rect->size.y
                                   : rect->contains(point);
    // The map has no order: the first block wins, as a scan in block
    // order would.
    if (hit && (!best || row->index < best->first)) best = {row->index, e};
  }
  return best ? std::optional(best->second) : std::nullopt;
}

// The word, line or block around `offset` of a block's text.
std::pair<Position, Position> unit_at(const std::string& text, std::size_t block,
                                      std::size_t offset, bool lines, bool code) {
  // Both ends lie in the same block. A selection over several blocks comes from joining two such
  // units in pointer().
  const auto range = tsr_editor_ui::bindings::unit_range(text, offset, false, lines, code);
  return {Position{block, range.first}, Position{block, range.second}};
}

// Brings the studio's selection in line with the text selection. Views on the stage and views
// carrying a draft are left out.
void follow(ecs::World& world, ecs::Entity document, const View& view, ecs::Entity v) {
  if (view.on_stage || world.has<stage_text::Draft>(v)) return;
  if (auto studio = world.get_mut<state::Studio>(document)) studio->get().follow_editor_selection();
}

// Selects an embed's placeholder (3 bytes).
void select_placeholder(ecs::World& world, ecs::Entity document, tsr_blocks::Editor& editor,
                        std::size_t block, std::size_t offset) {
  // The order matters: the first call drops the old selection and sets the anchor, the second
  // extends from it. A placeholder at offset 10 ends up selected as 10 to 13.
  editor.move_cursor(block, offset, false);
  editor.move_cursor(block, offset + 3, true);
  if (auto studio = world.get_mut<state::Studio>(document)) studio->get().follow_editor_selection();
}

}  // namespace

// Returns true when an embed used up the press, and pointer() then places no caret. The entity v
// must carry a View, which is read here without a check. The point arrives in logical px and is
// scaled to physical px for the hit tests.
bool embed_press(ecs::World& world, ecs::Entity v, ecs::Entity document, ui::Vec2 logical,
                 float scale) {
  auto doc_mut = world.get_mut<doc::EditorDocument>(document);
  if (!doc_mut) return false;
  tsr_blocks::Editor& editor = doc_mut->get().editor;
  const ecs::Entity root = world.get<View>(v)->root;
  const ui::Vec2 point = logical * scale;
  // Collected before any is acted on, because the handling below changes components and runs a
  // query of its own. The test against this view's root keeps out controls that belong to another
  // view.
  std::vector<std::pair<ecs::Entity, r::EmbedControl>> controls;
  for (auto [e, control] : world.query<ecs::Entity, const r::EmbedControl>())
    if (under(world, e, root)) controls.emplace_back(e, control);
  for (const auto& [e, control] : controls) {
    const auto rect = node_rect(world, e);
    if (!rect || !rect->contains(point)) continue;
    // 1. The embed must still be there.
    if (control.block >= editor.blocks().size()) continue;
    const tsr_blocks::Block& block = editor.blocks()[control.block];
    // Looked up by id, since a control stores a block index and the document may have changed
    // under it. A control with no matching embed is passed over and the next one is tried.
    const auto found = std::find_if(block.embeds.begin(), block.embeds.end(),
                                    [&](const auto& embed) { return embed.id == control.embed; });
    if (found == block.embeds.end()) continue;
    // A copy, because update_embed and the cursor moves below work on the editor that owns the
    // original. The pointers taken from its kind stay valid through those calls.
    const tsr_blocks::Embed embed = *found;
    View& view = world.get_mut<View>(v)->get();
    // 2. By kind.
    using K = tsr_blocks::EmbedKind;
    if (const auto* like = std::get_if<K::Like>(&embed.kind.value)) {
      // The count stops at the largest 32-bit value instead of wrapping round to 0.
      const std::uint32_t count = like->count == UINT32_MAX ? like->count : like->count + 1;
      editor.update_embed(control.block, embed.id, K::Like{count});
      return true;
    }
    if (const auto* attachment = std::get_if<K::Attachment>(&embed.kind.value)) {
      select_placeholder(world, document, editor, control.block, embed.offset);
      view.hint = "Attachment: " + attachment->name;
      return true;
    }
    if (embed.kind.is<K::Image>() || embed.kind.is<K::Media>()) {
      select_placeholder(world, document, editor, control.block, embed.offset);
      return true;
    }
    if (embed.kind.is<K::InlineImage>()) {
      select_placeholder(world, document, editor, control.block, embed.offset);
      // Selecting comes first and the drag is only armed here, with no target yet. If the button
      // goes up before the slop is passed, the press has just selected the picture.
      world.get_mut<View>(v)->get().picture_drag =
          PictureDrag{control.block, embed.id, logical, std::nullopt};
      return true;
    }
    if (const auto* shape = std::get_if<K::Shape>(&embed.kind.value)) {
      select_placeholder(world, document, editor, control.block, embed.offset);
      world.get_mut<View>(v)->get().hint =
          "Shape: " + tsr_model::catalog::catalog().title("shapes", shape->shape) +
          " (drawn on the slide; its options are in the inspector)";
      return true;
    }
    // Tables and charts open the cell under the pointer once laid out.
    const auto* grid = world.get<r::TableGrid>(e);
    const auto* rows = embed.kind.rows();
    // Without a grid or rows the loop goes on, so the press may still end up placing the caret.
    if (!grid || !rows) continue;
    // An empty table swallows the press here, because table_cell_at subtracts one from the row
    // count and needs at least one row.
    if (rows->empty()) return true;
    // The point is made relative to the embed's corner and turned back into logical px, the unit
    // the grid is measured in.
    const auto cell = table_cell_at(
        *grid, embed.kind, {(point.x - rect->min.x) / scale, (point.y - rect->min.y) / scale},
        rect->size.x / scale);
    // The hit cell is replaced by its anchor, so a press anywhere on merged cells opens the one
    // cell that stands for them.
    const tsr_editor_ui::table::TableCell anchor =
        tsr_editor_ui::table::TableCell{block.id, embed.id, cell.first, cell.second}.anchor(
            embed.kind);
    // Stays empty if the anchor cell has no entity in this view or no laid-out text yet. The cell
    // is then opened without a caret position from the pointer.
    std::optional<std::size_t> offset;
    for (auto [ce, tc] : world.query<ecs::Entity, const tsr_editor_ui::table::TableCell>()) {
      if (tc != anchor || !under(world, ce, root)) continue;
      const auto* info = world.get<ui::TextLayoutInfo>(ce);
      const auto* node = world.get<ui::ComputedNode>(ce);
      const auto* transform = world.get<ui::UiGlobalTransform>(ce);
      if (info && info->layout && node && transform)
        offset = tsr_editor_ui::table::hit_offset(*info, *node, *transform, point);
      break;
    }
    // The caret is put at the placeholder without a selection before the cell editor starts on it.
    editor.move_cursor(control.block, embed.offset, false);
    if (auto studio = world.get_mut<state::Studio>(document))
      studio->get().follow_editor_selection();
    if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(v))
      (void)table->get().start(editor, control.block, embed.id, anchor.row, anchor.col, offset);
    View& opened = world.get_mut<View>(v)->get();
    // Set after the cell is opened. pointer() clears this field before it calls embed_press, so
    // the value written here survives the press.
    opened.edited_cell = View::Cell{control.block, embed.id, anchor.row, anchor.col};
    opened.hint = embed.kind.is<K::Table>()
                      ? "Editing table \u2022 Tab next cell \u2022 Right-click for cell actions "
                        "\u2022 Esc finish"
                      : "Editing chart data \u2022 Tab next cell \u2022 Enter next row \u2022 Esc "
                        "finish";
    return true;
  }
  return false;
}

// Maps a point, in logical px from the embed's top left corner, to a row and column. The kind must
// have at least one row. Points outside the cells are clamped to the nearest one, so the row is
// always valid, while the column may lie past the end of a short row when merges widen the grid.
std::pair<std::size_t, std::size_t> table_cell_at(const r::TableGrid& grid,
                                                  const tsr_blocks::EmbedKind& kind, ui::Vec2 at,
                                                  float width) {
  const auto& rows = *kind.rows();
  // Row: the tops passed, a top equal to the point counting as passed.
  const float v = at.y - grid.title_height - 1;
  std::size_t passed = 0;
  for (float top : grid.offsets)
    if (top <= v) ++passed;
  // With tops 0, 30 and 60 and a value of 45, two tops are passed and the row is 1.
  std::size_t row = passed > 0 ? passed - 1 : 0;
  // Keeps the index valid even if the grid lists more tops than the table has rows.
  row = std::min(row, rows.size() - 1);
  // Columns: the longest row with merges, else the hit row's own length.
  std::size_t n = rows[row].size();
  const auto* formatting = kind.table_formatting();
  if (formatting && !formatting->coverage(rows).empty())
    for (const auto& cells : rows) n = std::max(n, cells.size());
  // An empty row counts as one column, which avoids dividing by zero here and wrapping below zero
  // in n - 1.
  n = std::max<std::size_t>(n, 1);
  // A width of 302 with 3 columns gives 100 px each. A point at x = 151 is then at 1.5 and falls
  // in column 1; at x = 302 it would be column 3 and is held at 2.
  const float column = (width - 2) / static_cast<float>(n);
  // Negative values are raised to 0 before the cast, as converting a negative float to an unsigned
  // integer is undefined.
  const float c = column > 0 ? std::max((at.x - 1) / column, 0.0f) : 0.0f;
  const std::size_t col = std::min(static_cast<std::size_t>(c), n - 1);
  return {row, col};
}

// Runs once over the views, and for each one the stages are tried in a fixed order: popovers,
// scrollbar, wheel, popups and table controls, a drag in progress, the press, then the caret. A
// stage that uses the pointer ends the turn with continue, so moving one changes which layer wins
// a press.
void pointer(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> wheel_cursor) {
  bool one_window = false;
  const auto cursor = cursor_of(world, one_window);
  float wheel = 0;
  if (auto* q = world.messages<window::MouseWheel>()) {
    // Read before the window check below, so wheel messages that arrive while there is no single
    // primary window are consumed and do not scroll later. Several messages in one frame add up.
    wheel_cursor->read(*q, [&](const window::MouseWheel& m) {
      wheel += wheel_pixels(
          m.y, m.unit == window::MouseScrollUnit::Line ? WheelUnit::Line : WheelUnit::Pixel,
          WheelArea::Editor);
    });
  }
  if (!one_window) return;
  const auto* buttons = world.get_resource<window::MouseButtons>();
  const bool pressed = buttons && buttons->just_pressed(window::MouseButton::Left);
  const bool held = buttons && buttons->pressed(window::MouseButton::Left);
  const bool released = buttons && buttons->just_released(window::MouseButton::Left);
  // Capped so that a long frame cannot throw an auto-scrolling drag far down the document.
  const float dt = [&] {
    const auto* time = world.get_resource<ecs::Time>();
    return time ? std::min(static_cast<float>(time->delta_secs()), 0.05f) : 0.0f;
  }();

  // The entities are gathered first because the loop body changes the world.
  std::vector<ecs::Entity> views;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) views.push_back(e);
  for (ecs::Entity v : views) {
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!host || !world.has<View>(v)) continue;
    // 1. Popovers.
    bool press_on_popover = false;
    if (const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>()) {
      // A one-block view keeps working beside the code-animations popover. The other views stop
      // completely while that one is held, but with a different popover open they lose just the
      // press and the wheel still scrolls them.
      if (world.get<View>(v)->one_block) {
        if (popovers->blocks_input_except("code-animations")) continue;
      } else {
        if (popovers->held("code-animations")) continue;
        press_on_popover = pressed && popovers->is_open();
      }
    }
    // 2. The document.
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    const ecs::Entity document = of->document;
    if (!world.has<doc::EditorDocument>(document)) continue;
    const auto* base_style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
    const tsr_editor_ui::style::EditorStyle style =
        !base_style                    ? tsr_editor_ui::style::EditorStyle{}
        : world.get<View>(v)->on_stage ? base_style->for_stage()
                                       : *base_style;
    // 4–5. Flag upkeep; the scrollbar may own this frame.
    {
      View& view = world.get_mut<View>(v)->get();
      // A new press or a raised button ends the old selection drag. This comes before the
      // scrollbar check, so the flag is also cleared in frames the scrollbar owns.
      if (view.pointer_selecting && (pressed || !held)) view.pointer_selecting = false;
      if (view.scrollbar_took_pointer) continue;
    }
    // Logical px, the same unit as the cursor's position.
    const ui::Rect rect{{host->min_x, host->min_y}, {host->max_x, host->max_y}};
    const auto* menu = world.get<tsr_editor_ui::slash::SlashMenu>(v);
    const bool in_menu =
        cursor && menu && menu->is_active() && menu->contains(cursor->at.x, cursor->at.y);
    const bool inside = cursor && rect.contains(cursor->at);
    // 6. Hover and wheel.
    {
      View& view = world.get_mut<View>(v)->get();
      // Popups lying over the text keep the wheel to themselves.
      const bool hovered =
          inside && !in_menu && !view.autocomplete.contains(cursor->at.x, cursor->at.y);
      if (hovered && wheel != 0) {
        // Positive wheel y scrolls up: the content moves down.
        view.scroll = std::min(std::max(view.scroll - wheel / cursor->scale, 0.0f),
                               std::max(view.heights.total() - view.viewport_height, 0.0f));
        // A caret reveal still waiting would pull the view back from where the wheel put it.
        view.reveal_pending = false;
      }
    }
    // 7–9. Nothing more without the pointer, on a popover or the slash
    // menu, or over the table's own controls.
    if (!cursor || press_on_popover || in_menu) continue;
    if (inside) {
      bool on_hud = false;
      for (auto [e, node, transform] :
           world.query<ecs::Entity, const ui::ComputedNode, const ui::UiGlobalTransform,
                       ecs::With<table_controls::TableHud>>()) {
        (void)e;
        const float inv = node.inverse_scale_factor;
        // The transform gives the node's centre, so the box is the centre plus and minus half the
        // size, all in logical px.
        const ui::Vec2 centre = transform.translation() * inv;
        const ui::Vec2 half = node.size * inv * 0.5f;
        if (cursor->at.x >= centre.x - half.x && cursor->at.x <= centre.x + half.x &&
            cursor->at.y >= centre.y - half.y && cursor->at.y <= centre.y + half.y)
          on_hud = true;
      }
      if (on_hud) continue;
    }

    tsr_blocks::Editor* edited = editor_of(world, v);
    if (!edited) continue;
    tsr_blocks::Editor& editor = *edited;

    // The autocomplete popup.
    {
      View& view = world.get_mut<View>(v)->get();
      // The popup ends the turn for a pointer over it whether or not the click is accepted, so the
      // text beneath never receives that press.
      if (view.autocomplete.contains(cursor->at.x, cursor->at.y)) {
        const auto* table = world.get<tsr_editor_ui::table::TableEditor>(v);
        if (pressed && host->accepts_input && !(table && table->active())) {
          const auto& vim = world.get<tsr_editor_ui::EditorVim>(v)->adapter;
          const bool inserting = vim.enabled() && std::string_view(vim.mode()) == "INSERT";
          // A completion that is taken changes the text, hence the cleared input rules and the
          // request to bring the caret back into view.
          if (view.autocomplete.click(editor, inserting, cursor->at.x, cursor->at.y)) {
            view.input_rules.clear();
            view.reveal_pending = true;
          }
        }
        continue;
      }
      if (pressed) {
        if (view.autocomplete.is_active()) view.autocomplete.dismiss();
        if (inside) view.vertical_goal.reset();
      }
    }

    // Dispatch by drag state: an inline picture, a block by its grip.
    if (world.get<View>(v)->picture_drag) {
      picture_drag_step(world, v, document, cursor->at, cursor->scale, inside, held, released);
      continue;
    }
    if (world.get<View>(v)->grip_block) {
      View& view = world.get_mut<View>(v)->get();
      if (held) {
        const float y = cursor->at.y;
        // For a host from y = 100 to 700, y = 120 scrolls up, y = 690 scrolls down and y = 400
        // does neither. Positions beyond the edges count too, so dragging past the view keeps it
        // moving.
        const float speed = y < rect.min.y + kAutoScrollZone   ? -kAutoScrollSpeed
                            : y > rect.max.y - kAutoScrollZone ? kAutoScrollSpeed
                                                               : 0.0f;
        // The upper bound is kept at 0 or more, because clamp requires it not to be below the
        // lower one.
        view.scroll = std::clamp(view.scroll + speed * dt, 0.0f,
                                 std::max(view.heights.total() - view.viewport_height, 0.0f));
        view.reveal_pending = false;
        // Subtracting the host's top and adding the scroll turns the pointer's height into a
        // height in the content. The result is the gap between blocks nearest to use for the drop.
        view.drop_target = navigation::boundary(view.heights, y - rect.min.y + view.scroll);
        // Asks for another frame, so scrolling goes on while the mouse rests near an edge and
        // sends no events.
        world.write_message(ecs::RequestRedraw{});
      }
      if (released) {
        const std::size_t dragged = *view.grip_block;
        view.grip_block.reset();
        if (inside) {
          // Worked out again from the release point instead of taken from the last drop target.
          const std::size_t gap =
              navigation::boundary(view.heights, cursor->at.y - rect.min.y + view.scroll);
          // Taking the block out moves the later ones up by one. Block 2 dropped in gap 5 becomes
          // block 4, while gaps 2 and 3 both give 2 and nothing moves.
          const std::size_t to = dragged < gap ? gap - 1 : gap;
          if (to != dragged) editor.move_block(dragged, to);
        }
        view.drop_target.reset();
        view.pointer_selecting = false;
      }
      continue;
    }
    const bool selecting = world.get<View>(v)->pointer_selecting;
    // Past these two checks there is either a press inside the view or a running selection drag. A
    // press cleared the drag flag above, so it cannot get through from outside.
    if (!inside && !selecting) continue;
    if (!pressed && !selecting) continue;

    // Press steps.
    if (pressed) {
      View& view = world.get_mut<View>(v)->get();
      view.input_rules.clear();
      // A press on a task's checkbox or a toggle's disclosure acts on it.
      if (const auto marker = marker_under(world, view, cursor->physical())) {
        editor.activate_block(*marker);
        view.reveal_pending = true;
        continue;
      }
      // The press leaves a table cell and the slash menu.
      if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(v);
          table && table->read().active())
        table->get().finish();
      if (menu && menu->is_active())
        world.get_mut<tsr_editor_ui::slash::SlashMenu>(v)->get().dismiss();
      view.edited_cell.reset();
      if (embed_press(world, v, document, cursor->at, cursor->scale)) {
        world.get_mut<View>(v)->get().reveal_pending = true;
        continue;
      }
    }

    // Rows.
    View& view = world.get_mut<View>(v)->get();
    // A press needs the whole row rectangle, a running drag just its height.
    const auto row_entity = row_under(world, view, cursor->physical(), !pressed);
    if (!row_entity) continue;
    const r::Row row = *world.get<r::Row>(*row_entity);
    // 1. The gutter band left of the text column.
    if (pressed && !view.on_stage && !world.has<stage_text::Draft>(v)) {
      // row_under returns only entities that have a rectangle, so this one can be read directly.
      const auto row_rect = *node_rect(world, *row_entity);
      const float x = (cursor->physical().x - row_rect.min.x) / cursor->scale;
      const float y = (cursor->physical().y - row_rect.min.y) / cursor->scale;
      const float c = style.column(view.width).first;
      // The band is half-open: with the column at 120 and a margin of 60 it takes x from 60 up to,
      // but not including, 120.
      if (x >= c - style.margin_left && x < c && row.index < editor.blocks().size()) {
        const auto buttons = render::gutter_buttons(view, style, editor.blocks()[row.index],
                                                    row.index, editor.blocks().size());
        const float block_top = row.index < view.heights.len() ? view.heights.top(row.index) : 0.0f;
        // The button's y is measured in the view. Adding the scroll and taking off the block's top
        // makes it relative to the row: 50 + 200 - 230 gives 20.
        const float ry = buttons.add.y + view.scroll - block_top;
        if (x >= buttons.add.x && x < buttons.add.x + render::kGutterButtonSize.x && y >= ry &&
            y < ry + render::kGutterButtonSize.y) {
          editor.insert_paragraph_after(row.index);
          view.reveal_pending = true;
          continue;
        }
        // Anywhere else in the band the block is picked up by its grip.
        view.grip_block = view.drop_target = row.index;
        view.move_visual(editor, row.index, 0, false, false);
        view.move_visual(editor, row.index, editor.blocks()[row.index].text.size(), false, true);
        follow(world, document, view, v);
        continue;
      }
    }
    // 2. The text position under the pointer, in the row's laid-out text.
    const auto* info = world.get<ui::TextLayoutInfo>(row.text);
    const auto text_rect = node_rect(world, row.text);
    if (!info || !info->layout || !text_rect) continue;
    // The hit test works in physical px from the text node's corner, and document_offset turns its
    // result into an offset in the block.
    const std::optional<Position> text_hit =
        Position{row.index, row.document_offset(info->hit(cursor->physical() - text_rect->min))};
    if (!text_hit) continue;
    const Position at = *text_hit;
    const auto* keys = world.get_resource<window::KeyCodeInput>();
    const bool shift = keys && (keys->pressed(window::KeyCode::ShiftLeft) ||
                                keys->pressed(window::KeyCode::ShiftRight));
    // The document's current text is preferred; the row's own copy serves when the block index no
    // longer exists.
    const std::string& unit_text =
        at.block < editor.blocks().size() ? editor.blocks()[at.block].text : row.block.text;
    // Stage views and drafts use the code rule for units, so a triple click there takes a line and
    // not the whole block.
    const bool code = view.on_stage || world.has<stage_text::Draft>(v) ||
                      row.block.kind.tag == tsr_blocks::BlockKind::Code;
    // 3. A multi-click memory holds while the selection is the one it left.
    const bool valid = view.multi_click && view.multi_click->anchor == editor.anchor() &&
                       view.multi_click->caret == editor.cursor();
    // Must be called after the selection is made, since it stores the anchor and caret as they
    // stand. Stored earlier, they would not match on the next frame.
    const auto record = [&](std::pair<Position, Position> unit, bool lines) {
      view.multi_click = MultiClick{editor.anchor(), editor.cursor(), unit, lines};
    };
    // Places the anchor, then extends to the head. When both are equal, as in an empty block, just
    // the caret is set.
    const auto select_from = [&](Position anchor, Position head) {
      view.anchor_memory.reset();
      editor.move_cursor(anchor.block, anchor.offset, false);
      view.caret_memory = VisualMemory{anchor.block, anchor.offset, editor.revision(), false};
      if (head != anchor) view.move_visual(editor, head.block, head.offset, false, true);
    };
    if (valid && (!pressed || shift)) {
      // 7. Extend by whole units from the recorded one.
      const MultiClick memory = *view.multi_click;
      const auto unit = unit_at(unit_text, at.block, at.offset, memory.lines, code);
      // The unit first clicked always goes in beside the one now under the pointer, so that word
      // or line stays part of the selection. Words at 4 to 9 and 15 to 20, for example, are joined
      // into one range.
      const auto [anchor, head] = tsr_editor_ui::bindings::extend_by_unit(memory.unit, unit);
      // Without a selection there is no anchor, and the caret stands in for it.
      const auto current = editor.anchor().value_or(editor.cursor());
      if (anchor != current || head != editor.cursor()) select_from(anchor, head);
      // Keeps the original unit but stores the new ends, or the memory would be judged stale on
      // the next frame.
      record(memory.unit, memory.lines);
    } else if (!pressed) {
      view.multi_click.reset();
      const auto caret = editor.cursor();
      // A pointer resting on the same position causes no further cursor moves.
      if (caret != at) view.move_visual(editor, at.block, at.offset, false, true);
    } else if (shift) {
      // The count starts over, so a shift press is not the first half of a double click.
      view.clicks = Clicks{};
      view.multi_click.reset();
      view.move_visual(editor, at.block, at.offset, false, true);
    } else {
      // 6. Count the click.
      const auto* settings = world.get_resource<ui::PickingSettings>();
      // The platform's double-click interval is used if it is known, otherwise the built-in
      // default.
      const auto interval = settings ? settings->multi_click_interval
                                     : std::chrono::nanoseconds(kDefaultClickInterval);
      const std::uint8_t count =
          view.clicks.press(stage::ZoomClock::now(world), interval, cursor->at);
      if (count == 1) {
        view.multi_click.reset();
        view.move_visual(editor, at.block, at.offset, false, false);
      } else {
        // Two clicks take the word, three or more the line of code or the
        // whole block.
        const bool lines = count >= 3;
        const auto unit = unit_at(unit_text, at.block, at.offset, lines, code);
        select_from(unit.first, unit.second);
        record(unit, lines);
      }
    }
    view.reveal_pending = true;
    // 8. The stage selects what the text selection covers.
    if (pressed) follow(world, document, view, v);
    // 9. A press starts a selection drag that lasts while the button is held.
    view.pointer_selecting = held;
  }
}

// One frame of dragging an inline picture. picture_drag must be set, as it is read without a
// check. While held it keeps the drop target up to date, and on release it moves the picture and
// ends the drag.
void picture_drag_step(ecs::World& world, ecs::Entity v, ecs::Entity document, ui::Vec2 logical,
                       float scale, bool inside, bool held, bool released) {
  auto doc_mut = world.get_mut<doc::EditorDocument>(document);
  if (!doc_mut) return;
  tsr_blocks::Editor& editor = doc_mut->get().editor;
  View& view = world.get_mut<View>(v)->get();
  PictureDrag& drag = *view.picture_drag;
  const float dx = logical.x - drag.press.x, dy = logical.y - drag.press.y;
  // A move of 3 px each way is about 4.2 px and starts the drag.
  if (held && std::sqrt(dx * dx + dy * dy) > kPictureDragSlop) {
    // Starts empty each time, so leaving the view or passing over a block that refuses pictures
    // clears the earlier target.
    std::optional<Position> target;
    if (inside) {
      const ui::Vec2 point = logical * scale;
      std::optional<std::pair<std::size_t, Position>> best;
      for (const auto& [id, e] : view.rows) {
        const auto* row = world.get<r::Row>(e);
        const auto rect = node_rect(world, e);
        // Uses just the height of the row, so a pointer beside the text still finds a place in it.
        // As in row_under, the lowest block index wins.
        if (!row || !rect || point.y < rect->min.y || point.y > rect->min.y + rect->size.y)
          continue;
        if (!accepts_picture(row->block)) continue;
        const auto* info = world.get<ui::TextLayoutInfo>(row->text);
        const auto text_rect = node_rect(world, row->text);
        if (!info || !info->layout || !text_rect) continue;
        if (!best || row->index < best->first)
          best = {row->index,
                  Position{row->index, row->document_offset(info->hit(point - text_rect->min))}};
      }
      if (best) target = best->second;
    }
    drag.target = target;
    world.write_message(ecs::RequestRedraw{});
  }
  if (released) {
    // Copied because drag refers into the optional that is reset below, and the target is still
    // read after that.
    const PictureDrag done = drag;
    // Letting go outside the view or without a target leaves the picture where it was.
    if (inside && done.target)
      editor.move_inline_image(done.block, done.embed, done.target->block, done.target->offset);
    view.picture_drag.reset();
    if (done.target) view.reveal_pending = true;
  }
}

// Refuses code, image and table blocks, separators, and blocks holding an image, table or media
// embed. Blocks whose embeds are of other kinds, such as another inline picture, still accept one.
bool accepts_picture(const tsr_blocks::Block& block) {
  using Tag = tsr_blocks::BlockKind::Tag;
  const Tag tag = block.kind.tag;
  if (tag == Tag::Code || tag == Tag::Image || tag == Tag::Table || block.is_separator())
    return false;
  return std::none_of(block.embeds.begin(), block.embeds.end(), [](const auto& embed) {
    return embed.kind.template is<tsr_blocks::EmbedKind::Image>() ||
           embed.kind.template is<tsr_blocks::EmbedKind::Table>() ||
           embed.kind.template is<tsr_blocks::EmbedKind::Media>();
  });
}

// Two results in one: window_found is true for exactly one primary window, and the return value is
// empty if the pointer is not inside it. pointer() needs the difference, because without a cursor
// it still does its flag upkeep.
std::optional<Cursor> cursor_of(ecs::World& world, bool& window_found) {
  window_found = false;
  std::optional<Cursor> out;
  int windows = 0;
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    ++windows;
    if (!w.cursor_position) continue;
    const auto [px, py] = *w.cursor_position;
    // Compared in physical px with the far edges left out: in a window 1920 wide, x = 1919 is
    // inside and 1920 is not.
    if (px < 0 || py < 0 || px >= static_cast<float>(w.resolution.physical_width) ||
        py >= static_cast<float>(w.resolution.physical_height))
      continue;
    const float s = w.resolution.scale();
    // The position is stored in logical px together with the scale: physical 300 at scale 1.5
    // becomes 200.
    out = Cursor{{px / s, py / s}, s};
  }
  window_found = windows == 1;
  return window_found ? out : std::nullopt;
}

}  // namespace tessarine::editor::input
