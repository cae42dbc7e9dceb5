// Resolving the keys an author writes in option lines: deck-wide prefixes,
// the catalog with its aliases, the property families, theme aliases and
// composed theme keys.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theme_key_rows.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/import/options.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_model::import::options {

namespace {

using SubKey = std::pair<std::string_view, std::string_view>;

// Turns a key as written in an option line into the stored key and, where known, the type its
// value is read as. property() is the entry: for the deck it peels off a scope prefix and calls
// itself or theme_property(); otherwise it tries the catalog, the property families and a few
// fixed names. theme_property() goes from exact matches to composed_theme_key(), which may call
// property() again for the last part of the key. The tables are constant and the alias map is
// built once, on first use.
constexpr SubKey kMake3d[] = {
    {"enabled", "bool"},         {"view", "string"},          {"anisotropy", "float"},
    {"grain-angle", "float"},    {"clearcoat", "float"},      {"coat-roughness", "float"},
    {"base-color", "color"},     {"normal-map", "string"},    {"roughness-map", "string"},
    {"map-size", "float"},       {"normal-strength", "float"}, {"material", "string"},
    {"depth", "float"},          {"bevel", "float"},          {"position-z", "float"},
    {"roughness", "float"},      {"highlights", "float"},     {"grain", "float"},
    {"rotation-x", "float"},     {"rotation-y", "float"},     {"rotation-z", "float"},
};
constexpr SubKey kScene3d[] = {
    {"enabled", "bool"},          {"yaw", "float"},           {"environment", "string"},
    {"environment-rotation", "float"}, {"panels", "string"},  {"environment-map", "string"},
    {"light-angle", "float"},     {"light-radius", "float"},  {"key-color", "color"},
    {"fill-color", "color"},      {"shadows", "float"},
};
// One list serves five families, animate-in, animate-out, emphasis, animate and transition, so a
// sub-key added here becomes valid for all of them.
constexpr SubKey kAnimation[] = {
    {"duration", "float"},     {"direction", "string"},    {"easing", "string"},
    {"delay", "float"},        {"trigger", "string"},      {"stagger", "string"},
    {"stagger-delay", "float"}, {"interval", "float"},     {"origin", "string"},
    {"distance", "float"},     {"intensity", "float"},     {"repeat", "float"},
    {"repeat-delay", "float"}, {"angle", "float"},         {"scale", "float"},
    {"overshoot", "float"},    {"letter-axis", "string"},  {"letter-turns", "float"},
    {"letter-offset", "float"}, {"jump-height", "float"},  {"jump-curve", "string"},
    {"offer", "string"},
};
constexpr SubKey kShadow[] = {
    {"color", "color"}, {"x", "float"}, {"y", "float"}, {"blur", "float"}, {"opacity", "float"}, {"enabled", "bool"},
};
constexpr SubKey kFill[] = {{"kind", "string"}, {"color", "color"}, {"color2", "color"}, {"angle", "float"}};
constexpr SubKey kBackgroundImage[] = {{"mode", "string"}, {"opacity", "float"}};
constexpr SubKey kFit[] = {{"x", "float"}, {"y", "float"}};
constexpr SubKey kCrop[] = {{"left", "float"}, {"top", "float"}, {"right", "float"}, {"bottom", "float"}};
constexpr SubKey kMask[] = {
    {"radius", "float"}, {"inset", "float"}, {"feather", "float"}, {"invert", "bool"},
    {"element", "string"}, {"source", "string"}, {"left", "float"}, {"top", "float"},
    {"right", "float"}, {"bottom", "float"}, {"path", "string"},
};
constexpr SubKey kBlur[] = {{"enabled", "bool"}};

// A prefix and the sub-keys that may follow it. "shadow-blur" and "shadow.blur" both end up as
// "shadow.blur"; a sub-key outside the list makes property() go on to the next family.
struct Family {
  std::string_view prefix;
  std::span<const SubKey> sub_keys;
};

// An entry does not hide a later one. For "animate-in-delay" the prefix "animate" would leave
// "in-delay", which is no animation sub-key, so only "animate-in" can match. Order would matter
// only if two families could accept the same key.
constexpr Family kFamilies[] = {
    {"make-3d", kMake3d},        {"scene-3d", kScene3d},       {"animate-in", kAnimation},
    {"animate-out", kAnimation}, {"emphasis", kAnimation},     {"animate", kAnimation},
    {"transition", kAnimation},  {"shadow", kShadow},          {"inner-shadow", kShadow},
    {"fill", kFill},             {"background_image", kBackgroundImage}, {"fit", kFit},
    {"crop", kCrop},             {"mask", kMask},              {"blur", kBlur},
};

// Typed as strings so that scalar() keeps their values as text: notes of 5 stay "5" instead of
// becoming a number.
constexpr std::string_view kFixedKeys[] = {"key", "group", "notes", "source", "layer-name", "element-id"};

// Theme element keys of lists, quotes and tables: (element, sub-key, whether
// the first hyphen becomes a dot, type).
struct ElementSubKey {
  std::string_view element;
  std::string_view sub_key;
  bool dotted;
  std::string_view type;
};

// A row with dotted set needs a hyphen in its sub-key, because composed_theme_key() overwrites the
// character that find('-') reports. Only the first hyphen changes: "author-font-features" becomes
// "author.font-features".
constexpr ElementSubKey kElementSubKeys[] = {
    {"list", "indent", false, "float"},
    {"list", "bullet-1", true, "string"},
    {"list", "bullet-2", true, "string"},
    {"list", "bullet-3", true, "string"},
    {"quote", "marks", false, "string"},
    {"quote", "bar-width", false, "float"},
    {"quote", "author-gap", true, "float"},
    {"quote", "author-size", true, "float"},
    {"quote", "marks-scale", true, "float"},
    {"quote", "author-weight", true, "float"},
    {"quote", "author-spacing", true, "float"},
    {"quote", "author-font", true, "string"},
    {"quote", "author-case", true, "string"},
    {"quote", "marks-color", true, "string"},
    {"quote", "author-prefix", true, "string"},
    {"quote", "author-font-features", true, "string"},
    {"quote", "author-italic", true, "bool"},
    {"table", "rules", false, "string"},
    {"table", "cell-gap", false, "string"},
    {"table", "rule-color", false, "string"},
    {"table", "header-rule-color", false, "string"},
    {"table", "rule-width", false, "float"},
    {"table", "header-rule-width", false, "float"},
    {"table", "header-size", true, "float"},
    {"table", "header-weight", true, "float"},
    {"table", "header-spacing", true, "float"},
    {"table", "header-font", true, "string"},
    {"table", "header-case", true, "string"},
    {"table", "header-color", true, "string"},
    {"table", "header-font-features", true, "string"},
    {"table", "header-italic", true, "bool"},
    {"table", "align-numbers", false, "bool"},
};

// The name code stands both here and in kThemeElements. This list is tried first, so a leading
// "code-" is read as the master, and code counts as the element only after a master, as in
// "title1-code-".
constexpr std::string_view kMasters[] = {"title1", "title2", "regular1", "regular2", "code"};
constexpr std::string_view kThemeElements[] = {"h1",   "h2",   "h3",        "h4",   "h5",    "h6",    "heading",
                                               "body", "paragraph", "list", "quote", "code", "table", "chart"};

constexpr SubKey kDisplay[] = {
    {"tilt", "string"},  {"depth", "float"},   {"bevel", "float"},     {"color", "string"},
    {"offset", "float"}, {"extrude", "bool"},  {"material", "string"},
};

// The text after `prefix` and one '-' or '.', when the key has that form.
std::optional<std::string_view> after_prefix(std::string_view key, std::string_view prefix) {
  // The length test comes first so that reading the separator stays in range; a key equal to the
  // prefix does not count. "theme-" does match and yields an empty rest, which callers must be
  // able to take.
  if (key.size() <= prefix.size() || !key.starts_with(prefix)) return std::nullopt;
  const char separator = key[prefix.size()];
  if (separator != '-' && separator != '.') return std::nullopt;
  return key.substr(prefix.size() + 1);
}

std::optional<std::string_view> sub_key_type(std::span<const SubKey> list, std::string_view sub_key) {
  for (const auto& [name, type] : list) {
    if (name == sub_key) return type;
  }
  return std::nullopt;
}

// The type a built-in default's kind stands for.
std::string_view type_of(const props::PropValue& value) {
  if (value.is_bool()) return "bool";
  if (value.is_number()) return "float";
  // Whatever is neither bool nor number is read as text.
  return "string";
}

std::string concat(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}

// The composed form of a theme key that no table names.
Resolved composed_theme_key(std::string_view key) {
  // Builds the key from left to right: "title1-quote-author-size" first adds "title1.", then
  // "quote.", and the table row for the rest gives "theme.title1.quote.author.size" as a float.
  std::string out = "theme.";
  std::string_view rest = key;
  bool prefixed = false;
  // At most one master is taken off, then at most one element, and both may be absent. The
  // separator that after_prefix() demands keeps "h1" from matching "h10-".
  for (const auto master : kMasters) {
    if (const auto after = after_prefix(rest, master)) {
      out.append(master).push_back('.');
      rest = *after;
      prefixed = true;
      break;
    }
  }
  std::string_view element;
  for (const auto candidate : kThemeElements) {
    if (const auto after = after_prefix(rest, candidate)) {
      out.append(candidate).push_back('.');
      rest = *after;
      element = candidate;
      prefixed = true;
      break;
    }
  }
  if (rest == "walkthrough-duration") return {out.append(rest), "float"};
  // Only the unprefixed key is special; after a master or an element the same name goes on to the
  // steps below.
  if (!prefixed && rest == "section-subtitles") return {"theme.section-subtitles", "bool"};
  if (rest == "background-image-build") return {out.append("background-image.build"), "string"};
  // Both joints become dots: "background-image-build-delay" is stored as
  // "background-image.build.delay".
  for (const std::string_view word : {"delay", "scale", "duration", "distance"}) {
    if (rest == concat("background-image-build-", word)) {
      return {out.append("background-image.build.").append(word), "float"};
    }
  }
  if (rest == "ornament-weight") return {out.append(rest), "float"};
  if (rest.starts_with("display-")) {
    // Drops the eight characters of "display-", so "display-depth" becomes "display.depth" with
    // type float. An unknown word falls through to the later steps.
    const std::string_view word = rest.substr(8);
    if (const auto type = sub_key_type(kDisplay, word)) return {out.append("display.").append(word), *type};
  }
  if (rest == "emphasis-italic") return {out.append("emphasis.italic"), "bool"};
  if (element == "list") {
    for (const std::string_view name : {"bullet-size", "bullet-offset"}) {
      if (rest == name) return {out.append(rest), "float"};
      // Accepts one digit from 1 to 3 at the end: "bullet-size-2" is two characters longer than
      // "bullet-size" and becomes "bullet-size.2". The length is tested first, which keeps the
      // index in range. "bullet-size-4" fails and goes on to the general lookup.
      const bool numbered = rest.size() == name.size() + 2 && rest.starts_with(name) && rest[name.size()] == '-' &&
                            rest.back() >= '1' && rest.back() <= '3';
      if (numbered) return {out.append(name).append(".").append(1, rest.back()), "float"};
    }
  }
  for (const auto& row : kElementSubKeys) {
    if (row.element != element || row.sub_key != rest) continue;
    std::string sub_key(rest);
    if (row.dotted) sub_key[sub_key.find('-')] = '.';
    return {out.append(sub_key), row.type};
  }
  // What is left is treated as an ordinary element property, so the families work inside themes
  // too. Passing Target::Element keeps property() out of its deck branch, so this call cannot come
  // back here.
  Resolved inner = property(props::Target::Element, std::nullopt, rest);
  return {out.append(inner.key), inner.type};
}

}  // namespace

