/*
 * Floats a bar of row and column buttons above the table that holds the caret. On each run,
 * overlay derives the wanted bar from the active view, the caret's block and the table's laid-out
 * control, compares it with the cached BarCache, and then keeps, moves, replaces or removes the
 * bar. Each enabled button stores its list of choices when it is spawned, and a click hands that
 * list to the popover picker. The commands in the list carry the document revision they were built
 * for, so a new revision leads to a new bar.
 */
#include "tessarine/editor/table_controls.hpp"

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/render/row.hpp"

#include <algorithm>

#include "tsr_design/fonts.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::editor::table_controls {

namespace {

// Both helpers depend on the numeric order of GridEdit: even values insert, odd ones remove, and
// values below 2 act on rows. Value 3, for instance, removes a column. Reordering the enum would
// change labels, limits and choices without a compile error.
bool inserts(GridEdit edit) { return static_cast<int>(edit) % 2 == 0; }
bool rows(GridEdit edit) { return static_cast<int>(edit) < 2; }

}  // namespace

std::string label(GridEdit edit) {
  return std::string(inserts(edit) ? "+ " : "\u2212 ") + (rows(edit) ? "Row" : "Column") +
         " \u25BE";
}

std::string tooltip(GridEdit edit) {
  return std::string("Choose where to ") + (inserts(edit) ? "insert" : "remove") + " a " +
         (rows(edit) ? "row" : "column");
}

// Removal needs at least two rows or columns, so the last one cannot be removed from here; a count
// of 0 disables it as well.
bool enabled(GridEdit edit, const TableContext& table) {
  if (inserts(edit)) return true;
  return (rows(edit) ? table.rows : table.columns) > 1;
}

// Inserting into n rows offers n + 1 places, removing offers n. With 2 rows, insertion lists
// "Before row 1", "Before row 2" and "After row 2" as indices 0, 1 and 2, while removal lists "Row
// 1" and "Row 2" as 0 and 1. A disabled edit gives an empty list.
std::vector<tsr_design::form::spec::Choice> choices(GridEdit edit, const TableContext& table) {
  std::vector<tsr_design::form::spec::Choice> out;
  if (!enabled(edit, table)) return out;
  const std::size_t n = rows(edit) ? table.rows : table.columns;
  const std::string noun = rows(edit) ? "row" : "column";
  const std::string capital = rows(edit) ? "Row" : "Column";
  const std::size_t count = inserts(edit) ? n + 1 : n;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    if (!inserts(edit))
      text = capital + " " + std::to_string(i + 1);
    else if (i < n)
      text = "Before " + noun + " " + std::to_string(i + 1);
    else
      text = "After " + noun + " " + std::to_string(n);
    namespace command = tsr_app_commands::command;
    // The command takes the zero-based index i, although the visible text counts from one.
    const auto grid = command::Command::GridAt(
        command::payload::GridAt{table.session, table.block, table.embed, table.revision, edit, i});
    out.push_back(
        tsr_design::form::spec::Choice::new_(std::to_string(i), std::move(text)).with_action(grid));
  }
  return out;
}

// Rows may differ in length, so the longest one counts: lengths 2, 3 and 1 give 3 columns. No rows
// give 0.
std::size_t column_count(const std::vector<std::size_t>& row_lengths) {
  std::size_t n = 0;
  for (const std::size_t length : row_lengths) n = std::max(n, length);
  return n;
}

namespace {

namespace tokens = tsr_design::tokens;

// Propagation stops before the early return, so a click that opens nothing still does not reach
// the bar or its ancestors. The choices are copied out of GridButton, and the clicked button
// becomes the picker's anchor.
void open_picker(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  const auto* grid = world.get<GridButton>(t.target());
  auto* pickers = world.messages<tsr_design::popover::OpenPicker>();
  if (!grid || !pickers) return;
  tsr_design::popover::OpenPicker open;
  open.groups.push_back(tsr_design::form::spec::ChoiceGroup{"", grid->choices});
  open.anchor = t.target();
  open.field = tsr_design::form::field::FieldId(kPickerField);
  pickers->write(std::move(open));
}

}  // namespace

