/*
 * Builds the interface of an editor column and keeps its inline toolbar where there is room for
 * it. mount gives each newly added column a panel through spawn_panel, which stacks the header,
 * the second toolbar row, the link and find bars, the main area and the notes bar. The
 * InlineToolbar component put on the toolbar remembers its two possible parents and the separator.
 * fit_inline_toolbar reads it after layout, when widths are known, and moves the toolbar between
 * header and row.
 */
#include "tessarine/editor/panel.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/quick_layout/quick_layout.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_editor_ui/find.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace tessarine::editor::panel {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
using layout::Btn;
using layout::BtnKind;
using layout::Command;
using tokens::Tok;
using CK = Command::Kind;

namespace {

using tsr_design::nodes::node;

// Without shrinking, a group keeps its full width in a narrow header. fit_inline_toolbar relies on
// that: squeezed groups would measure too small and make the toolbar seem to fit.
ui::Node centred_fixed() {
  ui::Node n;
  n.flex_shrink = 0;
  n.align_items = ui::Align::Center;
  return n;
}

ui::Display shown(bool on) { return on ? ui::Display::Flex : ui::Display::None; }

// "Find|Ctrl+F", with the platform's label for the Find shortcut.
std::string find_tooltip() {
  const bool mac = platform::native::is_mac();
  const Command find(CK::Find);
  return "Find|" + menu::label_of(actions::shortcuts::shortcut_of(find, mac), mac);
}

// Children are added in screen order: left group, separator, slot, spacer, right group. The slot
// and the separator go back through the references, since the toolbar that uses them is made
// later. Anything new that takes up width here belongs in a ToolbarGroup, or the fit calculation
// won't count it.
void spawn_header(ecs::World& world, ecs::Entity column, ecs::Entity& slot,
                  ecs::Entity& separator) {
  const ecs::Entity header = world.spawn();
  world.set_parent(header, column);
  layout::pane_header(tokens::Bg{Tok(3)}, 16, 8).insert_into(world, header);
  world.insert(header, ToolbarHeader{});

  // The slide badge, the quick-layout button and the block style button.
  const ecs::Entity left = node(world, header, centred_fixed());
  world.insert(left, ToolbarGroup{});
  ui::Node badge_node;
  badge_node.height = ui::Val::px(18);
  // A minimum, not a fixed width: short numbers share one badge size and longer ones widen it.
  badge_node.min_width = ui::Val::px(22);
  badge_node.padding = ui::UiRect::horizontal(ui::Val::px(6));
  badge_node.flex_shrink = 0;
  badge_node.align_items = ui::Align::Center;
  badge_node.justify_content = ui::Align::Center;
  const ecs::Entity badge = node(world, left, badge_node);
  world.insert(badge, ui::BorderRadius::px(5));
  world.insert(badge, tokens::Bg{Tok(5)});
  (void)layout::label(world, badge, layout::Lbl{layout::LblKind::SlideNumber},
                      tokens::font_bold(11), Tok(15));
  layout::gap(world, left, 8);
  (void)quick_layout::mount(world, left);
  layout::gap(world, left, 4);
  layout::toolbar::spawn_block_style(world, left);

  ui::Node holder = centred_fixed();
  // Hidden at first because the toolbar starts in the second row; fit_inline_toolbar shows it when
  // the toolbar moves up.
  holder.display = ui::Display::None;
  separator = node(world, header, holder);
  layout::separator(world, separator, 18, 5);

  ui::Node slot_node;
  // A zero minimum lets the slot become narrower than its content instead of pushing the right
  // group out of the header.
  slot_node.min_width = ui::Val::zero();
  slot_node.align_items = ui::Align::Center;
  slot = node(world, header, slot_node);

  layout::spacer(world, header);

  // Find, the connections toggle and the comments toggle.
  ui::Node right_node = centred_fixed();
  right_node.column_gap = ui::Val::px(2);
  const ecs::Entity right = node(world, header, right_node);
  world.insert(right, ToolbarGroup{});
  (void)layout::icon_btn(world, right, Command(CK::Find), "search", find_tooltip(), 24);
  const ecs::Entity cables =
      layout::icon_btn(world, right, Command(CK::ToggleEditorCables), "cable",
                       "Show or hide editor-to-preview connections", 24);
  world.insert(cables, Btn::of(BtnKind::Cables));
  sync::comments::ui::sidebar_button(world, right);
}

}  // namespace

