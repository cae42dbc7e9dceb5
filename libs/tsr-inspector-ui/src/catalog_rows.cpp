// Rows made from the property catalog by fixed rules, and the code-theme
// picker with its swatches.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "tsr_deck/syntax/code_theme.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_model/titlecase.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using P = std::pair<std::string_view, std::string_view>;
using tsr_model::catalog::OptionDef;

// Wording for a catalog row that titlecase alone would not give. An entry matches on scope and key
// together, and an empty help leaves the row without one.
struct Special {
  std::string_view scope, key, label, help;
  bool advanced;
};

// The catalog is asked first, so an entry here adds no row by itself: its key must also be in the
// catalog and in the list given to catalog_rows.
constexpr Special kSpecials[] = {
    {"table", "expand", "Full Width", "Stretch the table to the slide's width.", false},
    {"code", "numbers", "Line Numbers", "", false},
    {"code", "panel", "Steps Panel", "", false},
    {"code", "override_bg", "Plain", "Ignore the code theme's background.", true},
    {"list", "item-background", "Item Fill", "The background color of the shapes behind the entries.", true},
    {"list", "item-background-opacity", "Item Opacity", "The opacity of the shapes behind the entries.", true},
    {"list", "active", "Spotlight", "The entry the spotlight shows large, counted from 1.", false},
};

constexpr P kLanguages[] = {
    {"rust", "Rust"},   {"swift", "Swift"},       {"javascript", "JavaScript / TypeScript"},
    {"python", "Python"}, {"go", "Go"},           {"c", "C / C++"},
    {"java", "Java / Kotlin / C#"}, {"shell", "Shell / YAML / TOML"}, {"json", "JSON"},
    {"markup", "HTML / XML"}, {"css", "CSS"},     {"plain", "Plain text"},
};

// The named cases have to come before the general enum branch, which would otherwise take the list
// layout and the code language. A type that no branch knows becomes a text field.
spec::Control catalog_control(std::string_view scope, const OptionDef& option) {
  const bool is_enum = option.type == "enum";
  if (scope == "list" && option.key == "layout" && is_enum) return picker({enum_group("", "listLayouts")}, "Bullets");
  if (scope == "code" && option.key == "theme") return code_theme_picker();
  if (scope == "code" && option.key == "language" && is_enum)
    return picker({group("", spec::Choice::from_pairs(kLanguages))}, "Auto");
  if (is_enum) {
    std::vector<spec::Choice> choices;
    for (const auto& value : option.values) choices.push_back(spec::Choice::new_(value, tsr_model::titlecase(value)));
    // Up to three values become segments side by side; a fourth turns the control into a picker.
    if (option.values.size() > 3) return picker({group("", std::move(choices))}, "Default");
    return spec::Control::Segmented{std::move(choices)};
  }
  if (option.type == "bool") return spec::Control::Switch{};
  if (option.type == "float") return num("", -9999, 9999, 0.05);
  if (option.type == "color") return spec::Control::Color{};
  // The item opacity is the one integer here with a unit and a real range, 0 to 100 percent.
  if (option.type == "int")
    return scope == "list" && option.key == "item-background-opacity" ? num("%", 0, 100, 1)
                                                                       : num("", -9999, 9999, 1);
  return spec::Control::Text{false};
}

std::string hex_channel(float channel) {
  // Halves round away from zero; a channel past 1 caps at 255.
  const long v = std::clamp(std::lround(static_cast<double>(channel) * 255.0), 0L, 255L);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The clamp keeps v within 0 to 255, so both digits index inside the table. A channel of 0.5
  // gives 127.5, rounds to 128 and becomes "80"; a negative one becomes "00".
  return {kDigits[v / 16], kDigits[v % 16]};
}

std::string hex(const deck_model::Color& c) { return "#" + hex_channel(c.r) + hex_channel(c.g) + hex_channel(c.b); }

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through untouched.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

}  // namespace