// Built on the first call and kept for the life of the program; the language runs the
// initialisation once even when threads race for it. An alias is the theme key with each dot
// turned into a hyphen, so "a.b" and "a-b" in the table would collide and stop the program.
const KeyTypes::Map& KeyTypes::map() const {
  static const Map table = [] {
    Map out;
    for (const auto& [key, type] : detail::theme_key_rows()) {
      std::string alias(key);
      std::ranges::replace(alias, '.', '-');
      if (!out.emplace(std::move(alias), Resolved{concat("theme.", key), type}).second) {
        // The table is part of the program; a repeated alias is a build fault.
        std::fputs("theme property types: repeated alias\n", stderr);
        std::abort();
      }
    }
    return out;
  }();
  return table;
}

// The pointer refers to the static table and stays valid; null means there is no such alias. Since
// aliases hold no dots, a key written with dots cannot match here.
const Resolved* KeyTypes::find(std::string_view alias) const {
  const auto& table = map();
  const auto it = table.find(alias);
  return it == table.end() ? nullptr : &it->second;
}

// Keys are searched across the whole scope before aliases, so an alias of one option cannot take
// over the real key of a later one. The answer carries the option's own key, not the alias that
// was written.
std::optional<Resolved> catalog_key(std::string_view scope, std::string_view name) {
  const auto options = catalog::catalog().options(scope);
  for (const auto& option : options) {
    if (option.key == name) return Resolved{option.key, std::string_view(option.type)};
  }
  for (const auto& option : options) {
    if (std::ranges::find(option.aliases, name) != option.aliases.end()) {
      return Resolved{option.key, std::string_view(option.type)};
    }
  }
  return std::nullopt;
}