ecs::Entity button(ecs::World& world, ecs::Entity bar, GridEdit edit, const TableContext& table) {
  const bool on = enabled(edit, table);
  const ecs::Entity b = world.spawn();
  world.set_parent(b, bar);
  ui::Node node;
  node.height = ui::Val::px(24);
  node.flex_shrink = 0;
  node.padding = ui::UiRect{ui::Val::px(7), ui::Val::px(7), ui::Val::zero(), ui::Val::zero()};
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  world.insert(b, std::move(node));
  world.insert(b, ui::BorderRadius::px(5));
  world.insert(b, tokens::Bg{63});
  world.insert(b, tsr_design::tooltip::Tooltip::new_(tooltip(edit)));
  const ecs::Entity text = world.spawn();
  world.set_parent(text, b);
  const std::uint8_t fg = on ? kEnabledToken : kDisabledToken;
  tokens::text(label(edit), tokens::ty::small(), tokens::tok(fg, false)).insert_into(world, text);
  (*world.get_mut<ui::TextLayout>(text))->linebreak = ui::LineBreak::NoWrap;
  world.insert(text, tokens::Fg{fg});
  // The label ignores the pointer so that the click targets the button entity, which is where
  // GridButton is stored.
  world.insert(text, ui::Pickable::ignore());
  // A disabled button returns here, without a hover color, GridButton or click observer.
  if (!on) {
    world.insert(b, ui::Pickable::ignore());
    return b;
  }
  world.insert(b, tokens::HoverBg{6});
  world.insert(b, GridButton{edit, choices(edit, table)});
  world.observe(b, open_picker);
  return b;
}

// The position is relative to the parent, and kAbove lifts the bar over the table's top edge. A
// null parent leaves the bar without one.
ecs::Entity spawn_bar(ecs::World& world, ecs::Entity parent, float table_left, float table_top,
                      const TableContext& table) {
  const ecs::Entity bar = world.spawn();
  if (!parent.is_null()) world.set_parent(bar, parent);
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(table_left);
  node.top = ui::Val::px(table_top - kAbove);
  node.height = ui::Val::px(kHeight);
  node.padding = ui::UiRect::all(ui::Val::px(3));
  node.border = ui::UiRect::all(ui::Val::px(1));
  node.align_items = ui::Align::Center;
  node.column_gap = ui::Val::px(1);
  world.insert(bar, std::move(node));
  world.insert(bar, ui::BorderRadius::px(8));
  world.insert(bar, tokens::Bg{2});
  world.insert(bar, tokens::BorderTok{11});
  world.insert(bar, tokens::ShadowTok{5});
  world.insert(bar, ui::ZIndex{10});
  // This marker is how overlay finds existing bars again to move or despawn them.
  world.insert(bar, TableHud{});
  for (const GridEdit edit : kButtons) button(world, bar, edit, table);
  return bar;
}

}  // namespace tessarine::editor::table_controls

