/*
 * Shows a single tooltip bubble for the smallest hovered element, either at once or after a delay.
 * tooltips() is the driver: it finds the candidate, hides the bubble on a press, an opened sheet
 * or a change of element, then times the hover and spawns the row. TooltipState carries this
 * between calls as the hovered entity with its start time, the shown entity with its row, and the
 * time of the last hide. The remaining functions build Tooltip values, spawn an info icon that
 * carries one, and reset the state.
 */
#include "tsr_design/tooltip.hpp"

#include <algorithm>
#include <limits>

#include "tsr_design/fonts.hpp"
#include "tsr_design/popover.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tsr_design::tooltip {

namespace {

// The result is a view into the argument's storage, so parse() copies it into a string; input of
// only whitespace gives an empty view.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

ecs::Duration now(ecs::World& world) {
  const ecs::Time* t = world.get_resource<ecs::Time>();
  return t ? t->elapsed() : ecs::Duration{0};
}

bool any_button_pressed(ecs::World& world) {
  const auto* buttons = world.get_resource<window::MouseButtons>();
  if (!buttons) return false;
  using B = window::MouseButton;
  for (B b : {B::Left, B::Right, B::Middle, B::Back, B::Forward, B::Other})
    if (buttons->just_pressed(b)) return true;
  return false;
}

// Does nothing when no bubble is shown, so hidden_at keeps the time of the last real hide, which
// tooltips() uses for its warm period. The row may already have been despawned elsewhere, hence
// the alive check.
void hide(ecs::World& world, TooltipState& state, ecs::Duration at) {
  if (!state.shown) return;
  if (world.is_alive(state.shown->second)) world.despawn(state.shown->second);
  state.shown.reset();
  state.hidden_at = at;
}

// A sheet or overlay takes an input hold when it opens (the frame holds
// around popovers aside). The pointer rests where it was, so its element
// stays hovered until it moves: without this the bubble would stay drawn
// over the sheet.
bool sheet_opened(ecs::World& world, std::vector<std::string_view>& last) {
  static constexpr std::string_view kFrameHolds[] = {"context-press", "popover-key", "popover-close"};
  std::vector<std::string_view> holds;
  if (const auto* popover = world.get_resource<popover::PopoverState>())
    for (const std::string_view hold : popover->holds)
      if (std::ranges::find(kFrameHolds, hold) == std::end(kFrameHolds)) holds.push_back(hold);
  // Only a hold absent from the previous call counts: with last {a} and holds {a, b} this is true
  // once, then false while both remain.
  const bool opened =
      std::ranges::any_of(holds, [&](std::string_view hold) { return std::ranges::find(last, hold) == last.end(); });
  // Replaced on every call, so a hold that goes away and returns is reported again. These are
  // views, so the hold names must outlive the next call.
  last = std::move(holds);
  return opened;
}

struct Candidate {
  ecs::Entity entity;
  Tooltip tooltip;
  ui::Rect rect;  // logical px
};

// When hovered elements nest, the smaller area wins, so a button beats the panel around it. On
// equal areas the first one found stays.
std::optional<Candidate> candidate(ecs::World& world) {
  std::optional<Candidate> best;
  float best_area = 0;
  for (auto [e, tip, hovered, node, transform] :
       world.query<ecs::Entity, const Tooltip, const ui::Hovered, const ui::ComputedNode, const ui::UiGlobalTransform>()) {
    if (!hovered.value || tip.label.empty() || !(node.size.x > 0)) continue;
    // An entity without InheritedVisibility counts as visible.
    if (const auto* v = world.get<ui::InheritedVisibility>(e); v && !v->visible) continue;
    const float area = node.size.x * node.size.y;
    if (best && !(area < best_area)) continue;
    // Node sizes and positions are scaled to logical pixels here: a size of 200 with an inverse
    // factor of 0.5 becomes 100.
    const ui::Vec2 size = node.size * node.inverse_scale_factor;
    const ui::Vec2 centre = transform.translation() * node.inverse_scale_factor;
    best = Candidate{e, tip, ui::Rect::from_center_size(centre, size)};
    best_area = area;
  }
  return best;
}

ui::Vec2 window_size(ecs::World& world) {
  for (const window::Window& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>())
    return {w.resolution.width(), w.resolution.height()};
  return {1600, 960};
}

// Builds a row almost as wide as the window, holding a spacer, the bubble and a second spacer, so
// layout can centre a bubble whose width is not known yet.
ecs::Entity spawn_row(ecs::World& world, const Candidate& c) {
  const ui::Vec2 win = window_size(world);
  const auto* rem = world.get_resource<ui::RootFontSize>();
  const float k = rem ? rem->px / 20.0f : 1.0f;
  const float h = (c.tooltip.font_size + 11) * k;
  float top = c.rect.max.y + 6;
  // Flips above the element when the bubble would come within 8 px of the window's bottom. With a
  // height of 22 in a 960 px window, an element from 920 to 940 gives 946 + 22 = 968, past 952, so
  // top becomes 920 - 6 - 22 = 892.
  if (top + h > win.y - 8) top = std::max(c.rect.min.y - 6 - h, 0.0f);
  const float width = std::max(win.x - 16, 0.0f);
  // The row starts 8 px in, so the centre is shifted by 8: a centre of 400 gives x = 392. With a
  // width of 1584 the spacers start at 392 and 1192; a 100 px bubble takes 50 from each and spans
  // 342 to 442.
  const float x = std::clamp(c.rect.center().x - 8, 0.0f, width);

  ui::Node row;
  row.position_type = ui::PositionType::Absolute;
  row.left = ui::Val::px(8);
  row.top = ui::Val::px(top);
  row.width = ui::Val::px(width);
  row.flex_direction = ui::FlexDirection::Row;
  // The row and its children ignore picking; otherwise they could take the hover from the element
  // below and end their own tooltip.
  const ecs::Entity r = world.spawn(row, ui::GlobalZIndex{1100}, ui::Pickable::ignore());

  // Both spacers give up half of the bubble's width (shrink × basis = W),
  // so the bubble centres on the element until a spacer reaches zero.
  const auto spacer = [&](float basis) {
    ui::Node n;
    n.flex_basis = ui::Val::px(basis);
    // The floor of 1 avoids dividing by zero when a spacer has no width.
    n.flex_shrink = width / std::max(basis, 1.0f);
    const ecs::Entity s = world.spawn(n, ui::Pickable::ignore());
    world.set_parent(s, r);
  };
  spacer(x);
  ui::Node bubble;
  bubble.height = ui::Val::px(h);
  bubble.padding = ui::UiRect::horizontal(ui::Val::px(8));
  bubble.border = ui::UiRect::all(ui::Val::px(1));
  bubble.column_gap = ui::Val::px(8);
  bubble.align_items = ui::Align::Center;
  // Only the spacers may shrink; the bubble keeps the width of its text.
  bubble.flex_shrink = 0;
  const ecs::Entity b = world.spawn(bubble, ui::BorderRadius::px(5), tokens::Bg{54}, tokens::BorderTok{57},
                                    tokens::ShadowTok{6}, ui::Pickable::ignore());
  world.set_parent(b, r);
  const tokens::Theme theme = world.get_resource<tokens::Theme>() ? *world.get_resource<tokens::Theme>() : tokens::Theme{};
  const auto label = [&](const std::string& content, std::uint8_t token) {
    auto bundle = tokens::text(content, tokens::font(c.tooltip.font_size), theme.color(token));
    bundle.layout.linebreak = ui::LineBreak::NoWrap;
    const ecs::Entity t = world.spawn(ui::Node{}, tokens::Fg{token}, ui::Pickable::ignore());
    std::move(bundle).insert_into(world, t);
    world.set_parent(t, b);
  };
  label(c.tooltip.label, 55);
  if (!c.tooltip.shortcut.empty()) label(c.tooltip.shortcut, 56);
  // Must be spawned after the bubble, since child order sets the layout order.
  spacer(width - x);
  return r;
}

}  // namespace