// The first hit wins, from specific to general: studio and token prefixes, a built-in default
// under the key as written, the alias table, the walkthrough names and last the composed form. An
// unknown studio sub-key is no error but goes on down these steps.
Resolved theme_property(std::string_view key) {
  if (const auto rest = after_prefix(key, "studio")) {
    if (const auto type = sub_key_type(kScene3d, *rest)) return {concat("theme.studio.", *rest), *type};
  }
  // Any name may follow the token prefix. Leaving the type open lets the value itself decide
  // between bool, number and text.
  if (const auto rest = after_prefix(key, "token")) return {concat("theme.token.", *rest), std::nullopt};
  std::string full = concat("theme.", key);
  if (const auto value = resolve::theme_default(full)) return {std::move(full), type_of(*value)};
  if (const auto* entry = KEY_TYPES.find(key)) return *entry;
  // Must run before composed_theme_key(), which would read code as a master. Here "code-duration"
  // stays "theme.code-duration"; there the result would begin with "theme.code." instead.
  for (const std::string_view prefix : {"code", "walkthrough"}) {
    const auto rest = after_prefix(key, prefix);
    if (!rest || key[prefix.size()] != '-') continue;
    if (*rest == "duration") return {std::move(full), "float"};
    if (*rest == "ink" || *rest == "tint" || *rest == "exit" || *rest == "enter") return {std::move(full), std::nullopt};
  }
  return composed_theme_key(key);
}

