// A secondary click in an editor view: the view becomes active, the caret
// or the table cell editing moves to the place clicked (a click inside a
// selection keeps it), and the menu system gets the editor menu's variant
// for a selection, the caret, a table cell (with its merge actions) or an
// embedded object.
#include <algorithm>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/proofreading.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/context.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "tsr_editor_ui/table.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::editor::input {

namespace {

namespace doc = tsr_document_session::document;
namespace r = tsr_editor_ui::render;
namespace mc = tessarine::menu::context;

// A rectangle in physical pixels. All four edges count as inside, so a point on an edge shared by
// two boxes lies in both.
struct Box {
  ui::Vec2 min, size;
  bool contains(ui::Vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
  }
};
// Gives nothing for an entity that lacks a computed node or a global transform; callers treat that
// as not hit.
std::optional<Box> box_of(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return Box{r::text_origin(node->size, transform->translation()), node->size};
}

// Leaves the menu request in the Pending resource, created if absent. The variants used here are 0
// for a selection, 1 for the caret, 2 for a table cell and 3 for another embed. `at` is the
// click's own position, not the scaled point used for hit tests.
void request(ecs::World& world, std::uint8_t variant, std::array<float, 2> at,
             std::vector<tsr_design::popover::MenuItem> items = {}) {
  world.init_resource<mc::Pending>().set_with_items({mc::Kind::EditorText, variant}, at,
                                                    std::move(items));
}

// The grapheme cluster clicked at caret stop `offset`: the one after it,
// or before it when the point lay left of the stop or at the text's end.
proofreading::ByteRange clicked_cluster(std::string_view text, std::size_t offset, bool before) {
  // With stops 0, 1, 2 and 3, offset 1 gives 1 to 2, or 0 to 1 when `before` is set, and offset 3
  // gives 2 to 3 because nothing follows it. An offset between two stops moves up to the later
  // one. A single stop gives an empty range, as does an offset past the last stop.
  const auto stops = ui::grapheme_stops(text);
  const auto at = std::lower_bound(stops.begin(), stops.end(), static_cast<std::uint32_t>(offset));
  if (at == stops.end()) return {text.size(), text.size()};
  const bool back = (before || std::next(at) == stops.end()) && at != stops.begin();
  if (back) return {*std::prev(at), *at};
  if (std::next(at) == stops.end()) return {*at, *at};
  return {*at, *std::next(at)};
}

}  // namespace

