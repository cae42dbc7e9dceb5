/*
 * Resolves colour tokens to colours and keeps the background, text, border, shadow and outline
 * components of UI entities in step with them. A token goes through tok(), which reads a
 * light/dark table or computes a hue, while bg_token() and fg_token() choose which token applies
 * from the selected, hovered, pressed and disabled state. The apply_ functions tie this together:
 * they skip entities whose tracked inputs have not changed since the world's last change tick,
 * unless the theme itself changed. They collect results during the query and write them in a
 * second loop, so no component is modified while it is being iterated.
 */
#include "tsr_design/tokens.hpp"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "ui/text.hpp"

namespace tsr_design::tokens {

namespace {

// Light and dark values as RRGGBB or RRGGBBAA; "" marks the computed
// participant tokens 31 and 32, and "-" the transparent token 63.
constexpr std::array<std::pair<std::string_view, std::string_view>, kTokenCount> kTable{{
    {"E9E9EC", "0E0E10"},     {"CBD3E0", "2C3749"},     {"F7F7F8", "1E1E21"},     {"FFFFFF", "17171A"},
    {"FFFFFF", "2A2A2F"},     {"ECECEF", "2A2A2E"},     {"E4E4E8", "333338"},     {"DADADF", "3C3C42"},
    {"F0F0F3", "36363C"},     {"FFFFFF", "5E5E68"},     {"DCDCE1", "3A3A41"},     {"E3E3E7", "2C2C31"},
    {"D3D3D9", "3A3A41"},     {"B9B9C1", "52525B"},     {"1A1A1E", "ECECEF"},     {"484850", "C4C4CC"},
    {"7C7C86", "78787F"},     {"B3B3BB", "4C4C54"},     {"767680", "808088"},     {"2563EB", "2F6FED"},
    {"1D4ED8", "3D7BF0"},     {"1E40AF", "2560D6"},     {"FFFFFF", "FFFFFF"},     {"1D5BD8", "7AA7FF"},
    {"E3ECFD", "304A76"},     {"D5E2FC", "36527F"},     {"9DB8F5", "3A5285"},     {"2563EB61", "4080FF8C"},
    {"2563EB40", "4080FF5C"}, {"2563EB80", "5A91FF99"}, {"2563EB47", "7AA7FF59"}, {"", ""},
    {"", ""},                 {"2563EB4D", "7AA7FF66"}, {"C8321F", "FF7A6B"},     {"B02D1A", "FF8F80"},
    {"9A2718", "ED6656"},     {"FFFFFF", "311410"},     {"FDECEA", "3A1F1C"},     {"A15C07", "F5B84A"},
    {"FDF3E1", "3A2E17"},     {"E8A21A", "F5B84A"},     {"0F7B4A", "4CC38A"},     {"E3F4EA", "16301F"},
    {"6D3FD8", "B794F6"},     {"EFE8FD", "2D2142"},     {"9333EA", "C4A5FA"},     {"2563EB", "7AA7FF"},
    {"0F7B4A", "6FD3A0"},     {"F5F5F7", "1F1F23"},     {"F5F5F7", "1F1F23"},     {"0000001A", "FFFFFF1A"},
    {"0000000F", "FFFFFF0F"}, {"00000014", "3A3A41"},   {"26262B", "3A3A40"},     {"F2F2F4", "F2F2F4"},
    {"9A9AA3", "9A9AA3"},     {"26262B", "4A4A52"},     {"F7F7F8A3", "1E1E21A8"}, {"1A1A1E38", "ECECEF38"},
    {"FFFFFF", "FFFFFF"},     {"0000001F", "FFFFFF24"}, {"FFFFFF47", "FFFFFF47"}, {"-", "-"},
}};

// Any character outside 0-9 and A-F is taken as a lowercase a-f without a check, so the table must
// hold valid hex only.
constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// Needs six or eight digits; callers must filter out "" and "-" first, since the digits are
// indexed without a length check. "2563EB61" gives 37, 99, 235 and alpha 97, while six digits give
// alpha 255.
ui::Color parse(std::string_view hex) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1]));
  };
  const std::uint8_t alpha = hex.size() == 8 ? byte(6) : 255;
  return ui::Color::srgb_u8(byte(0), byte(2), byte(4), alpha);
}