Tooltip Tooltip::new_(std::string_view text) { return Tooltip{std::string(text), {}, 11, false}; }

// Splits at the first bar: "Undo | Ctrl+Z" gives the label "Undo" and the shortcut "Ctrl+Z", and
// further bars stay in the shortcut. An empty label is skipped by candidate(), so such a tooltip
// is not shown.
Tooltip Tooltip::parse(std::string_view text) {
  const auto bar = text.find('|');
  if (bar == std::string_view::npos) return Tooltip{std::string(trim(text)), {}, 11, false};
  return Tooltip{std::string(trim(text.substr(0, bar))), std::string(trim(text.substr(bar + 1))), 11, false};
}

Tooltip Tooltip::with_font_size(float size) && {
  font_size = size;
  return std::move(*this);
}

Tooltip Tooltip::as_immediate() && {
  immediate = true;
  return std::move(*this);
}

void tooltips(ecs::World& world, ecs::Local<std::optional<float>> last_rem,
              ecs::Local<std::vector<std::string_view>> last_holds) {
  TooltipState* state_ptr = world.get_resource<TooltipState>();
  if (!state_ptr) return;
  TooltipState& state = *state_ptr;
  const ecs::Duration t = now(world);
  const auto cand = candidate(world);

  // Called before the test rather than inside it, because short-circuiting on a press would leave
  // last_holds out of date.
  const bool opened = sheet_opened(world, *last_holds);
  // Setting the hover start an hour ahead silences this element, even an immediate one, until the
  // pointer leaves it or another element becomes the candidate.
  if (any_button_pressed(world) || opened) {
    hide(world, state, t);
    if (cand)
      state.hover = {cand->entity, t + std::chrono::hours(1)};
    else
      state.hover.reset();
    return;
  }
  const auto* rem = world.get_resource<ui::RootFontSize>();
  const std::optional<float> rem_now = rem ? std::optional<float>(rem->px) : std::nullopt;
  const bool rem_changed = *last_rem != rem_now;
  *last_rem = rem_now;
  // The row's height is computed from the root font size, so a change of that size drops the
  // bubble. The hover start is kept, which lets the code below respawn it in the same call.
  if (state.shown && (rem_changed || !cand || state.shown->first != cand->entity)) hide(world, state, t);
  if (!cand) {
    state.hover.reset();
    return;
  }
  if (!state.hover || state.hover->first != cand->entity) state.hover = {cand->entity, t};
  if (state.shown) return;
  // Soon after one bubble closes, the next opens without the delay, so moving along a toolbar
  // shows each label at once.
  const bool warm = state.hidden_at && t - *state.hidden_at < kTooltipWarm;
  if (t < state.hover->second) return;
  // A resting pointer produces no input, so redraws are requested until the delay has passed.
  if (!cand->tooltip.immediate && !warm && t < state.hover->second + kTooltipDelay) {
    world.write_message(ecs::RequestRedraw{});
    return;
  }
  state.shown = {cand->entity, spawn_row(world, *cand)};
  world.write_message(ecs::RequestRedraw{});
}