// Rows come out in the order of the given keys. A key the catalog lacks in this scope is skipped
// without a row.
std::vector<spec::RowSpec> catalog_rows(std::string_view scope, std::span<const std::string_view> keys) {
  const auto& catalog = tsr_model::catalog::catalog();
  std::vector<spec::RowSpec> rows;
  for (const std::string_view key : keys) {
    const auto* option = catalog.option(scope, key);
    if (!option) continue;
    // Padding is one catalog key but gets its rows from the structured helper, so neither
    // kSpecials nor catalog_control is asked for it.
    if (scope == "table" && key == "padding") {
      for (auto& r : structured::padding_rows(Scope::Element,
                                              "Space around each cell's text in points: one value, or vertical "
                                              "and horizontal (6 14). Replaces the theme's."))
        rows.push_back(std::move(r));
      continue;
    }
    // The search gives the end of the array when nothing matches, so special may be read only
    // behind known.
    const auto* special = std::ranges::find_if(kSpecials, [&](const Special& s) { return s.scope == scope && s.key == key; });
    const bool known = special != std::end(kSpecials);
    auto r = row(known ? std::string(special->label) : tsr_model::titlecase(key),
                 bindings::property(Scope::Element, key), catalog_control(scope, *option));
    if (known && !special->help.empty()) r = std::move(r).with_help(std::string(special->help));
    if (known && special->advanced) r = std::move(r).with_advanced();
    rows.push_back(std::move(r));
  }
  return rows;
}

// The background comes first, then four token colors in a fixed order, so swatches of different
// themes can be compared place by place. Both the built-in themes and the theme's own use it.
std::vector<std::string> code_theme_palette(const tsr_deck::syntax::CodeTheme& theme) {
  using tsr_deck::syntax::Token;
  return {hex(theme.background), hex(theme.color(Token::Keyword)), hex(theme.color(Token::Function)),
          hex(theme.color(Token::String)), hex(theme.color(Token::Number))};
}

spec::Control code_theme_picker() {
  std::vector<spec::Choice> dark, light;
  for (const auto& entry : tsr_deck::syntax::code_themes()) {
    auto choice = spec::Choice::new_(std::string(entry.id), std::string(entry.title));
    choice.swatches = code_theme_palette(entry.theme);
    const auto& bg = entry.theme.background;
    // The weights are the Rec. 709 ones and add up to 1, so black gives 0 and white 1. Pure red
    // gives 0.2126 and is filed under Dark, pure green 0.7152 under Light; exactly 0.5 counts as
    // light.
    const double brightness = 0.2126 * bg.r + 0.7152 * bg.g + 0.0722 * bg.b;
    (brightness < 0.5 ? dark : light).push_back(std::move(choice));
  }
  // Labels are compared in lower case so that capitals don't sort ahead, and the stable sort keeps
  // the registered order for equal labels.
  const auto by_label = [](const spec::Choice& a, const spec::Choice& b) { return lower(a.label) < lower(b.label); };
  std::ranges::stable_sort(dark, by_label);
  std::ranges::stable_sort(light, by_label);
  return picker({group("Dark", std::move(dark)), group("Light", std::move(light))}, "Theme");
}

// Changes rows that already exist, so it has to run after they are built. Without a chosen theme,
// a bundle or code themes in it, the rows stay as they are.
void with_theme_code_themes(const InspectorHost& host, std::vector<spec::RowSpec>& rows) {
  const auto* theme = tsr_model::themes::chosen(host->props);
  const auto* manifest = theme ? theme->bundle() : nullptr;
  if (!manifest || manifest->code_themes.empty()) return;
  std::vector<spec::Choice> choices;
  for (const auto& [name, code] : manifest->code_themes) {
    // The prefix is part of the choice's value, and resolve_code_theme gets the same prefixed
    // string for the swatches.
    const std::string value = "theme:" + name;
    auto choice = spec::Choice::new_(value, code.title ? *code.title : tsr_model::titlecase(name));
    choice.swatches = code_theme_palette(tsr_deck::syntax::resolve_code_theme(host->props, value).theme);
    choices.push_back(std::move(choice));
  }
  const auto field = bindings::property(Scope::Element, "theme");
  for (auto& r : rows) {
    if (r.key != field) continue;
    if (const auto* p = r.control.if_<spec::Control::Picker>()) {
      // The picker is reached through a const pointer, so a copy is changed and put back. The
      // choices are copied too, since the loop goes on and could meet the key again.
      auto copy = *p;
      copy.groups.insert(copy.groups.begin(), group(theme->title(), choices));
      r.control = std::move(copy);
    }
  }
}

}  // namespace tsr_inspector_ui::definitions