// Expects a hue in [0, 360), which participant_hue() supplies. The hue picks one of six 60-degree
// sectors, and m then lifts all channels to the wanted lightness. For hue 215, s 0.64, l 0.42: c
// is 0.5376, h is about 3.58, x is 0.224 and m is 0.1512, giving roughly (0.15, 0.38, 0.69).
ui::Color hsl(double hue, double s, double l, float alpha) {
  const double c = (1 - std::abs(2 * l - 1)) * s;
  const double h = hue / 60.0;
  const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) r = c, g = x;
  else if (h < 2) r = x, g = c;
  else if (h < 3) g = c, b = x;
  else if (h < 4) g = x, b = c;
  else if (h < 5) r = x, b = c;
  else r = c, b = x;
  const double m = l - c / 2;
  return ui::Color::srgba(static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m), alpha);
}

// Null ticks count as unchanged, so an input without ticks does not cause a recompute. The
// comparison is strict: a change stamped exactly at the last tick is not reported again.
bool changed_since(const ecs::ComponentTicks* ticks, ecs::Tick last) { return ticks && ticks->changed > last; }

template <class C>
bool changed(ecs::World& world, ecs::Entity e) {
  return changed_since(world.component_ticks<C>(e), world.last_change_tick());
}

bool theme_changed(ecs::World& world) {
  const auto* t = world.resource_ticks(ecs::type_id<Theme>());
  return changed_since(t, world.last_change_tick());
}

// Returns a copy, so the apply_ functions hold no pointer into the world while they write; without
// a Theme resource a default one is used.
Theme current_theme(ecs::World& world) {
  const Theme* t = world.get_resource<Theme>();
  return t ? *t : Theme{};
}

// A missing component reads the same as a false flag.
template <class C>
bool flag_of(ecs::World& world, ecs::Entity e) {
  const C* c = world.get<C>(e);
  return c && c->value;
}

bool hovered(ecs::World& world, ecs::Entity e) {
  const ui::Hovered* h = world.get<ui::Hovered>(e);
  return h && h->value;
}

// Text and border colours share their rules: disabled source, selected,
// hovered source, base.
template <class Base, class SelectedTok>
Tok fg_token(ecs::World& world, ecs::Entity e, const Base& base) {
  // The disabled flag is read from the source entity, not from e, so a label can follow the
  // control that contains it. It beats selection and hover, and its token is fixed.
  if (const auto* d = world.get<DisabledFg>(e); d && flag_of<Disabled>(world, d->source)) return Tok(17);
  // A selected entity without its own selected token falls through to the hover and base rules.
  if (flag_of<Selected>(world, e))
    if (const auto* s = world.get<SelectedTok>(e)) return s->tok;
  if (const auto* h = world.get<HoverFg>(e); h && hovered(world, h->source)) return h->tok;
  return base.tok;
}

// Mirrors what fg_token() reads: Selected on the entity itself, Hovered and Disabled on the
// sources. The selected token's type differs between text and borders, so callers must check that
// one themselves. An input added to fg_token() has to be added here too, or colours go stale.
template <class Base>
bool fg_inputs_changed(ecs::World& world, ecs::Entity e) {
  if (changed<Base>(world, e) || changed<Selected>(world, e)) return true;
  if (const auto* h = world.get<HoverFg>(e); h && (changed<HoverFg>(world, e) || changed<ui::Hovered>(world, h->source)))
    return true;
  if (const auto* d = world.get<DisabledFg>(e); d && (changed<DisabledFg>(world, e) || changed<Disabled>(world, d->source)))
    return true;
  return false;
}

}  // namespace

// Each step adds 137.508 degrees and wraps at 360, so neighbouring numbers land far apart: 0 gives
// 215, 1 gives 352.508, and 2 gives 130.016.
double participant_hue(std::uint64_t n) {
  return std::fmod(static_cast<double>(n) * 137.508 + 215.0, 360.0);
}

ui::Color tok(Tok token, bool dark) {
  if (token.id >= kTokenCount) return ui::Color::none();
  // Must come before the table lookup, because these two rows are empty and parse() would index
  // past their end. Token 31 is opaque; token 32 is a wash at alpha 0.16, or 0.32 when the flag is
  // set.
  if (token.id == 31 || token.id == 32) {
    const float alpha = token.id == 31 ? 1.0f : (token.flag != 0 ? 0.32f : 0.16f);
    return hsl(participant_hue(token.number), 0.64, dark ? 0.65 : 0.42, alpha);
  }
  const std::string_view hex = dark ? kTable[token.id].second : kTable[token.id].first;
  if (hex == "-") return ui::Color::none();
  return parse(hex);
}