namespace {

// The built-in look key with hyphens in its name ("look.motion-blur") that
// the all-dots form of a written key stands for. Built-in look names have
// few parts, so trying each dot as a hyphen stays cheap.
std::optional<std::string> hyphenated_look_key(const std::string& dotted) {
  // The search starts at index 5 to skip the dot of "look." itself, which has to stay.
  std::vector<std::size_t> dots;
  for (std::size_t at = dotted.find('.', 5); at != std::string::npos; at = dotted.find('.', at + 1)) dots.push_back(at);
  // Eight dots mean at most 255 candidates. Without the limit each further dot in a written key
  // would double the work, and from 32 dots on the shift below would be invalid.
  if (dots.empty() || dots.size() > 8) return std::nullopt;
  // Each bit stands for one dot. Mask 0 is the all-dots form that property() has already tried, so
  // counting starts at 1. "look.motion.blur" has one dot to try, and mask 1 gives
  // "look.motion-blur". The first candidate with a default wins.
  for (std::uint32_t mask = 1; mask < (1U << dots.size()); ++mask) {
    std::string candidate = dotted;
    for (std::size_t i = 0; i < dots.size(); ++i) {
      if ((mask & (1U << i)) != 0) candidate[dots[i]] = '-';
    }
    if (resolve::look_default(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// Gives the stored key and its type, or the key unchanged and without a type when nothing matches.
// A deck key without one of the prefixes falls through and is looked up in the element scope. A
// missing kind only means that the narrower catalog scope is not tried.
Resolved property(props::Target::Kind target, const std::optional<deck::ElementKind>& kind, std::string_view key) {
  if (target == props::Target::Deck) {
    if (const auto rest = after_prefix(key, "element")) {
      // The inner call has another target, so the recursion is one level deep. The prefix is put
      // back with a dot, whichever separator was written.
      Resolved inner = property(props::Target::Element, std::nullopt, *rest);
      return {concat("element.", inner.key), inner.type};
    }
    if (const auto rest = after_prefix(key, "slide")) {
      Resolved inner = property(props::Target::Slide, std::nullopt, *rest);
      return {concat("slide.", inner.key), inner.type};
    }
    if (const auto rest = after_prefix(key, "theme")) return theme_property(*rest);
    if (const auto rest = after_prefix(key, "look")) {
      std::string look = concat("look.", *rest);
      // Look keys may be written with hyphens or dots. All hyphens become dots first; if that is
      // no built-in look, hyphenated_look_key() tries to restore those that belong to the name. A
      // key that still has no default keeps the all-dots form.
      std::ranges::replace(look, '-', '.');
      if (!resolve::look_default(look)) {
        if (auto hyphenated = hyphenated_look_key(look)) look = std::move(*hyphenated);
      }
      // Looked up again because the key may have changed above, and before the key is moved into
      // the result.
      const auto value = resolve::look_default(look);
      return {std::move(look), value ? std::optional(type_of(*value)) : std::nullopt};
    }
    if (const auto rest = after_prefix(key, "guides")) return {concat("guides.", *rest), "string"};
  }
  // The kind's own scope goes first, so its options win over general ones of the same name.
  if (kind) {
    if (const auto scope = kind->scope()) {
      if (auto found = catalog_key(*scope, key)) return std::move(*found);
    }
  }
  if (auto found = catalog_key(target == props::Target::Slide ? "slide" : "element", key)) return std::move(*found);
  for (const auto& family : kFamilies) {
    const auto rest = after_prefix(key, family.prefix);
    if (!rest) continue;
    if (const auto type = sub_key_type(family.sub_keys, *rest)) {
      std::string out(family.prefix);
      out.push_back('.');
      out.append(*rest);
      return {std::move(out), *type};
    }
  }
  if (std::ranges::find(kFixedKeys, key) != std::end(kFixedKeys)) return {std::string(key), "string"};
  // This name is not in kScene3d, so the family loop passes it by and it needs a line of its own.
  if (key == "scene-3d-name") return {"scene-3d.name", "string"};
  return {std::string(key), std::nullopt};
}

}  // namespace tsr_model::import::options
