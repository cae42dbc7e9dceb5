// Colour tokens: every colour of the application's own interface comes from
// one table of 64 tokens, each with a light and a dark value. UI nodes carry
// token components, never colours; the token systems turn them into the UI
// layer's colour components whenever the theme, a token or the node's
// interaction state changes, so switching the theme is one write to `Theme`.
//
// A node's state shows only through its tokens, with the precedence
// disabled, selected, pressed, hovered, base, applied in the same frame and
// without transitions.
#pragma once

#include <cstdint>
#include <vector>

#include "ecs/ecs.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tsr_design::tokens {

// A colour token 0..63. Tokens 31 and 32 are participant colours and use
// `number`; token 32 also uses `flag` (the stronger of its two alphas).
struct Tok {
  std::uint8_t id = 0;
  std::uint8_t flag = 0;
  std::uint64_t number = 0;

  constexpr Tok() = default;
  constexpr Tok(std::uint8_t token) : id(token) {}  // NOLINT: a number names a token
  // Token 31 for a participant number.
  static constexpr Tok participant(std::uint64_t n) { return Tok(31, 0, n); }
  // Token 32 for a participant number; `strong` gives alpha 0.32, else 0.16.
  static constexpr Tok participant_fill(std::uint64_t n, bool strong) { return Tok(32, strong ? 1 : 0, n); }
  friend constexpr bool operator==(const Tok&, const Tok&) = default;

 private:
  constexpr Tok(std::uint8_t token, std::uint8_t f, std::uint64_t n) : id(token), flag(f), number(n) {}
};

inline constexpr std::uint8_t kTokenCount = 64;

// The hue in degrees of participant number n: (n × 137.508 + 215) mod 360.
double participant_hue(std::uint64_t n);

// The colour of a token in the light (false) or dark (true) theme. An id
// past the table is transparent.
ui::Color tok(Tok token, bool dark);

// 0 is the light theme, 1 the dark theme.
struct Theme {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::Theme";
  std::uint8_t value = 0;
  static constexpr Theme light() { return {0}; }
  static constexpr Theme dark() { return {1}; }
  bool is_dark() const { return value == 1; }
  ui::Color color(Tok token) const { return tok(token, is_dark()); }
  friend bool operator==(const Theme&, const Theme&) = default;
};

// --- Token components. Each holds one token unless said otherwise; the
// plugin registers the UI components each one brings with it.

struct Bg {  // background; brings ui::BackgroundColor
  static constexpr const char* ecs_type_name = "tsr_design::tokens::Bg";
  Tok tok{};
  friend bool operator==(const Bg&, const Bg&) = default;
};
struct HoverBg {  // background while hovered; brings ui::Hovered
  static constexpr const char* ecs_type_name = "tsr_design::tokens::HoverBg";
  Tok tok{};
  friend bool operator==(const HoverBg&, const HoverBg&) = default;
};
struct PressedBg {  // background while pressed; brings ui::Interaction
  static constexpr const char* ecs_type_name = "tsr_design::tokens::PressedBg";
  Tok tok{};
  friend bool operator==(const PressedBg&, const PressedBg&) = default;
};
struct SelectedBg {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::SelectedBg";
  Tok tok{};
  friend bool operator==(const SelectedBg&, const SelectedBg&) = default;
};
struct SelectedHoverBg {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::SelectedHoverBg";
  Tok tok{};
  friend bool operator==(const SelectedHoverBg&, const SelectedHoverBg&) = default;
};
struct Fg {  // text colour; brings ui::TextColor
  static constexpr const char* ecs_type_name = "tsr_design::tokens::Fg";
  Tok tok{};
  friend bool operator==(const Fg&, const Fg&) = default;
};
// Text and border colour while `source` (the node itself or, say, the
// button around a label) is hovered.
struct HoverFg {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::HoverFg";
  Tok tok{};
  ecs::Entity source{};
  friend bool operator==(const HoverFg&, const HoverFg&) = default;
};
struct SelectedFg {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::SelectedFg";
  Tok tok{};
  friend bool operator==(const SelectedFg&, const SelectedFg&) = default;
};
// Greys text and border (token 17) while `source` is disabled.
struct DisabledFg {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::DisabledFg";
  ecs::Entity source{};
  friend bool operator==(const DisabledFg&, const DisabledFg&) = default;
};
struct BorderTok {  // all four borders; brings ui::BorderColor
  static constexpr const char* ecs_type_name = "tsr_design::tokens::BorderTok";
  Tok tok{};
  friend bool operator==(const BorderTok&, const BorderTok&) = default;
};
struct SelectedBorder {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::SelectedBorder";
  Tok tok{};
  friend bool operator==(const SelectedBorder&, const SelectedBorder&) = default;
};
// The outline's colour; the node brings its own ui::Outline (width, offset).
struct OutlineTok {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::OutlineTok";
  Tok tok{};
  friend bool operator==(const OutlineTok&, const OutlineTok&) = default;
};
struct ShadowTok {  // a shadow kind 0..7; brings ui::BoxShadow
  static constexpr const char* ecs_type_name = "tsr_design::tokens::ShadowTok";
  std::uint8_t kind = 0;
  friend bool operator==(const ShadowTok&, const ShadowTok&) = default;
};
struct Selected {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::Selected";
  bool value = false;
  friend bool operator==(const Selected&, const Selected&) = default;
};
struct Disabled {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::Disabled";
  bool value = false;
  friend bool operator==(const Disabled&, const Disabled&) = default;
};

// The background components of one node; absent ones are null.
struct BgState {
  const Bg* bg = nullptr;
  const HoverBg* hover_bg = nullptr;
  const ui::Hovered* hovered = nullptr;
  const PressedBg* pressed_bg = nullptr;
  const ui::Interaction* interaction = nullptr;
  const SelectedBg* selected_bg = nullptr;
  const SelectedHoverBg* selected_hover_bg = nullptr;
  const Selected* selected = nullptr;
  const Disabled* disabled = nullptr;
};

// The token a node's background shows: disabled keeps the selected or base
// background; then selected (selected-hover while hovered), pressed,
// hovered, base. A node without `Bg` shows token 63.
Tok bg_token(const BgState& state);

// The box-shadow layers of a shadow kind (7 and above: the focus ring).
std::vector<ui::ShadowStyle> shadow(std::uint8_t kind, bool dark);

// The token systems, in the order the plugin chains them (exclusive; each
// recomputes only the nodes whose inputs changed since its last run, all of
// them after a theme switch, and writes a colour only when it differs).
void apply_backgrounds(ecs::World& world);
void apply_text_colors(ecs::World& world);
void apply_borders(ecs::World& world);
void apply_shadows(ecs::World& world);
void apply_outlines(ecs::World& world);

// Registers the token components with the UI components they bring.
void register_token_components(ecs::App& app);

}  // namespace tsr_design::tokens

namespace tsr_design::form::controls {
// Limits a control's shadow to its selected state.
struct SelectedShadow {
  static constexpr const char* ecs_type_name = "tsr_design::form::controls::SelectedShadow";
};
}  // namespace tsr_design::form::controls