// Null pointers in the state mean the component is absent. Without a Bg the base is token 63,
// which tok() turns into no colour.
Tok bg_token(const BgState& s) {
  const Tok base = s.bg ? s.bg->tok : Tok(63);
  const bool selected = s.selected && s.selected->value;
  // Returning here keeps hover and press from showing on a disabled entity, though its selection
  // stays visible.
  if (s.disabled && s.disabled->value) return selected && s.selected_bg ? s.selected_bg->tok : base;
  const bool is_hovered = s.hovered && s.hovered->value;
  // This branch always returns, so a selected entity with a selected background ignores the
  // pressed one. Without a selected background it goes on to the press and hover rules.
  if (selected && s.selected_bg) {
    if (is_hovered && s.selected_hover_bg) return s.selected_hover_bg->tok;
    return s.selected_bg->tok;
  }
  // Tested before hover so that an entity both pressed and hovered shows the pressed token.
  if (s.pressed_bg && s.interaction && s.interaction->state == ui::Interaction::State::Pressed) return s.pressed_bg->tok;
  if (is_hovered && s.hover_bg) return s.hover_bg->tok;
  return base;
}

// Kinds 2, 3 and 6 look the same in both themes. Any kind from 7 up takes the default case: a ring
// of 4 px spread in token 29 over a small drop shadow.
std::vector<ui::ShadowStyle> shadow(std::uint8_t kind, bool dark) {
  const auto layer = [](float x, float y, float blur, float spread, ui::Color c) {
    ui::ShadowStyle s;
    s.color = c;
    s.x_offset = ui::Val::px(x);
    s.y_offset = ui::Val::px(y);
    s.blur_radius = ui::Val::px(blur);
    s.spread_radius = ui::Val::px(spread);
    return s;
  };
  const auto black = [](float a) { return ui::Color::black(a); };
  switch (kind) {
    case 0: return {layer(0, 1, 1, 0, black(dark ? 0.30f : 0.07f))};
    case 1:
      return {layer(0, 1, 2, 0, black(dark ? 0.45f : 0.14f)), layer(0, 0, 0, 0.5f, black(dark ? 0.30f : 0.08f))};
    case 2: return {layer(0, 1, 2, 0, black(0.25f)), layer(0, 0, 0, 0.5f, black(0.12f))};
    case 3: return {layer(0, 1, 1, 0, black(0.20f))};
    case 4:
      if (dark) return {layer(0, 2, 6, 0, black(0.35f)), layer(0, 10, 30, 0, black(0.40f))};
      return {layer(0, 1, 2, 0, black(0.06f)), layer(0, 6, 20, 0, black(0.09f))};
    case 5:
      if (dark) return {layer(0, 8, 24, 0, black(0.45f)), layer(0, 2, 6, 0, black(0.30f))};
      return {layer(0, 4, 12, 0, black(0.08f)), layer(0, 12, 32, 0, black(0.12f))};
    case 6: return {layer(0, 4, 10, 0, black(0.18f))};
    default: return {layer(0, 0, 0, 4, tok(Tok(29), dark)), layer(0, 1, 2, 0, black(0.25f))};
  }
}

void apply_backgrounds(ecs::World& world) {
  const bool all = theme_changed(world);
  const Theme theme = current_theme(world);
  std::vector<std::pair<ecs::Entity, ui::Color>> out;
  for (auto [e, bg] : world.query<ecs::Entity, ecs::Ref<Bg>>()) {
    // Lists every input that bg_token() reads, all on the entity itself; a field added to BgState
    // needs its check here as well.
    if (!all && !bg.is_changed() && !changed<ui::Hovered>(world, e) && !changed<ui::Interaction>(world, e) &&
        !changed<Selected>(world, e) && !changed<Disabled>(world, e) && !changed<HoverBg>(world, e) &&
        !changed<PressedBg>(world, e) && !changed<SelectedBg>(world, e) && !changed<SelectedHoverBg>(world, e))
      continue;
    // Positional initialisation: the order must match the fields of BgState. The pointers refer to
    // live components, so the state is used up within this iteration, before the write loop.
    BgState s{&*bg,
              world.get<HoverBg>(e),
              world.get<ui::Hovered>(e),
              world.get<PressedBg>(e),
              world.get<ui::Interaction>(e),
              world.get<SelectedBg>(e),
              world.get<SelectedHoverBg>(e),
              world.get<Selected>(e),
              world.get<Disabled>(e)};
    out.emplace_back(e, theme.color(bg_token(s)));
  }
  // The component is looked up again and may be absent; set_if_neq leaves an equal colour
  // untouched, so work that depends on changes is not set off needlessly.
  for (const auto& [e, color] : out)
    if (auto c = world.get_mut<ui::BackgroundColor>(e)) c->set_if_neq(ui::BackgroundColor{color});
}

