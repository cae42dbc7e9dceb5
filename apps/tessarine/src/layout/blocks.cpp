/*
 * Spawns the small building blocks of the window's bars: gaps, spacers, separators, labels,
 * buttons and pane headers. Each spawning function creates an entity under the given parent and
 * attaches layout, colour tokens and picking behaviour. Labels and pills also carry the Lbl or Btn
 * value by which update_chrome later finds them, so their text and state here are only starting
 * values.
 */
#include "tessarine/layout/blocks.hpp"

#include <string>

#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::layout {

namespace tokens = tsr_design::tokens;
using tokens::Tok;

namespace {

// A null parent leaves the new entity without one.
ecs::Entity child(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity e = world.spawn();
  if (!parent.is_null()) world.set_parent(e, parent);
  return e;
}

}  // namespace

void gap(ecs::World& world, ecs::Entity parent, float width) {
  const ecs::Entity e = child(world, parent);
  ui::Node n;
  n.width = ui::Val::px(width);
  // Without this a crowded row would squeeze the gap below its width.
  n.flex_shrink = 0;
  world.insert(e, n);
  world.insert(e, ui::Pickable::ignore());
}

void spacer(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity e = child(world, parent);
  ui::Node n;
  // The zero minimum lets the spacer collapse completely, while the grow factor makes it take the
  // free space in the row. Two spacers in one row share that space equally.
  n.min_width = ui::Val::zero();
  n.flex_grow = 1;
  world.insert(e, n);
  world.insert(e, ui::Pickable::ignore());
}

void separator(ecs::World& world, ecs::Entity parent, float height, float margin) {
  const ecs::Entity e = child(world, parent);
  ui::Node n;
  n.width = ui::Val::px(1);
  n.height = ui::Val::px(height);
  n.margin = ui::UiRect::horizontal(ui::Val::px(margin));
  n.flex_shrink = 0;
  world.insert(e, n);
  world.insert(e, tokens::Bg{Tok(11)});
  world.insert(e, ui::Pickable::ignore());
}

// Starts with an empty string; update_chrome fills it by the Lbl stored on the entity.
ecs::Entity label(ecs::World& world, ecs::Entity parent, Lbl kind, ui::TextFont font, Tok fg) {
  const ecs::Entity e = child(world, parent);
  world.insert(e, ui::Node{});
  tokens::text(std::string(), font, tokens::tok(fg, false)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  world.insert(e, ui::Pickable::ignore());
  world.insert(e, kind);
  return e;
}

ecs::Entity icon_btn(ecs::World& world, ecs::Entity parent, const Command& command,
                     std::string_view icon, std::string_view caption, float width) {
  namespace buttons = tsr_design::form::controls::buttons;
  // Icon and caption travel in one string: "play" and "Run" become "icon:play Run".
  const std::string text = "icon:" + std::string(icon) + " " + std::string(caption);
  return buttons::spawn_button(world, parent, tsr_design::action::Action::from(command), text,
                               buttons::ButtonStyle::Icon(width));
}

ecs::Entity pill_button(ecs::World& world, ecs::Entity parent, Btn role, const Command& command,
                        std::string_view caption, std::string_view tooltip) {
  const ecs::Entity pill = child(world, parent);
  ui::Node n;
  n.height = ui::Val::px(20);
  n.padding = ui::UiRect::horizontal(ui::Val::px(7));
  n.column_gap = ui::Val::px(5);
  n.align_items = ui::Align::Center;
  world.insert(pill, n);
  world.insert(pill, ui::BorderRadius::px(5));
  world.insert(pill, tokens::Bg{Tok(63)});
  world.insert(pill, tokens::HoverBg{Tok(6)});
  world.insert(pill, tokens::PressedBg{Tok(7)});
  world.insert(pill, tokens::SelectedBg{Tok(24)});
  world.insert(pill, tokens::SelectedHoverBg{Tok(25)});
  // Present from the start with neutral values; update_chrome then overwrites both for entities
  // with a Btn.
  world.insert(pill, tokens::Selected{false});
  world.insert(pill, tokens::Disabled{false});
  world.insert(pill, role);
  world.insert(pill, tsr_design::tooltip::Tooltip::parse(tooltip));
  // The command is captured by copy because the handler outlives this call. Propagation stops
  // before the disabled check, so a click on a disabled pill does not reach its ancestors either.
  world.observe(pill, [command](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    if (const auto* d = w.get<tokens::Disabled>(t.target()); d && d->value) return;
    (void)w.write_message(command);
  });
  const ecs::Entity text = child(world, pill);
  tokens::text(std::string(caption), tokens::ty::small(), tokens::tok(Tok(15), false))
      .insert_into(world, text);
  if (auto layout = world.get_mut<ui::TextLayout>(text))
    (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(text, tokens::Fg{Tok(15)});
  // The caption ignores picking, so its hover and disabled colours refer to the pill entity.
  world.insert(text, tokens::HoverFg{Tok(14), pill});
  world.insert(text, tokens::DisabledFg{pill});
  world.insert(text, ui::Pickable::ignore());
  return pill;
}

void PaneHeader::insert_into(ecs::World& world, ecs::Entity e) const {
  ui::Node n;
  n.height = ui::Val::px(40);
  n.padding = ui::UiRect{ui::Val::px(left), ui::Val::px(right), ui::Val::zero(), ui::Val::zero()};
  n.border = ui::UiRect::bottom_(ui::Val::px(1));
  n.column_gap = ui::Val::px(2);
  // The header keeps its 40 px in a tight column, and content too wide for it is clipped.
  n.flex_shrink = 0;
  n.overflow = ui::Overflow::clip();
  n.align_items = ui::Align::Center;
  world.insert(e, n);
  world.insert(e, bg);
  world.insert(e, tokens::BorderTok{Tok(11)});
}

PaneHeader pane_header(tokens::Bg bg, float left, float right) {
  return PaneHeader{bg, left, right};
}

}  // namespace tessarine::layout
