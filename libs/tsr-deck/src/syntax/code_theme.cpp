/*
 * Turns a theme name into a full set of colours and style bits for code. The compile-time rows are
 * expanded once into a table of entries, and lookups by name hand out references into it, falling
 * back to its first row. A name that begins with "theme:" is first sought among the code themes of
 * the deck's chosen theme, whose entry overrides single values of a built-in base. The resulting
 * CodeTheme is then queried by token kind to style a run of text.
 */
#include "tsr_deck/syntax/code_theme.hpp"

#include <array>

#include "text.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::syntax {
namespace {

// One row of the built-in table: hex colours in the order background, the
// nine kinds, ink, tint; and which mark group the theme belongs to.
struct Row {
  std::string_view id, title;
  std::array<std::uint32_t, 12> hex;
  bool light_marks;  // the 0.22 metric and style code 1
};

constexpr std::array<Row, 16> kRows{{
    {"default", "Default",
     {0x1C1C24, 0xE6E6EB, 0xFF7AB2, 0x6BDFFF, 0x82B1FF, 0xFF8170, 0xD9C97C, 0x7F8C98, 0xFFA14F, 0xA7ADB8, 0x86B9FF,
      0x86B9FF},
     false},
    {"xcode-dark", "Xcode Dark",
     {0x1F1F24, 0xFFFFFF, 0xFC5FA3, 0x5DD8FF, 0x67B7A4, 0xFC6A5D, 0xD0BF69, 0x6C7986, 0xFD8F3F, 0xD0D0D6, 0x71C9FF,
      0x71C9FF},
     false},
    {"xcode-light", "Xcode Light",
     {0xFFFFFF, 0x1F1F24, 0x9B2393, 0x0B4F79, 0x326D74, 0xC41A16, 0x1C00CF, 0x5D6C79, 0x643820, 0x3A3A40, 0x15589C,
      0x15589C},
     true},
    {"github-light", "GitHub Light",
     {0xF6F8FA, 0x24292F, 0xCF222E, 0x953800, 0x8250DF, 0x0A3069, 0x0550AE, 0x6E7781, 0x116329, 0x424A53, 0x0969DA,
      0x0969DA},
     true},
    {"github-dark", "GitHub Dark",
     {0x0D1117, 0xC9D1D9, 0xFF7B72, 0xFFA657, 0xD2A8FF, 0xA5D6FF, 0x79C0FF, 0x8B949E, 0x7EE787, 0xB1BAC4, 0x79C0FF,
      0x79C0FF},
     true},
    {"dracula", "Dracula",
     {0x282A36, 0xF8F8F2, 0xFF79C6, 0x8BE9FD, 0x50FA7B, 0xF1FA8C, 0xBD93F9, 0x6272A4, 0xFFB86C, 0xD6D6D0, 0x8BE9FD,
      0x8BE9FD},
     false},
    {"monokai", "Monokai",
     {0x272822, 0xF8F8F2, 0xF92672, 0x66D9EF, 0xA6E22E, 0xE6DB74, 0xAE81FF, 0x75715E, 0xFD971F, 0xD4D4CC, 0xA6E22E,
      0xA6E22E},
     false},
    {"solarized-dark", "Solarized Dark",
     {0x002B36, 0x93A1A1, 0x859900, 0xB58900, 0x268BD2, 0x2AA198, 0xD33682, 0x586E75, 0xCB4B16, 0x839496, 0x2AA198,
      0x2AA198},
     true},
    {"solarized-light", "Solarized Light",
     {0xFDF6E3, 0x586E75, 0x859900, 0xB58900, 0x268BD2, 0x2AA198, 0xD33682, 0x93A1A1, 0xCB4B16, 0x657B83, 0x156E78,
      0x156E78},
     true},
    {"nord", "Nord",
     {0x2E3440, 0xD8DEE9, 0x81A1C1, 0x8FBCBB, 0x88C0D0, 0xA3BE8C, 0xB48EAD, 0x616E88, 0xD08770, 0xC0C8D8, 0x88C0D0,
      0x88C0D0},
     false},
    {"one-dark", "One Dark",
     {0x282C34, 0xABB2BF, 0xC678DD, 0xE5C07B, 0x61AFEF, 0x98C379, 0xD19A66, 0x5C6370, 0xE06C75, 0x9DA5B4, 0x61AFEF,
      0x61AFEF},
     false},
    {"base16-ocean-dark", "Base16 Ocean Dark",
     {0x2B303B, 0xC0C5CE, 0xB48EAD, 0xEBCB8B, 0x8FA1B3, 0xA3BE8C, 0xD08770, 0x65737E, 0xBF616A, 0xC0C5CE, 0x8FA1B3,
      0x8FA1B3},
     false},
    {"base16-eighties-dark", "Base16 Eighties Dark",
     {0x2D2D2D, 0xD3D0C8, 0xCC99CC, 0xFFCC66, 0x6699CC, 0x99CC99, 0xF99157, 0x747369, 0xF2777A, 0xD3D0C8, 0x99CC99,
      0x99CC99},
     false},
    {"base16-mocha-dark", "Base16 Mocha Dark",
     {0x3B3228, 0xD0C8C6, 0xA89BB9, 0xF4BC87, 0x8AB3B5, 0xBEB55B, 0xD28B71, 0x7E705A, 0xCB6077, 0xD0C8C6, 0xE7B693,
      0xE7B693},
     false},
    {"black-and-white", "Black and White",
     {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
      0x000000},
     true},
    {"inspired-github", "Inspired GitHub",
     {0xFFFFFF, 0x323232, 0xA71D5D, 0x0086B3, 0x795DA3, 0x183691, 0x0086B3, 0x969896, 0x63A35C, 0x323232, 0x6A43A1,
      0x6A43A1},
     false},
}};

// The bit's position is the enum's value, so a set of kinds fits in one 16-bit mask. Comment has
// value 6, its place in the tokenizer's name list, which gives 1 << 6 = 64.
constexpr std::uint16_t bit(Token kind) { return static_cast<std::uint16_t>(1U << static_cast<unsigned>(kind)); }

// Built on the first call and kept for the rest of the program, so references and spans into it
// stay valid. The size 16 must match that of kRows: the loop runs over kRows, and a smaller array
// here would be written past its end.
const std::array<CodeThemeEntry, 16>& entries() {
  static const std::array<CodeThemeEntry, 16> table = [] {
    std::array<CodeThemeEntry, 16> out{};
    for (std::size_t i = 0; i < kRows.size(); ++i) {
      const Row& row = kRows[i];
      CodeTheme t;
      t.background = Color::hex(row.hex[0]);
      // The kinds read hex[1] to hex[9], so a row's columns must follow the enum's order: Keyword,
      // with value 1, takes hex[2].
      for (std::size_t k = 0; k < kTokenKinds; ++k) t.colors[k] = Color::hex(row.hex[1 + k]);
      t.ink = Color::hex(row.hex[10]);
      t.tint = Color::hex(row.hex[11]);
      // The flag does not follow from the background: github-dark and solarized-dark set it as
      // well, and so get 0.22 here and code 1 below.
      t.mark_metrics = {0.13F, 0.48F, 0.68F, row.light_marks ? 0.22F : 0.36F};
      t.mark_styles = {static_cast<std::uint8_t>(row.light_marks ? 1 : 2), 1};
      t.bold = 0;
      t.italic = bit(Token::Comment);
      out[i] = CodeThemeEntry{row.id, row.title, t};
    }
    return out;
  }();
  return table;
}

// Letters and digits only, lowercased.
std::string normalise(std::string_view name) {
  std::string kept;
  for (std::size_t p = 0; p < name.size();) {
    const auto d = text::decode(name, p);
    // Dropping spaces and hyphens makes "Xcode Dark" and "xcode-dark" both compare as "xcodedark".
    // Whole code points are copied, so a multi-byte letter stays intact.
    if (text::is_alphanumeric(d.cp)) kept.append(name.substr(p, d.len));
    p += d.len;
  }
  return text::unicode_lower(kept);
}

std::uint16_t kinds_named(const std::vector<std::string>& names) {
  std::uint16_t set = 0;
  for (const auto& n : names) {
    // A name that matches no kind is skipped silently, and a repeated name just sets the same bit
    // again.
    if (auto kind = token_named(n)) set |= bit(*kind);
  }
  return set;
}

}  // namespace

