// The light table's sheet: its header with the slide count, the size
// buttons and Done, the scrolling grid, the grid's geometry, the slide-down
// animation and the state dump's line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nodes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/layout/sheet_motion.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::lighttable {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace doc = tsr_document_session::document;
using tokens::Tok;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;

namespace {

// Builds one sheet over each new work area and moves it in and out as the chrome's light_table
// flag changes. The flag is the single source: animate compares it with the state kept on each
// sheet, does the one-off work of opening when they differ, and then lets the shared sheet motion
// run. The size buttons change just the size in the chrome, from which grid_geometry derives
// columns and cell width for sync. The grid is created empty here and filled by sync, which finds
// the scroll box, grid and count label by their marker components.
constexpr float kSheetSeconds = 0.2F;

using layout::nodes::child;

using nodes::text_node;

// Stores the size and nothing more; the cells follow when sync next works out the geometry. At a
// limit the size is unchanged and the chrome isn't written.
void on_size_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  const auto* button = world.get<SizeButton>(t.target());
  auto chrome = world.resource_mut<layout::Chrome>();
  if (button == nullptr || !chrome) return;
  const float size = stepped_size(chrome->read().light_table_size, button->step);
  if (size != chrome->read().light_table_size) chrome->get().light_table_size = size;
}

void spawn_sheet(ecs::World& world, ecs::Entity root) {
  const ecs::Entity header = world.spawn();
  world.set_parent(header, root);
  layout::pane_header(tokens::Bg{Tok(2)}, 16, 12).insert_into(world, header);
  const ecs::Entity title = text_node(world, header, tokens::ty::strong(), Tok(14), "Light Table");
  layout::nodes::edit_node(world, title, [](ui::Node& n) { n.flex_shrink = 0; });
  layout::gap(world, header, 8);
  ui::Node count_box;
  // Lets the count be clipped in a narrow header, while the title before it is set not to shrink.
  count_box.min_width = ui::Val::zero();
  count_box.overflow = ui::Overflow::clip();
  const ecs::Entity box = child(world, header, count_box);
  world.insert(box, ui::Pickable::ignore());
  // Empty until sync writes the number of slides into it.
  const ecs::Entity count = text_node(world, box, tokens::ty::body(), Tok(16));
  world.insert(count, LightSub{});
  layout::spacer(world, header);
  // The button carries the None command, as its work is done by the click observer, with
  // SizeButton giving the direction.
  const ecs::Entity smaller =
      layout::icon_btn(world, header, Command(Kind::None), "minus", "Smaller thumbnails", 24);
  world.insert(smaller, SizeButton{-1});
  world.observe(smaller, &on_size_click);
  layout::gap(world, header, 2);
  const ecs::Entity larger = layout::icon_btn(world, header, Command(Kind::None), "plus", "Larger thumbnails", 24);
  world.insert(larger, SizeButton{+1});
  world.observe(larger, &on_size_click);
  layout::gap(world, header, 2);
  layout::gap(world, header, 6);
  // Sends the same toggle that opens the table; commands closes it because it is open at that
  // moment.
  const ecs::Entity done = buttons::spawn_message_button(world, header, Command(Kind::LightTable), "Done",
                                                         buttons::ButtonStyle::Outlined());
  world.insert(done, tsr_design::tooltip::Tooltip::parse("Close the Light Table|esc"));

  ui::Node scroll;
  scroll.flex_grow = 1;
  // Without a zero minimum the box would grow to the height of its content and there would be
  // nothing to scroll.
  scroll.min_height = ui::Val::zero();
  scroll.overflow = ui::Overflow{ui::OverflowAxis::Visible, ui::OverflowAxis::Scroll};
  scroll.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity container = child(world, root, scroll);
  world.insert(container, tsr_design::popover::Scrollable{});
  world.insert(container, LightScroll{});

  ui::Node grid;
  grid.width = ui::Val::percent(100);
  // This padding and the column gap below are counted again as 48 and 20 in grid_geometry. Change
  // them together, or the rows will wrap at a different number of cells than the keys assume.
  grid.padding = ui::UiRect::all(ui::Val::px(24));
  grid.row_gap = ui::Val::px(24);
  grid.column_gap = ui::Val::px(20);
  grid.flex_direction = ui::FlexDirection::Row;
  grid.flex_wrap = ui::FlexWrap::Wrap;
  grid.align_items = ui::Align::FlexStart;
  grid.align_content = ui::Align::FlexStart;
  // Keeps the grid at its full height inside the scroll box.
  grid.flex_shrink = 0;
  const ecs::Entity g = child(world, container, grid);
  world.insert(g, tsr_design::reorder::ReorderGrid{});
  world.insert(g, LightGrid{});
}

// A missing Chrome counts as closed.
bool flag_of(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome != nullptr && chrome->light_table;
}

}  // namespace

