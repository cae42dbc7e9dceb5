// Applying one option chunk to the deck, a slide or an element: plain
// fields, animation shorthands, effects, emphasis items and the code
// walkthrough's versions, steps and marks.
#include "tsr_model/import/options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <span>
#include <utility>

#include "../decimal_id.hpp"
#include "json_text/parse.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"

namespace tsr_model::import::options {

using props::Collection;
using props::Owner;
using props::PropValue;
using props::Target;

namespace {

// Reads one option chunk and writes it into the property store. apply() splits the chunk at
// commas, cuts each field at its first colon and unquotes the value. Numbered effects, emphasis
// items and walkthrough parts are collected until the loop ends; other keys go through property()
// and are then stored, returned in Applied or dropped. After the loop the add_ helpers insert the
// collected items in the order of their numbers. A value that does not fit its type is kept as
// text.
std::string_view trim(std::string_view text) { return props::trim_unicode_space(text); }

std::string quoted_warning(std::string_view what, std::string_view text) {
  std::string out(what);
  out.append(" \"").append(text).append("\"");
  return out;
}

// A finite decimal number: optional sign, digits, optional fraction and
// exponent. Infinities, NaN and hexadecimal forms are text.
std::optional<double> finite_number(std::string_view text) {
  // std::from_chars takes a minus but no plus, so one plus is removed here. A second sign after
  // it, as in "+-5", makes the text no number.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  // The first character after an optional minus must be a digit or a dot, because from_chars would
  // also accept "inf" and "nan". A lone "-" is mapped to a zero character and fails the test.
  const char first = text.front() == '-' ? (text.size() > 1 ? text[1] : '\0') : text.front();
  if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12px" stops at the p and "0x10" at the x, so both stay text.
  // A value out of range, such as "1e999", comes back as an error.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// id(parameters): the id before the first '(' (at least one character) and
// the text up to the final ')'.
std::optional<std::pair<std::string_view, std::string_view>> call_form(std::string_view value) {
  if (!value.ends_with(')')) return std::nullopt;
  const auto open = value.find('(');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  // "glow(radius=4)" has 14 characters with the bracket at index 4, so the parameters are the 14 -
  // 4 - 2 = 8 characters from index 5, "radius=4". Inner brackets stay in the text, and "glow()"
  // gives empty parameters.
  return std::pair{value.substr(0, open), value.substr(open + 1, value.size() - open - 2)};
}

// Walkthrough families of a code element.
enum class Family : std::uint8_t { Version, Step, Mark };

constexpr std::string_view kStepSubKeys[] = {
    "version", "trigger", "delay",      "enter", "exit",          "duration",   "easing",
    "morph",   "removal", "camera",     "zoom",  "focus",         "focus-kind", "focus-version",
    "focus-hint", "dim",  "blur",       "desaturate", "lens",     "keep-space", "notes",
};
constexpr std::string_view kMarkSubKeys[] = {
    "kind",  "at",    "at-kind",   "at-version", "at-hint", "to",    "to-kind", "to-version", "to-hint", "to-mark",
    "to-dx", "to-dy", "from",      "until",      "style",   "text",  "placement", "gap",      "dx",      "dy",
    "connector", "head", "dashed", "color",      "side",    "enter", "exit",    "delay",      "duration",
};
constexpr std::string_view kVersionSubKeys[] = {"text", "name"};
// These follow "focus-" keys, which are filed under Family::Step: "focus-3-lines" lands as "lines"
// in the same group as "step-3-zoom".
constexpr std::string_view kFocusSubKeys[] = {
    "lines", "label", "columns", "show", "hide", "tint", "enter", "exit",
    "to",    "gap",   "duration", "connector", "highlight", "placement",
};

struct WalkthroughKey {
  Family family;
  std::uint64_t number;
  std::string sub_key;
};

// "step-2-focus-kind" gives Step, 2 and "focus-kind", since only the first hyphen after the number
// cuts. Without a sub-key the fallback applies, so "step-2" sets version and "mark-1" sets kind.
// An empty answer is no error: apply() then resolves the key as an ordinary property.
std::optional<WalkthroughKey> walkthrough_key(std::string_view key) {
  struct Prefix {
    std::string_view text;
    Family family;
    std::string_view fallback;
    std::span<const std::string_view> sub_keys;
  };
  static constexpr Prefix kPrefixes[] = {
      {"step-", Family::Step, "version", kStepSubKeys},
      {"mark-", Family::Mark, "kind", kMarkSubKeys},
      {"version-", Family::Version, "text", kVersionSubKeys},
      {"focus-", Family::Step, "lines", kFocusSubKeys},
  };
  for (const auto& prefix : kPrefixes) {
    if (!key.starts_with(prefix.text)) continue;
    const std::string_view rest = key.substr(prefix.text.size());
    const auto dash = rest.find('-');
    const auto number = detail::decimal_id(rest.substr(0, dash));
    // Numbers count from 1. The search can end here because no key starts with two of the
    // prefixes.
    if (!number || *number == 0) return std::nullopt;
    const std::string_view sub_key = dash == std::string_view::npos ? prefix.fallback : rest.substr(dash + 1);
    if (std::ranges::find(prefix.sub_keys, sub_key) == prefix.sub_keys.end()) return std::nullopt;
    return WalkthroughKey{prefix.family, *number, std::string(sub_key)};
  }
  return std::nullopt;
}

// The sub-key picks the type. A value that does not fit, such as a delay of "fast", is kept as
// text, and a sub-key in neither list is text even when its value looks like a number.
PropValue walkthrough_value(std::string_view sub_key, std::string_view value) {
  static constexpr std::string_view kNumbers[] = {"delay", "duration", "zoom",  "blur",  "dim",
                                                  "focus-hint", "at-hint", "to-hint", "to-dx", "to-dy",
                                                  "gap",   "dx",       "dy"};
  static constexpr std::string_view kBooleans[] = {"desaturate", "lens", "keep-space", "dashed", "highlight"};
  if (std::ranges::find(kNumbers, sub_key) != std::end(kNumbers)) {
    if (const auto number = finite_number(value)) return PropValue::number(*number);
  } else if (std::ranges::find(kBooleans, sub_key) != std::end(kBooleans)) {
    if (value == "true" || value == "false") return PropValue::boolean(value == "true");
  }
  return PropValue::text(std::string(value));
}

using Pairs = std::vector<std::pair<std::string, PropValue>>;
// Entries numbered by the author, kept in written order until sorted.
using Numbered = std::vector<std::pair<std::uint64_t, std::string>>;

void sort_numbered(Numbered& list) {
  // The sort is stable, so entries with the same number keep the order in which they were written.
  std::ranges::stable_sort(list, {}, &Numbered::value_type::first);
}

// Adds the effects one by one in number order. The numbers serve for sorting only and are not
// passed to the store.
void add_effects(props::Props& store, const Target& target, Numbered effects, std::vector<std::string>& warnings) {
  sort_numbered(effects);
  const auto owner = target.as_owner();
  for (const auto& entry : effects) {
    const std::string& value = entry.second;
    // A target that cannot own items gets one warning for each effect, and nothing is stored.
    if (!owner) {
      warnings.push_back(quoted_warning("Invalid effect", value));
      continue;
    }
    std::string_view rest = value;
    const bool off = rest.ends_with(" off");
    // Drops the four characters of " off" before call_form(), which needs the closing bracket at
    // the end.
    if (off) rest.remove_suffix(4);
    const auto call = call_form(rest);
    if (!call) {
      warnings.push_back(quoted_warning("Invalid effect", value));
      continue;
    }
    const auto id = effects::add(store, *owner, call->first);
    if (!id) continue;  // the id lane is exhausted: nothing can be added
    // The item has to exist first, because its new ID is part of the target that the parameters
    // are written to.
    apply_parameters(store, effects::item_target(*owner, *id), call->second);
    // An effect marked off is still added with all its parameters and then disabled, so its
    // settings are kept.
    if (off) {
      const auto [enabled_target, key] = effects::enabled_key(*owner, *id);
      store.set(enabled_target, key, PropValue::boolean(false));
    }
  }
}

void add_emphasis(props::Props& store, std::uint64_t element, Numbered emphasis, std::vector<std::string>& warnings) {
  sort_numbered(emphasis);
  const auto owner = Owner::element(element);
  for (const auto& entry : emphasis) {
    const std::string& value = entry.second;
    const auto call = call_form(value);
    if (!call) {
      warnings.push_back(quoted_warning("Invalid emphasis", value));
      continue;
    }
    // The current item count is the insert position, so a new item goes behind those already
    // there. It is read again in each round because the list grows.
    const auto count = store.items(owner, Collection::Emphasis).size();
    const auto id = store.insert_item(owner, Collection::Emphasis, count,
                                      {{"type", PropValue::text(std::string(call->first))}});
    if (!id) continue;
    apply_parameters(store, anim::emphasis_target(element, *id), call->second);
  }
}

void add_walkthrough(props::Props& store, std::uint64_t element, const std::map<std::uint64_t, Pairs>& groups,
                     Collection collection) {
  const auto owner = Owner::element(element);
  // The map walks its numbers in ascending order, and each group becomes one item at the end of
  // the collection. Gaps vanish: steps 2 and 5 become two neighbouring items.
  for (const auto& group : groups) {
    const auto count = store.items(owner, collection).size();
    (void)store.insert_item(owner, collection, count, group.second);
  }
}

// "(duration;effect;parameter)" on an animation key: true when written so.
bool apply_shorthand(props::Props& store, const Target& target, const std::string& key, std::string_view value) {
  // The scope prefix is removed for the comparison only; the writes below use the full key, so
  // "slide.animate-in" keeps its "slide." part.
  std::string_view bare = key;
  if (bare.starts_with("slide.")) {
    bare.remove_prefix(6);
  } else if (bare.starts_with("element.")) {
    bare.remove_prefix(8);
  }
  if (bare != "emphasis" && bare != "animate-in" && bare != "animate-out" && bare != "animate" &&
      bare != "transition") {
    return false;
  }
  // All checks come before the first write, so a false answer leaves the store untouched and
  // apply() can store the value in the normal way.
  if (value.size() < 2 || !value.starts_with('(') || !value.ends_with(')')) return false;
  std::vector<std::string_view> parts;
  std::string_view inner = value.substr(1, value.size() - 2);
  for (;;) {
    // When no semicolon is left, the substr() call takes the whole rest, and the loop ends after
    // that part.
    const auto semicolon = inner.find(';');
    parts.push_back(trim(inner.substr(0, semicolon)));
    if (semicolon == std::string_view::npos) break;
    inner.remove_prefix(semicolon + 1);
  }
  if (parts.size() < 2) return false;
  const auto duration = finite_number(parts[0]);
  if (!duration || parts[1].empty()) return false;
  // "(0.5;fade;left)" on "animate-in" stores "fade" there, 0.5 under "animate-in.duration" and
  // "left" under "animate-in.direction", or under "animate-in.origin" where the catalog names
  // origin as the effect's parameter. Parts after the third are ignored.
  store.set(target, key, PropValue::text(std::string(parts[1])));
  store.set(target, key + ".duration", PropValue::number(*duration));
  if (parts.size() > 2 && !parts[2].empty()) {
    const std::string_view parameter = catalog::effect_parameter(parts[1]) == "origin" ? "origin" : "direction";
    store.set(target, key + "." + std::string(parameter), PropValue::text(std::string(parts[2])));
  }
  return true;
}

}  // namespace

// The other result wins field by field. A field it leaves unset keeps the present value, so
// merging cannot clear one.
void Applied::merge(const Applied& other) {
  if (other.element_id) element_id = other.element_id;
  if (other.matte) matte = other.matte;
  if (other.scene) scene = other.scene;
}

// Delimiters inside double quotes or brackets do not split: "a:1,b:(2,3)" at commas gives "a:1"
// and "b:(2,3)". There is at least one part, an empty one for empty text. The parts are views, so
// the caller must keep the text alive while using them.
std::vector<std::string_view> fields(std::string_view text, char delimiter) {
  std::vector<std::string_view> out;
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The flag lasts for one character, so an escaped quote does not end the string, while a
      // doubled backslash does not hide the quote after it.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      // Bracket kinds are not told apart. The test keeps a stray closing bracket from wrapping the
      // unsigned depth to a huge value, after which no delimiter would split any more.
      if (depth > 0) --depth;
    } else if (c == delimiter && depth == 0) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part has no delimiter behind it. An unclosed bracket or quote keeps all later
  // delimiters inside this part.
  out.push_back(text.substr(start));
  return out;
}

std::string unquote(std::string_view text) {
  // Text without a quote at both ends is returned as it is. The length test keeps a single quote
  // character from counting as both ends.
  if (text.size() < 2 || !text.starts_with('"') || !text.ends_with('"')) return std::string(text);
  // A valid JSON string gets its escapes decoded. Text that the parser refuses goes to the loop
  // below, which removes a backslash only directly before a quote and keeps the others.
  if (auto parsed = json_text::parse(text); parsed && parsed->is_string()) return parsed->as_string();
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') continue;
    out.push_back(inner[i]);
  }
  return out;
}