std::span<const CodeThemeEntry> code_themes() { return entries(); }

// Looks for a full match on id or title in the whole table before trying prefixes, so a complete
// name cannot lose to a longer one that stands earlier. There is no failure result: an unknown
// name gives the first row, Default.
const CodeThemeEntry& code_theme_entry(std::string_view name) {
  const std::string wanted = normalise(name);
  const auto& all = entries();
  for (const auto& e : all) {
    if (normalise(e.id) == wanted || normalise(e.title) == wanted) return e;
  }
  // A name without letters or digits, such as "" or "--", leaves nothing to compare, and would
  // count as a prefix of every id below.
  if (wanted.empty()) return all.front();
  // Table order settles which of several prefix matches wins: "github" gives github-light and
  // "solarized" gives solarized-dark. Titles are not tried here.
  for (const auto& e : all) {
    if (normalise(e.id).starts_with(wanted)) return e;
  }
  return all.front();
}

CodeTheme code_theme(std::string_view name) { return code_theme_entry(name).theme; }

ResolvedCodeTheme resolve_code_theme(const tsr_model::props::Props& deck, std::string_view name) {
  constexpr std::string_view kPrefix = "theme:";
  const std::string_view trimmed = text::trim(name);
  if (trimmed.starts_with(kPrefix)) {
    const std::string_view key = trimmed.substr(kPrefix.size());
    const tsr_model::themes::ThemeCodeTheme* found = nullptr;
    if (const auto* chosen = tsr_model::themes::chosen(deck)) {
      if (const auto* manifest = chosen->bundle()) {
        // The key is matched as written after the prefix, without the loose comparison used for
        // built-in names.
        if (auto it = manifest->code_themes.find(key); it != manifest->code_themes.end()) found = &it->second;
      }
    }
    if (found) {
      const auto& entry = *found;
      // The base is looked up among the built-in themes only, so deck themes cannot build on one
      // another, and an unknown base becomes Default.
      CodeTheme theme = code_theme(entry.base);
      // Sets a colour only if the value is present, expands against the deck and parses as a
      // colour. If one of these fails, the base's colour stays.
      auto apply = [&](const std::optional<std::string>& value, auto&& set) {
        if (!value) return;
        auto expanded = tsr_model::themes::expand(deck, tsr_model::props::PropValue::text(*value));
        if (!expanded) return;
        if (auto color = look::parse_color(expanded->display())) set(*color);
      };
      apply(entry.background, [&](Color c) { theme.background = c; });
      // The order must be that of the Token enum, since the index k also selects the slot in
      // theme.colors.
      const std::array<const std::optional<std::string>*, kTokenKinds> kinds{
          &entry.plain,   &entry.keyword, &entry.type,      &entry.function,   &entry.string,
          &entry.number,  &entry.comment, &entry.attribute, &entry.punctuation,
      };
      for (std::size_t k = 0; k < kTokenKinds; ++k) {
        apply(*kinds[k], [&](Color c) { theme.colors[k] = c; });
      }
      // Ink colours highlights too unless a tint of its own follows.
      apply(entry.ink, [&](Color c) { theme.ink = theme.tint = c; });
      apply(entry.tint, [&](Color c) { theme.tint = c; });
      // The list replaces the base's set instead of adding to it. An empty italic list therefore
      // also removes the italics that comments have by default.
      if (entry.bold) theme.bold = kinds_named(*entry.bold);
      if (entry.italic) theme.italic = kinds_named(*entry.italic);
      return {std::string(kPrefix) + std::string(key), theme};
    }
  }
  // A "theme:" name that was not found ends up here too. It normalises to text starting with
  // "theme", which matches no built-in row, so the result is Default with the id "default".
  const auto& entry = code_theme_entry(name);
  return {std::string(entry.id), entry.theme};
}

CodeRunStyle run_style(const CodeTheme& theme, Token kind) {
  CodeRunStyle style;
  // Plain text leaves the run's colour unset, while bold and italic still apply to it.
  if (kind != Token::Plain) style.color = theme.color(kind);
  style.bold = theme.is_bold(kind);
  style.italic = theme.is_italic(kind);
  return style;
}

}  // namespace tsr_deck::syntax