std::string LightTable::describe(const layout::Chrome& chrome) const {
  if (!chrome.light_table) return "light table closed";
  char buffer[160];
  // The width shown is the one sync last stored, while the size is the wish from the chrome; they
  // differ because cells are widened to fill the row. snprintf cuts the text at the buffer's end.
  std::snprintf(buffer, sizeof buffer, "light table open \xC2\xB7 %zu cells \xC2\xB7 %zu columns \xC2\xB7 cell %.0fpx wide (size %.0f)",
                cells, columns, static_cast<double>(cell_width), static_cast<double>(chrome.light_table_size));
  return std::string(buffer) + " (the cells: LightCell nodes, tip \"Slide n \xC2\xB7 title\")";
}

std::optional<Geometry> grid_geometry(float width, float size) {
  // Written as a negation so that NaN is turned away along with widths under 20. sync treats the
  // empty result as not laid out yet.
  if (!(width >= 20)) return std::nullopt;
  const float inner = std::max(width - 48 - 1, 0.0F);
  const float s = std::clamp(size, kMinSize, kMaxSize);
  // n cells have n - 1 gaps, so one gap is added to the width before dividing by cell plus gap.
  // For width 1000 and s = 200, inner is 951 and 971 / 220 gives 4 columns.
  const float fit = std::floor((inner + 20) / (s + 20));
  Geometry g;
  g.columns = std::max<std::size_t>(fit > 0 ? static_cast<std::size_t>(fit) : 0, 1);
  const auto n = static_cast<float>(g.columns);
  // Shares what is left after the gaps: (951 - 60) / 4 = 222.75, floored to 222 so that the row
  // still fits. A cell is at least 60 wide even if the inner width is less.
  g.cell = std::max(std::floor((inner - (n - 1) * 20) / n), 60.0F);
  return g;
}

// A step of -1 or +1 moves by kSizeStep; the ends are clamped, so a step there returns the limit
// itself.
float stepped_size(float size, float step) { return std::clamp(size + step * kSizeStep, kMinSize, kMaxSize); }

void mount(ecs::World& world) {
  // Gathered before anything is spawned, so the query isn't open while the world changes.
  std::vector<ecs::Entity> added;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::WorkArea>>()) added.push_back(e);
  for (const ecs::Entity area : added) {
    const ecs::Entity root = layout::sheets::root_over(world, area);
    world.insert(root, tokens::Bg{Tok(0)});
    world.insert(root, tokens::ShadowTok{5});
    world.insert(root, ui::UiTransform{});
    world.insert(root, LightTableSheet{});
    spawn_sheet(world, root);
  }
}

void animate(ecs::World& world) {
  const bool open = flag_of(world);
  std::vector<ecs::Entity> sheets;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<LightTableSheet>>()) sheets.push_back(e);
  bool flipped = false;
  for (const ecs::Entity e : sheets) {
    // The sheet's own copy of the flag shows whether it has just been switched, so the opening
    // work below runs once and not on every update.
    if (world.get<LightTableSheet>(e)->open == open) continue;
    world.get_mut<LightTableSheet>(e)->get().open = open;
    flipped = true;
  }
  if (flipped && open) {
    // keys ignores the grid keys while a text field has the focus, so a field left focused in the
    // editor must let go.
    if (auto focus = world.resource_mut<ui::InputFocus>(); focus && focus->read().entity) (*focus)->clear();
    if (const auto entity = doc::active_document_entity(world); entity && world.is_alive(*entity))
      if (auto studio = world.get_mut<state::Studio>(*entity); studio && studio->read()->fx_preview)
        studio->get()->clear_preview();
    // A reveal brings the current slide into view, and forgetting the last click keeps one from an
    // earlier opening from counting as half of a double click.
    if (auto table = world.resource_mut<LightTable>()) {
      (*table)->reveal = true;
      (*table)->last_click.reset();
    }
  }
  // Keeps the hold equal to the flag on every run, not just on a switch, and writes only when they
  // differ.
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>();
      popover && popover->read().held("light-table") != open)
    (*popover)->hold("light-table", open);

  layout::sheets::slide<LightTableSheet>(world, sheets, open, flipped, kSheetSeconds);
}

// Puts the sheet at its end position with no motion. As open is set too, animate sees no switch
// afterwards and skips the opening work.
void snap_sheet(ecs::World& world) {
  const bool open = flag_of(world);
  std::vector<ecs::Entity> sheets;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<LightTableSheet>>()) sheets.push_back(e);
  for (const ecs::Entity e : sheets) world.get_mut<LightTableSheet>(e)->get() = LightTableSheet{open ? 1.0F : 0.0F, open};
}

bool animating(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome != nullptr && layout::sheets::moving<LightTableSheet>(world, chrome->light_table);
}

}  // namespace tessarine::lighttable
