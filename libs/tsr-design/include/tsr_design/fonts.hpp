// The type scale, fonts and text bundles of the application's own interface
// (slide text goes through the text engine instead). UI text sizes are in
// the UI layer's rem unit: a nominal size of s points is s / 20 rem, which
// follows the interface text size through `ui::RootFontSize`.
//
// The UI font stack is the system UI font (the generic family "system-ui",
// which `load_fonts` points at the family it found), then "Public Sans",
// "Noto Sans Symbols 2" and "Noto Sans Symbols": a glyph missing from one
// family comes from the next.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "richtext/collection.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/text.hpp"

namespace tsr_design::tokens {

// Quoted: "Noto Sans Symbols 2" is no CSS identifier sequence unquoted.
inline constexpr std::string_view kUiFontStack =
    "system-ui, \"Public Sans\", \"Noto Sans Symbols 2\", \"Noto Sans Symbols\"";
inline constexpr std::string_view kMonoFamily = "\"Fira Mono\"";

// The UI font stack at exactly `size` logical px (not following the
// interface text size), weight 400, upright, optical size clamped to 17..96.
ui::TextFont pixel_font(float size);
// Nominal size s points, s / 20 rem; the optical size is the clamped s.
ui::TextFont font(float size);
ui::TextFont font_bold(float size);
ui::TextFont font_italic(float size);
// "Fira Mono" alone: no fallbacks, axes or features.
ui::TextFont font_mono(float size);
// The font with its features replaced by tabular figures.
ui::TextFont tabular(ui::TextFont font);
// A UI length of `points` / 20 rem.
ui::Val text_px(float points);
// -0.2 px for fonts of the UI stack (a family list), else the default.
ui::LetterSpacing ui_letter_spacing(const ui::TextFont& font);

namespace ty {
ui::TextFont body();    // 13, 400
ui::TextFont small();   // 11, 400
ui::TextFont tag();     // 10, 400
ui::TextFont micro();   // 10, 700
ui::TextFont title();   // 13, 700
ui::TextFont strong();  // 13, 600
ui::TextFont mono();    // Fira Mono 11
}  // namespace ty

// What a UI text node needs.
struct TextBundle {
  ui::Text text;
  ui::TextFont font;
  ui::LetterSpacing letter_spacing;
  ui::TextColor color;
  ui::TextLayout layout;
  void insert_into(ecs::World& world, ecs::Entity e) &&;
  void insert_into(ecs::EntityCommands& e) &&;
};
TextBundle text(std::string content, ui::TextFont font, ui::Color color);

// The platform's interface font: a family name and its face files.
struct SystemUiFamily {
  std::string family;
  std::vector<std::string> files;
};
// Fontconfig's match for "system-ui"; none when it matches nothing.
std::optional<SystemUiFamily> fontconfig_system_ui();

// How `load_fonts` finds the system UI font (fontconfig unless replaced).
struct SystemUiLookup {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::SystemUiLookup";
  std::function<std::optional<SystemUiFamily>()> find = fontconfig_system_ui;
};

// The program's fonts, in load order; each holds the families its faces
// were registered under, so they stay loaded for the life of the app.
struct LoadedFont {
  std::string family;
  std::string face;
  std::vector<richtext::FamilyId> families;
};
struct DesignFonts {
  static constexpr const char* ecs_type_name = "tsr_design::tokens::DesignFonts";
  std::vector<LoadedFont> fonts;
  std::optional<std::string> system_ui_family;
};

// The embedded font files, decoded (WOFF2 subsets become plain fonts):
// Fira Sans (4 faces), Public Sans upright and italic, Noto Sans Symbols 2,
// Noto Sans Symbols, Fira Mono. Each file is one face of its family.
struct ProgramFont {
  std::string_view family;
  std::string_view face;  // the file it came from
  richtext::FontData bytes;
};
std::vector<ProgramFont> program_fonts();

// Start-up: registers every program font and the system UI font's faces
// into `ui::UiFonts` (created when absent), points the generic "system-ui"
// at that family (at nothing, with one warning, when there is none) and
// inserts `DesignFonts`.
void load_fonts(ecs::World& world);

}  // namespace tsr_design::tokens
