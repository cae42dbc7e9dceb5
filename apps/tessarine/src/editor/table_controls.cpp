#include "tessarine/editor/table_controls.hpp"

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

bool enabled(GridEdit edit, const TableContext& table) {
  if (inserts(edit)) return true;
  return (rows(edit) ? table.rows : table.columns) > 1;
}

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
    const auto grid = command::Command::GridAt(
        command::payload::GridAt{table.session, table.block, table.embed, table.revision, edit, i});
    out.push_back(
        tsr_design::form::spec::Choice::new_(std::to_string(i), std::move(text)).with_action(grid));
  }
  return out;
}

std::size_t column_count(const std::vector<std::size_t>& row_lengths) {
  std::size_t n = 0;
  for (const std::size_t length : row_lengths) n = std::max(n, length);
  return n;
}

namespace {

namespace tokens = tsr_design::tokens;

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
  world.insert(text, ui::Pickable::ignore());
  if (!on) {
    world.insert(b, ui::Pickable::ignore());
    return b;
  }
  world.insert(b, tokens::HoverBg{6});
  world.insert(b, GridButton{edit, choices(edit, table)});
  world.observe(b, open_picker);
  return b;
}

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
  world.insert(bar, TableHud{});
  for (const GridEdit edit : kButtons) button(world, bar, edit, table);
  return bar;
}

}  // namespace tessarine::editor::table_controls