// The item count is passed separately because children without a measured width still take a gap.
// Groups of 120 and 80 with three items of 30 need 290, plus two gaps, plus kFixedNeed. Zero items
// are handled apart, as items - 1 would wrap around.
float needed_width(std::span<const float> group_widths, std::span<const float> item_widths,
                   std::size_t items) {
  float sum = 0;
  for (const float w : group_widths) sum += w;
  for (const float w : item_widths) sum += w;
  const float gaps = items == 0 ? 0 : kItemGap * float(items - 1);
  return sum + gaps + kFixedNeed;
}

// An exact match fits: 500 available for 500 needed puts the toolbar in the header.
bool fits(float available, float needed) {
  // Comparisons with NaN are false, so an unknown width keeps the row.
  return available >= needed;
}

// A single section, closed at first, whose one text row is bound to the slide's "notes" property.
// The row has no label of its own; the section title names it.
spec::Form notes_form() {
  namespace bindings = tsr_inspector_ui::bindings;
  spec::Form form;
  form.sections.push_back(spec::SectionSpec::new_("notes", "Speaker Notes")
                              .row(spec::RowSpec::new_("", bindings::property(bindings::Scope::Slide, "notes"),
                                                       spec::Control::Text{})
                                       .with_help("Notes for the presenter of this slide"))
                              .closed());
  return form;
}

// Returns the editor area. The parts become children of the column in the order they should
// appear, so moving a step also moves that part on screen. Nothing here looks for an existing
// panel, so a second call for the same column would add another one.
ecs::Entity spawn_panel(ecs::World& world, ecs::Entity column) {
  // 1. The toolbar header.
  ecs::Entity slot{}, separator{};
  spawn_header(world, column, slot, separator);

  // 2. The second toolbar row, where the inline toolbar starts.
  ui::Node row_node;
  row_node.padding = ui::UiRect{ui::Val::px(16), ui::Val::px(8), ui::Val::px(3), ui::Val::px(3)};
  row_node.border = ui::UiRect::bottom_(ui::Val::px(1));
  row_node.flex_shrink = 0;
  const ecs::Entity row = node(world, column, row_node);
  world.insert(row, tokens::Bg{Tok(3)});
  world.insert(row, tokens::BorderTok{Tok(11)});
  ui::Node toolbar_node;
  toolbar_node.min_width = ui::Val::zero();
  // In the second row the controls wrap onto more lines when the column is narrow.
  toolbar_node.flex_wrap = ui::FlexWrap::Wrap;
  toolbar_node.row_gap = ui::Val::px(4);
  // needed_width counts the same kItemGap, so the drawn gap and the calculated one must change
  // together.
  toolbar_node.column_gap = ui::Val::px(kItemGap);
  toolbar_node.align_items = ui::Align::Center;
  const ecs::Entity toolbar = node(world, row, toolbar_node);
  // These three entities are all fit_inline_toolbar needs to move the toolbar, so they must live
  // as long as it does.
  world.insert(toolbar, InlineToolbar{slot, row, separator});
  layout::toolbar::spawn_inline_controls(world, toolbar);

  // 3, 4. The link bar and the find bar. The editor area is spawned first,
  // on its own, so the find bar can be told which area it serves.
  (void)link::mount(world, column);
  ui::Node area_node;
  area_node.min_width = ui::Val::zero();
  // With a zero minimum, tall content can't stretch the area and push the notes bar down.
  area_node.min_height = ui::Val::zero();
  area_node.flex_grow = 1;
  // Spawned without a parent: the find bar needs this entity but stands above it, so the area is
  // attached only once the main area exists.
  const ecs::Entity area = world.spawn(area_node);
  world.insert(area, layout::EditorArea{});
  (void)tsr_editor_ui::find::spawn_bar(world, column, area);

  // 5. The main area: the editor area, and the comments sidebar beside it.
  ui::Node main_node;
  main_node.min_height = ui::Val::zero();
  main_node.flex_grow = 1;
  const ecs::Entity main = node(world, column, main_node);
  // Attached before the sidebar is mounted, which makes the area the first child of the main area.
  world.set_parent(area, main);
  sync::comments::ui::mount_sidebar(world, main);

  // 6. The notes bar with the speaker-notes form.
  ui::Node notes_node;
  notes_node.flex_direction = ui::FlexDirection::Column;
  notes_node.border = ui::UiRect::top_(ui::Val::px(1));
  // The notes bar keeps its height, and the main area gives way when the column is short.
  notes_node.flex_shrink = 0;
  const ecs::Entity notes = node(world, column, notes_node);
  world.insert(notes, tokens::Bg{Tok(3)});
  world.insert(notes, tokens::BorderTok{Tok(11)});
  world.insert(notes, layout::NotesBar{});
  ui::Node form_node;
  form_node.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity form = node(world, notes, form_node);
  world.insert(form, layout::NotesForm{});
  world.insert(form, notes_form());
  return area;
}