namespace tessarine::editor::table_controls {

// The cache persists between runs and describes the last bar built or moved. Whenever a lookup
// below fails, next stays empty, which removes the bar.
void overlay(ecs::World& world, ecs::Local<std::optional<BarCache>> cache) {
  namespace doc = tsr_document_session::document;
  const auto document = doc::active_document_entity(world);
  const auto* studio = document ? world.get<state::Studio>(*document) : nullptr;
  const auto* edited = document ? world.get<doc::EditorDocument>(*document) : nullptr;
  const auto* active = world.get_resource<host::ActiveEditor>();
  const std::optional<ecs::Entity> v = active ? active->view : std::nullopt;

  // 1. Wanted for the focused active view, not on the stage.
  bool wanted = false;
  if (studio && edited && v && world.is_alive(*v) && world.has<View>(*v) &&
      world.has<tsr_editor_ui::table::TableEditor>(*v)) {
    const auto* host = world.get<tsr_editor_ui::EditorHost>(*v);
    wanted = !world.get<View>(*v)->on_stage &&
             ((host && host->accepts_input) || studio->session().editor_focus);
  }
  // 2–4. The table under the caret and its laid-out control.
  std::optional<BarCache> next;
  TableContext table;
  ecs::Entity parent{};
  if (wanted) {
    const tsr_blocks::Editor& editor = edited->editor;
    const auto caret = editor.cursor();
    const auto* cells = world.get<tsr_editor_ui::table::TableEditor>(*v);
    // A caret index past the last block yields no bar instead of reading out of range.
    if (caret.block < editor.blocks().size()) {
      const auto& block = editor.blocks()[caret.block];
      std::optional<tsr_blocks::Embed> embed;
      const auto cell = cells->cell();
      for (const auto& e : block.embeds) {
        if (!e.kind.is<tsr_blocks::EmbedKind::Table>()) continue;
        // While a cell of this block is being edited, only the table holding that cell matches.
        // Otherwise the first table in the block is taken.
        if (cell && cell->block_id == block.id && cell->embed_id != e.id) continue;
        embed = e;
        break;
      }
      const ecs::Entity root = world.get<View>(*v)->root;
      if (embed) {
        // Embed controls sit in their row's text flow: the bar is placed
        // under the view's surface at the control's laid-out corner.
        const auto logical_min = [&](ecs::Entity n) -> std::optional<ui::Vec2> {
          // Turns the node's size and translation into a top-left corner in logical pixels. At a
          // scale factor of 2 the inverse is 0.5, so a physical x of 300 becomes 150. A node
          // without width counts as not laid out.
          const auto* cn = world.get<ui::ComputedNode>(n);
          const auto* tr = world.get<ui::UiGlobalTransform>(n);
          if (!cn || !tr || cn->size.x <= 0) return std::nullopt;
          return tsr_editor_ui::render::text_origin(cn->size, tr->translation()) *
                 cn->inverse_scale_factor;
        };
        for (auto [e, control] : world.query<ecs::Entity, const tsr_editor_ui::render::EmbedControl>()) {
          if (control.block != caret.block || control.embed != embed->id) continue;
          // Controls are searched across the whole world, so this keeps out one that belongs to
          // another view showing the same block.
          if (!input::under(world, e, root)) continue;
          const auto at = logical_min(e);
          const auto origin = logical_min(root);
          // The control exists but has no usable layout yet; next stays empty, and a later run can
          // place the bar.
          if (!at || !origin) break;
          parent = root;
          // The bar becomes a child of root, so its position must be relative to it: a control at
          // (150, 240) under a root at (50, 40) gives (100, 200).
          const ui::Vec2 corner = *at - *origin;
          // The dereference relies on the Table kind test made when embed was chosen.
          const auto& rows = *embed->kind.rows();
          std::vector<std::size_t> lengths;
          for (const auto& row : rows) lengths.push_back(row.size());
          table = TableContext{studio->session().id, block.id, embed->id, editor.revision(),
                               rows.size(), column_count(lengths)};
          next = BarCache{studio->session().id.value, block.id, embed->id, editor.revision(),
                          corner.x, corner.y};
          break;
        }
      }
    }
  }
  // Collected first so that nothing is despawned during the query. The list also shows whether the
  // bar still exists: with an unchanged cache but no bar left, it is built again.
  std::vector<ecs::Entity> bars;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<TableHud>>()) bars.push_back(e);
  // 5. Rebuilt only when what it was built for changed.
  if (*cache == next && (!next || !bars.empty())) return;
  // Leaves out left and top on purpose, so that a pure change of position can be told from a
  // change of table or revision.
  const auto same_table = [](const BarCache& a, const BarCache& b) {
    return a.session == b.session && a.block == b.block && a.embed == b.embed &&
           a.revision == b.revision;
  };
  // Only the position changed, so the one existing bar is moved. Its button entities survive, and
  // a picker anchored to one of them keeps its anchor. With no bar or several, the rebuild below
  // runs instead.
  if (next && *cache && same_table(**cache, *next) && bars.size() == 1) {
    if (auto node = world.get_mut<ui::Node>(bars.front())) {
      node->get().left = ui::Val::px(next->left);
      node->get().top = ui::Val::px(next->top - kAbove);
    }
    *cache = next;
    world.write_message(ecs::RequestRedraw{});
    return;
  }
  for (ecs::Entity e : bars)
    if (world.is_alive(e)) world.despawn(e);
  *cache = next;
  if (next) {
    (void)spawn_bar(world, parent, next->left, next->top, table);
    world.write_message(ecs::RequestRedraw{});
  }
}

}  // namespace tessarine::editor::table_controls