void apply_text_colors(ecs::World& world) {
  const bool all = theme_changed(world);
  const Theme theme = current_theme(world);
  std::vector<std::pair<ecs::Entity, ui::Color>> out;
  for (auto [e, fg] : world.query<ecs::Entity, const Fg, ecs::With<ui::TextColor>>()) {
    // SelectedFg is checked separately because fg_inputs_changed() does not know the selected
    // token's type.
    if (!all && !fg_inputs_changed<Fg>(world, e) && !changed<SelectedFg>(world, e)) continue;
    out.emplace_back(e, theme.color(fg_token<Fg, SelectedFg>(world, e, fg)));
  }
  for (const auto& [e, color] : out)
    if (auto c = world.get_mut<ui::TextColor>(e)) c->set_if_neq(ui::TextColor{color});
}

// Follows the same path as apply_text_colors(), with BorderTok and SelectedBorder as the token
// types and one colour for all four sides.
void apply_borders(ecs::World& world) {
  const bool all = theme_changed(world);
  const Theme theme = current_theme(world);
  std::vector<std::pair<ecs::Entity, ui::Color>> out;
  for (auto [e, border] : world.query<ecs::Entity, const BorderTok, ecs::With<ui::BorderColor>>()) {
    if (!all && !fg_inputs_changed<BorderTok>(world, e) && !changed<SelectedBorder>(world, e)) continue;
    out.emplace_back(e, theme.color(fg_token<BorderTok, SelectedBorder>(world, e, border)));
  }
  for (const auto& [e, color] : out)
    if (auto c = world.get_mut<ui::BorderColor>(e)) c->set_if_neq(ui::BorderColor::all(color));
}

void apply_shadows(ecs::World& world) {
  const bool all = theme_changed(world);
  const Theme theme = current_theme(world);
  std::vector<std::pair<ecs::Entity, std::vector<ui::ShadowStyle>>> out;
  for (auto [e, kind] : world.query<ecs::Entity, ecs::Ref<ShadowTok>, ecs::With<ui::BoxShadow>>()) {
    if (!all && !kind.is_changed() && !changed<Disabled>(world, e) && !changed<Selected>(world, e)) continue;
    std::vector<ui::ShadowStyle> layers;
    // The empty branch is deliberate in effect: layers stays empty and the write below clears the
    // shadow of a disabled entity. With SelectedShadow present, the shadow is drawn only while the
    // entity is selected.
    if (flag_of<Disabled>(world, e)) {
    } else if (world.has<form::controls::SelectedShadow>(e)) {
      if (flag_of<Selected>(world, e)) layers = shadow(kind->kind, theme.is_dark());
    } else {
      layers = shadow(kind->kind, theme.is_dark());
    }
    out.emplace_back(e, std::move(layers));
  }
  for (auto& [e, layers] : out)
    if (auto c = world.get_mut<ui::BoxShadow>(e)) c->get().layers = std::move(layers);
}

void apply_outlines(ecs::World& world) {
  const bool all = theme_changed(world);
  const Theme theme = current_theme(world);
  std::vector<std::pair<ecs::Entity, ui::Color>> out;
  for (auto [e, outline] : world.query<ecs::Entity, ecs::Ref<OutlineTok>, ecs::With<ui::Outline>>()) {
    if (!all && !outline.is_changed()) continue;
    out.emplace_back(e, theme.color(outline->tok));
  }
  // Compares through read() first, so the mutable get() is reached only when the colour differs.
  for (const auto& [e, color] : out)
    if (auto c = world.get_mut<ui::Outline>(e); c && !(c->read().color == color)) c->get().color = color;
}

// These pairings give token entities the components that the apply_ functions filter on or write
// to. OutlineTok has no pairing here, so apply_outlines() touches only entities that have a
// ui::Outline from elsewhere.
void register_token_components(ecs::App& app) {
  app.register_required_components<Bg, ui::BackgroundColor>();
  app.register_required_components<HoverBg, ui::Hovered>();
  app.register_required_components<PressedBg, ui::Interaction>();
  app.register_required_components<Fg, ui::TextColor>();
  app.register_required_components<BorderTok, ui::BorderColor>();
  app.register_required_components<ShadowTok, ui::BoxShadow>();
}

}  // namespace tsr_design::tokens