IconTint on_accent_tint(ecs::Entity source) { return IconTint{tokens::Tok(22), std::nullopt, std::nullopt, source}; }

ecs::Entity spawn_info(ecs::World& world, ecs::Entity parent, std::string_view text,
                       const std::function<IconTint(ecs::Entity)>& tint) {
  ui::Node n;
  n.width = ui::Val::px(20);
  n.height = ui::Val::px(20);
  n.justify_content = ui::Align::Center;
  n.align_items = ui::Align::Center;
  const ecs::Entity info = world.spawn(n, Tooltip::new_(text).as_immediate());
  if (!parent.is_null()) world.set_parent(info, parent);
  // The icon named "info" must exist, as the lookup result is dereferenced unchecked. The tint
  // receives the new entity, so it can use it as its source.
  spawn_tinted_icon(world, info, *icons::Icon::from_name("info"), tint(info), 14);
  return info;
}

// Unlike hide(), this leaves hidden_at alone, so the removal does not start a warm period.
void bring_to_rest(ecs::World& world) {
  if (auto* o = world.get_resource<CursorOverride>()) o->holds.clear();
  auto* state = world.get_resource<TooltipState>();
  if (!state) return;
  state->hover.reset();
  if (auto shown = std::exchange(state->shown, std::nullopt)) {
    if (world.is_alive(shown->second))
      world.despawn(shown->second);
    else
      ecs::log::debug("the tooltip row to bring to rest was already gone");
  }
}

}  // namespace tsr_design::tooltip