// With a type only that type is tried, and a value that does not fit becomes text. Without one,
// bool is tried, then number, then text. The types int and rounded are read like float, so "2.5"
// stays 2.5 here.
PropValue scalar(std::string_view value, std::optional<std::string_view> type) {
  if (!type) {
    if (value == "true" || value == "false") return PropValue::boolean(value == "true");
    if (const auto number = finite_number(value)) return PropValue::number(*number);
  } else if (*type == "bool") {
    if (value == "true" || value == "false") return PropValue::boolean(value == "true");
  } else if (*type == "int" || *type == "float" || *type == "rounded") {
    if (const auto number = finite_number(value)) return PropValue::number(*number);
  }
  return PropValue::text(std::string(value));
}

// Reads name=value pairs separated by semicolons. The first equals sign cuts, so a value may
// contain more of them. Pieces without one, or without a name before it, are skipped without a
// warning.
void apply_parameters(props::Props& store, const Target& target, std::string_view text) {
  for (const std::string_view piece : fields(text, ';')) {
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = trim(piece.substr(0, equals));
    if (name.empty()) continue;
    // The quotes are gone before the type is guessed, so a quoted "4" becomes the number 4 here,
    // unlike under an untyped key in apply().
    store.set(target, name, scalar(unquote(trim(piece.substr(equals + 1))), std::nullopt));
  }
}

