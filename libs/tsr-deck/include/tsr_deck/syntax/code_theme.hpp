// Code colour themes: how a code block looks. Its panel background, one
// colour per token kind, the colours and metrics of annotation marks, and
// which kinds are bold or italic. Sixteen themes are built in and found by a
// forgiving name match; a deck theme may add its own in its manifest, each
// based on a built-in one with overrides, referred to as "theme:" and a key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deck_model/color.hpp"
#include "tsr_deck/syntax/token.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_deck::syntax {

using deck_model::Color;

struct CodeTheme {
  Color background;
  std::array<Color, kTokenKinds> colors{};  // by token kind
  Color ink;   // annotation marks: brackets, connectors, labels
  Color tint;  // mark highlights
  // Factors of the code font size: stroke, corner, arrow head, and a fourth
  // that travels with the theme.
  std::array<float, 4> mark_metrics{};
  std::array<std::uint8_t, 2> mark_styles{};
  std::uint16_t bold = 0;    // bit k: kind k drawn bold
  std::uint16_t italic = 0;  // bit k: kind k drawn italic

  Color color(Token kind) const { return colors[static_cast<std::size_t>(kind)]; }
  bool is_bold(Token kind) const { return (bold >> static_cast<unsigned>(kind)) & 1U; }
  bool is_italic(Token kind) const { return (italic >> static_cast<unsigned>(kind)) & 1U; }
  friend bool operator==(const CodeTheme&, const CodeTheme&) = default;
};

struct CodeThemeEntry {
  std::string_view id;     // "github-dark"
  std::string_view title;  // "GitHub Dark"
  CodeTheme theme;
};

struct ResolvedCodeTheme {
  std::string name;  // a built-in id, or "theme:" and the deck theme's key
  CodeTheme theme;
  friend bool operator==(const ResolvedCodeTheme&, const ResolvedCodeTheme&) = default;
};

// The built-in themes in table order; the first is "default".
std::span<const CodeThemeEntry> code_themes();

// Names compare by their letters and digits only, lowercased: "GitHub Dark",
// "github_dark" and "GITHUBDARK" are one name. An id or title that matches
// wins, then the first id that begins with the name ("solar"); anything else
// gives "default". Always an entry.
const CodeThemeEntry& code_theme_entry(std::string_view name);
CodeTheme code_theme(std::string_view name);

// The theme a code element names: "theme:" and a key picks the code theme of
// the deck's chosen theme under exactly that key, its colours expanded with
// the deck's tokens; any other name, or a key the deck's theme does not
// define, picks a built-in theme. Never fails.
ResolvedCodeTheme resolve_code_theme(const tsr_model::props::Props& deck, std::string_view name);

// How a code run of the kind is drawn: Plain keeps the colour of the code's
// text style (no colour here); bold raises the weight to at least 700;
// italic sets italic and never clears it.
struct CodeRunStyle {
  std::optional<Color> color;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const CodeRunStyle&, const CodeRunStyle&) = default;
};
CodeRunStyle run_style(const CodeTheme& theme, Token kind);

}  // namespace tsr_deck::syntax