// Copies the clicks out of the queue before acting, since handling them changes the world. A click
// can be dropped without effect in steps 1 to 3; one that gets past them changes focus and ends in
// exactly one menu request.
void context(ecs::World& world,
             ecs::Local<ecs::MessageCursor<tsr_design::context::ContextClick>> cursor) {
  std::vector<tsr_design::context::ContextClick> clicks;
  if (auto* q = world.messages<tsr_design::context::ContextClick>())
    cursor->read(*q, [&](const tsr_design::context::ContextClick& c) { clicks.push_back(c); });
  if (clicks.empty()) return;
  std::optional<float> scale;
  int windows = 0;
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    ++windows;
    scale = w.resolution.scale();
  }
  // The clicks have been read by now, so those that arrive without exactly one primary window are
  // discarded, not held for later.
  if (windows != 1) return;

  for (const auto& click : clicks) {
    // 1. The view: the clicked node or its nearest view ancestor.
    const auto found = context_target(world, click.target, [&](ecs::Entity e) {
      // A view that carries a stage text draft is passed over as a target.
      return world.has<View>(e) && !world.has<stage_text::Draft>(e);
    });
    if (!found) continue;
    const ecs::Entity v = *found;
    // 2. A document with its studio, and no presentation.
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    const ecs::Entity document = of->document;
    if (!world.has<doc::EditorDocument>(document) || !world.has<state::Studio>(document)) continue;
    if (world.contains_resource<engine::Presenting>()) continue;
    // 3. Not on the popups.
    const ui::Vec2 at{click.position[0], click.position[1]};
    // The popups are tested with the unscaled click position, before the conversion to physical
    // pixels in step 5. A click on one leaves focus, caret and menus as they are.
    const auto* menu = world.get<tsr_editor_ui::slash::SlashMenu>(v);
    if (menu && menu->is_active() && menu->contains(at.x, at.y)) continue;
    if (world.get<View>(v)->autocomplete.contains(at.x, at.y)) continue;

    // 4. The view takes the keys.
    world.init_resource<host::ActiveEditor>().view = v;
    world.get_mut<state::Studio>(document)->get().session().editor_focus = true;
    {
      View& view = world.get_mut<View>(v)->get();
      view.gutter_block.reset();
      view.autocomplete.dismiss();
    }
    // Clears the interface's own input focus, so that a control focused earlier does not hold it
    // alongside the editor.
    world.init_resource<ui::InputFocus>().clear();
    if (menu && menu->is_active()) world.get_mut<tsr_editor_ui::slash::SlashMenu>(v)->get().dismiss();

    // 5. Hit tests in physical px among this view's nodes.
    const ui::Vec2 point = at * *scale;
    const ecs::Entity root = world.get<View>(v)->root;
    tsr_blocks::Editor& editor = world.get_mut<doc::EditorDocument>(document)->get().editor;
    auto& table = world.get_mut<tsr_editor_ui::table::TableEditor>(v)->get();

    // 6. An embed.
    std::optional<std::pair<ecs::Entity, r::EmbedControl>> control;
    // The controls of all views come out of this query, so those outside this view's root are
    // skipped. The first one whose box holds the point wins.
    for (auto [e, c] : world.query<ecs::Entity, const r::EmbedControl>()) {
      if (!under(world, e, root)) continue;
      if (const auto b = box_of(world, e); b && b->contains(point)) {
        control = {e, c};
        break;
      }
    }
    std::optional<tsr_blocks::Embed> embed;
    // The control names its block by index and its embed by id. Both are looked up again in the
    // current blocks, and if either is not found the click is handled as a click on text.
    if (control && control->second.block < editor.blocks().size()) {
      const auto& block = editor.blocks()[control->second.block];
      for (const auto& em : block.embeds)
        if (em.id == control->second.embed) embed = em;
    }
    if (control && embed) {
      const std::size_t block_index = control->second.block;
      const std::uint64_t block_id = editor.blocks()[block_index].id;
      const auto edited = world.get<View>(v)->edited_cell;
      // The table counts as being edited only if the table editor is active and the view's edited
      // cell names the same block and embed.
      if (table.active() && edited && edited->block == block_index && edited->embed == embed->id) {
        // Another cell of the table being edited: editing moves there.
        std::optional<tsr_editor_ui::table::TableCell> hit;
        for (auto [e, cell] : world.query<ecs::Entity, const tsr_editor_ui::table::TableCell>()) {
          if (!world.has<r::CellFrame>(e) || !under(world, e, root)) continue;
          if (cell.block_id != block_id || cell.embed_id != embed->id) continue;
          if (const auto b = box_of(world, e); b && b->contains(point)) {
            hit = cell;
            break;
          }
        }
        // The point is on the table but in none of its cells. The cell being edited stays as it
        // is, and the menu comes without merge items.
        if (!hit) {
          request(world, 2, click.position);
          continue;
        }
        // A click in the cell already being edited leaves its editing state alone. For another
        // cell the caret goes to the table's offset, the table editor starts there, and
        // `edited_cell` is set to match, since the test above relies on that field.
        if (table.cell() != hit) {
          editor.move_cursor(block_index, embed->offset, false);
          (void)table.start(editor, block_index, embed->id, hit->row, hit->col, std::nullopt);
          world.get_mut<View>(v)->get().edited_cell =
              View::Cell{block_index, embed->id, hit->row, hit->col};
          world.get_mut<state::Studio>(document)->get().follow_editor_selection();
        }
        const auto session = world.get<state::Studio>(document)->session().id;
        request(world, 2, click.position,
                tsr_editor_ui::table::merge_menu(editor, session, *hit));
        continue;
      }
      // Any other embed ends table editing first, clearing both the table editor and the view's
      // record of the cell, and then puts the caret in front of the embed.
      table.finish();
      world.get_mut<View>(v)->get().edited_cell.reset();
      editor.move_cursor(block_index, embed->offset, false);
      using K = tsr_blocks::EmbedKind;
      const auto& kind = embed->kind;
      if (kind.is<K::Attachment>() || kind.is<K::Image>() || kind.is<K::InlineImage>() ||
          kind.is<K::Media>() || kind.is<K::Shape>()) {
        // An embed stands in the text as one U+FFFC character, which takes three bytes in UTF-8.
        // Extending the caret by 3 therefore selects exactly the embed: one at offset 10 becomes
        // the selection 10 to 13. Kinds not listed get only the caret.
        editor.move_cursor(block_index, embed->offset + 3, true);
        world.get_mut<state::Studio>(document)->get().follow_editor_selection();
      }
      request(world, 3, click.position);
      continue;
    }

    // 7. The text.
    table.finish();
    world.get_mut<View>(v)->get().edited_cell.reset();
    const View& view = *world.get<View>(v);
    std::optional<std::pair<std::size_t, ecs::Entity>> row_hit;
    for (const auto& [id, e] : view.rows) {
      const auto* row = world.get<r::Row>(e);
      const auto b = box_of(world, e);
      // Box edges are inclusive, so a point on the border of two rows hits both. The lower row
      // index wins, which makes the result independent of the map's order.
      if (row && b && b->contains(point) && (!row_hit || row->index < row_hit->first))
        row_hit = {row->index, e};
    }
    const auto selection = editor.selection();
    const bool selected = selection && selection->first != selection->second;
    // Beside or below the rows there is no place to move to, so caret and selection stay and only
    // the menu variant depends on them.
    if (!row_hit) {
      request(world, selected ? 0 : 1, click.position);
      continue;
    }
    const r::Row& row = *world.get<r::Row>(row_hit->second);
    const auto row_box = *box_of(world, row_hit->second);
    const auto* base_style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
    const tsr_editor_ui::style::EditorStyle style = base_style ? *base_style : tsr_editor_ui::style::EditorStyle{};
    std::size_t offset = 0;
    // Whether the point lies left of the caret stop it hit, so the
    // character clicked is the one before it.
    bool before = false;
    const auto* info = world.get<ui::TextLayoutInfo>(row.text);
    const auto text_box = box_of(world, row.text);
    // The distance from the row's left edge in logical pixels, to compare with the style's column.
    // A point left of the text column keeps offset 0 and counts as a click at the start of the
    // block.
    const float x = (point.x - row_box.min.x) / *scale;
    if (info && info->layout && text_box && x >= style.column(view.width).first) {
      const ui::Vec2 local = point - text_box->min;
      const std::uint32_t stop = info->hit(local);
      // The hit gives a stop in the laid-out text, and the row translates it into an offset in the
      // document's block.
      offset = row.document_offset(stop);
      before = local.x < info->caret(stop).min.x;
    }
    // The spelling and grammar items of the character clicked come first.
    std::vector<tsr_design::popover::MenuItem> items;
    if (const auto* checker = world.get_resource<proofreading::Checker>())
      items = proofreading::context_items(*checker, world, v, row,
                                          clicked_cluster(row.block.text, offset, before));
    const tsr_blocks::Position clicked{row.index, offset};
    // Both ends count as inside: with 2 to 5 selected in a block, a click at offset 5 still keeps
    // the selection.
    if (selected && selection->first <= clicked && clicked <= selection->second) {
      request(world, 0, click.position, std::move(items));
      continue;
    }
    editor.move_cursor(clicked.block, clicked.offset, false);
    world.get_mut<state::Studio>(document)->get().follow_editor_selection();
    request(world, 1, click.position, std::move(items));
  }
}

}  // namespace tessarine::editor::input