// The Added filter reports a column once, so it gets one panel. The columns are collected first
// because spawn_panel changes the world.
void mount(ecs::World& world) {
  std::vector<ecs::Entity> added;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::EditorColumn>>())
    added.push_back(e);
  for (ecs::Entity column : added) (void)spawn_panel(world, column);
}

namespace {

// The logical width of a laid-out node; none before its first layout.
std::optional<float> laid_out_width(const ecs::World& world, ecs::Entity e) {
  const auto* c = world.get<ui::ComputedNode>(e);
  if (!c) return std::nullopt;
  // Layout sizes are in physical pixels: 600 at a scale factor of 2 is 600 * 0.5, or 300 logical.
  return c->size.x * c->inverse_scale_factor;
}

}  // namespace

// Works in two passes: the first measures and decides while the query runs, the second changes
// parents and visibility.
void fit_inline_toolbar(ecs::World& world) {
  struct Move {
    ecs::Entity toolbar;
    InlineToolbar places;
    bool fit;
  };
  std::vector<Move> moves;
  for (const auto& [toolbar, places] : world.query<ecs::Entity, const InlineToolbar>()) {
    // The header the toolbar belongs to is the one holding its slot.
    const auto slot_parent = world.parent(places.header_slot);
    if (!slot_parent || !world.has<ToolbarHeader>(*slot_parent)) continue;
    const ecs::Entity header = *slot_parent;
    std::vector<float> groups, items;
    for (ecs::Entity child : world.children(header)) {
      // The slot is not a ToolbarGroup and must not be: once it holds the toolbar, its width would
      // be counted on top of the items. As it is, the need is the same in either place, so the
      // toolbar doesn't jump back and forth.
      if (!world.has<ToolbarGroup>(child)) continue;
      if (const auto w = laid_out_width(world, child)) groups.push_back(*w);
    }
    const auto children = world.children(toolbar);
    // Items are measured one by one, so wrapping in the second row doesn't alter the sum.
    for (ecs::Entity child : children) {
      if (const auto w = laid_out_width(world, child)) items.push_back(*w);
    }
    const float available = laid_out_width(world, header).value_or(NAN);
    const bool fit = fits(available, needed_width(groups, items, children.size()));
    const ecs::Entity target = fit ? places.header_slot : places.row;
    const auto parent = world.parent(toolbar);
    // A toolbar already in the right place is left alone, so a settled layout asks for no more
    // frames.
    if (parent && *parent == target) continue;
    moves.push_back({toolbar, places, fit});
  }
  for (const Move& m : moves) {
    // Row and separator switch in opposite directions along with the parent, so no empty row stays
    // behind when the toolbar moves up.
    layout::nodes::edit_node(world, m.places.row, [&](ui::Node& n) { n.display = shown(!m.fit); });
    layout::nodes::edit_node(world, m.places.separator,
                             [&](ui::Node& n) { n.display = shown(m.fit); });
    world.set_parent(m.toolbar, m.fit ? m.places.header_slot : m.places.row);
  }
  // This frame's layout is already done, so the new places show only after another frame.
  if (!moves.empty()) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::editor::panel
