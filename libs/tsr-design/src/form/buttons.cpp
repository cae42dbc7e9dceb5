/*
 * Builds form buttons as entities that carry colour tokens, layout and a click observer.
 * spawn_button splits the label into icon and text, asks look_of for the measures and colours of
 * the style, and inserts them as components on one entity, with the icon and the text as children.
 * The action is kept on that entity in a FormButton, and the click observer reads it back from
 * there when a click arrives. The entity has to exist before look_of runs, because the icon tint
 * refers to it.
 */
#include "tsr_design/form/controls/buttons.hpp"

#include "tsr_design/fonts.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tsr_design::form::controls::buttons {

using Kind = ButtonStyle::Kind;
using tokens::Tok;

// "icon:trash Remove all" gives the icon named "trash" and the text "Remove all", since the first
// space alone splits. "icon:trash" gives an empty text, and "Save" has no prefix and comes back
// whole without an icon.
std::pair<std::optional<icons::Icon>, std::string> split_icon(std::string_view label) {
  constexpr std::string_view prefix = "icon:";
  if (!label.starts_with(prefix)) return {std::nullopt, std::string(label)};
  const std::string_view rest = label.substr(prefix.size());
  const auto space = rest.find(' ');
  const std::string_view name = space == std::string_view::npos ? rest : rest.substr(0, space);
  const std::string text = space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));
  return {icons::Icon::from_name(name), text};
}

// Icon buttons scale the glyph in steps: a size of 28 or more gives 16, 24 up to 28 gives 14, and
// below that 12, or 10 for "play". A 20 px button thus holds a 12 px icon.
float icon_size(ButtonStyle style, icons::Icon icon) {
  switch (style.kind) {
    case Kind::Filled:
    case Kind::FilledAlt: return 12;
    case Kind::Outlined: return 14;
    case Kind::Plain: return 16;
    case Kind::Icon:
      if (style.size >= 28) return 16;
      if (style.size >= 24) return 14;
      return icon == icons::Icon::from_name("play") ? 10 : 12;
  }
  return 12;
}

float corner_radius(ButtonStyle style) { return style.kind == Kind::Icon && style.size < 28 ? 5 : 6; }

namespace {

struct Look {
  float height, pad;
  Tok bg, hover, pressed;
  std::optional<Tok> border, selected, selected_hover;
  bool shadow;
  tooltip::IconTint tint;
};

// The braces fill Look by position, so a field added to or moved in Look shifts the values in each
// case here.
Look look_of(ButtonStyle s, bool has_text, ecs::Entity self) {
  switch (s.kind) {
    case Kind::Filled: return {24, 12, Tok(19), Tok(20), Tok(21), {}, {}, {}, true, {Tok(22), {}, {}, self}};
    case Kind::FilledAlt: return {24, 12, Tok(34), Tok(35), Tok(36), {}, {}, {}, true, {Tok(37), {}, {}, self}};
    case Kind::Outlined: return {24, 10, Tok(4), Tok(8), Tok(7), Tok(12), {}, {}, true, {Tok(15), {}, {}, self}};
    case Kind::Plain:
      return {28, has_text ? 10.f : 6.f, Tok(63), Tok(6), Tok(7), {}, Tok(24), Tok(25), false,
              tooltip::IconTint::ghost(self)};
    case Kind::Icon:
      return {s.size, 0, Tok(63), Tok(6), Tok(7), {}, Tok(24), Tok(25), false, tooltip::IconTint::ghost(self)};
  }
  return {};
}

}  // namespace

ecs::Entity spawn_button(ecs::World& world, ecs::Entity parent, action::Action action, std::string_view label,
                         ButtonStyle style) {
  auto [icon, text] = split_icon(label);
  const ecs::Entity b = world.spawn();
  if (!parent.is_null()) world.set_parent(b, parent);
  const Look look = look_of(style, !text.empty(), b);
  ui::Node node;
  node.height = ui::Val::px(look.height);
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  node.column_gap = ui::Val::px(6);
  node.flex_shrink = 0;
  // An icon beside text sits 2 px closer to the left edge: Filled goes from 12 to 10. Icon buttons
  // are left out because their padding is 0 and would become negative.
  const float left = icon && style.kind != Kind::Icon ? look.pad - 2 : look.pad;
  node.padding = ui::UiRect{ui::Val::px(left), ui::Val::px(look.pad), ui::Val::zero(), ui::Val::zero()};
  if (style.kind == Kind::Icon) node.width = ui::Val::px(style.size);
  if (look.border) node.border = ui::UiRect::all(ui::Val::px(1));
  world.insert(b, std::move(node));
  world.insert(b, ui::BorderRadius::px(corner_radius(style)));
  world.insert(b, tokens::Bg{look.bg});
  world.insert(b, tokens::HoverBg{look.hover});
  world.insert(b, tokens::PressedBg{look.pressed});
  if (look.border) world.insert(b, tokens::BorderTok{*look.border});
  if (look.selected) world.insert(b, tokens::SelectedBg{*look.selected});
  if (look.selected_hover) world.insert(b, tokens::SelectedHoverBg{*look.selected_hover});
  if (look.shadow) world.insert(b, tokens::ShadowTok{0});
  // An Icon button has no room for a label, so its text becomes the tooltip. The branch further
  // down spawns a text child for the other kinds.
  if (style.kind == Kind::Icon && !text.empty()) world.insert(b, tooltip::Tooltip::parse(text));
  world.insert(b, FormButton{action, style});
  world.observe(b, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::Commands commands, ecs::World& w) {
    // Stopped before the Disabled check, so a click on a disabled button does not reach a
    // clickable parent such as a card header either.
    t.propagate(false);
    const ecs::Entity self = t.target();
    if (const auto* d = w.get<tokens::Disabled>(self); d && d->value) return;
    if (const auto* fb = w.get<FormButton>(self)) fb->action.enqueue(commands);
  });
  if (icon) tooltip::spawn_tinted_icon(world, b, *icon, look.tint, icon_size(style, *icon));
  if (style.kind != Kind::Icon && !text.empty()) {
    const bool strong = style.kind == Kind::Filled || style.kind == Kind::FilledAlt;
    const Tok fg = style.kind == Kind::Filled ? Tok(22) : style.kind == Kind::FilledAlt ? Tok(37) : Tok(14);
    const ecs::Entity t = world.spawn();
    world.set_parent(t, b);
    tokens::text(std::move(text), strong ? tokens::ty::strong() : tokens::ty::body(), tokens::tok(fg, false))
        .insert_into(world, t);
    (*world.get_mut<ui::TextLayout>(t))->linebreak = ui::LineBreak::NoWrap;
    world.insert(t, tokens::Fg{fg});
    world.insert(t, tokens::DisabledFg{b});
  }
  return b;
}

}  // namespace tsr_design::form::controls::buttons