Applied apply(props::Props& store, const Target& target, const std::optional<deck::ElementKind>& kind,
              std::string_view chunk, std::vector<std::string>& warnings) {
  Applied applied;
  const bool element = target.kind == Target::Element;
  // Walkthrough keys count only on a code element; elsewhere "step-1" is resolved like any other
  // key.
  const bool code = element && kind && kind->tag == deck::ElementKind::Code;
  Numbered effects;
  Numbered emphasis;
  // Sub-keys of one number may be scattered over the chunk. The maps gather them so that each
  // number becomes one item.
  std::map<std::uint64_t, Pairs> versions;
  std::map<std::uint64_t, Pairs> steps;
  std::map<std::uint64_t, Pairs> marks;

  for (const std::string_view piece : fields(chunk, ',')) {
    const std::string_view field = trim(piece);
    if (field.empty()) continue;
    // The first colon cuts, so a value may hold colons of its own.
    const auto colon = field.find(':');
    if (colon == std::string_view::npos || trim(field.substr(0, colon)).empty()) {
      warnings.push_back(quoted_warning("Invalid option", field));
      continue;
    }
    const std::string_view key = trim(field.substr(0, colon));
    const std::string_view raw = trim(field.substr(colon + 1));
    const std::string value = unquote(raw);

    // Without a decimal number after the prefix the key is no numbered entry and goes on to the
    // ordinary lookup.
    if (key.starts_with("effect-")) {
      if (const auto n = detail::decimal_id(key.substr(7))) {
        effects.emplace_back(*n, value);
        continue;
      }
    }
    if (element && key.starts_with("emphasis-")) {
      if (const auto n = detail::decimal_id(key.substr(9))) {
        emphasis.emplace_back(*n, value);
        continue;
      }
    }
    if (code) {
      if (auto walk = walkthrough_key(key)) {
        auto& groups = walk->family == Family::Version ? versions : walk->family == Family::Step ? steps : marks;
        // Converted first, because the next line moves sub_key away.
        PropValue typed = walkthrough_value(walk->sub_key, value);
        groups[walk->number].emplace_back(std::move(walk->sub_key), std::move(typed));
        continue;
      }
    }
    const Resolved resolved = property(target.kind, kind, key);

    if (element) {
      // Returned to the caller instead of being stored. A value that is no decimal ID leaves matte
      // empty, even if an earlier field of the chunk had set it.
      if (resolved.key == "mask.element") {
        applied.matte = detail::decimal_id(value);
        if (!applied.matte) warnings.push_back(quoted_warning("Invalid element matte ID", value));
        continue;
      }
      if (resolved.key == "element-id") {
        applied.element_id = detail::decimal_id(value);
        continue;
      }
      // Only a non-empty value is returned as the scene; an empty one goes on and is stored like
      // other properties.
      if (resolved.key == "scene-3d" && !value.empty()) {
        applied.scene = value;
        continue;
      }
    }
    // A key that resolves to a name starting with '@' is dropped without a warning.
    if (resolved.key.starts_with('@')) continue;
    if (apply_shorthand(store, target, resolved.key, value)) continue;
    // raw still has the quotes that value has lost. Under a key without a type, a quoted 5 stays
    // text and a bare 5 becomes a number; with a known type the quotes make no difference.
    PropValue stored = resolved.type ? scalar(value, resolved.type)
                       : raw.starts_with('"') ? PropValue::text(value)
                                              : scalar(value, std::nullopt);
    store.set(target, resolved.key, std::move(stored));
  }

  // Runs for every kind of target, unlike the element-only lists below, and gives its own warning
  // when the target cannot own effects.
  add_effects(store, target, std::move(effects), warnings);
  if (element) {
    // The three maps are filled only for code elements, so for other elements these calls do
    // nothing.
    add_walkthrough(store, target.id, versions, Collection::CodeVersions);
    add_walkthrough(store, target.id, steps, Collection::Walkthrough);
    add_walkthrough(store, target.id, marks, Collection::CodeMarks);
    add_emphasis(store, target.id, std::move(emphasis), warnings);
  }
  return applied;
}

}  // namespace tsr_model::import::options
