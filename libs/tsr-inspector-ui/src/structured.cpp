/*
 * Lets single form fields show and edit parts of properties that are stored as one text, such as
 * "padding.top" inside "padding". Both shown and edit split the key with field and then pass the
 * part to the code for that property. That code parses the text, changes one piece and composes
 * the whole text again before it is written through set_prop. What is displayed comes from the
 * resolved value, while the element's own property decides whether it is marked as own or
 * inherited. Text that a parser can't read usually shows as mixed.
 */
#include "tsr_inspector_ui/structured.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "tsr_deck/container.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "structured_tables.hpp"
#include "value_text.hpp"

namespace tsr_inspector_ui::structured {

namespace {

using spec::Shown;
using spec::Value;
using tsr_model::props::Target;
namespace vt = value_text;

// Keys outside this list aren't structured, and both shown and edit turn them down. A new base
// also needs its branch in those two functions.
constexpr std::array<std::string_view, 6> kBases = {"padding",        "highlight",     "values",
                                                    "stroke-dasharray", "font-features", "scene-3d.panels"};

// Looks at the element's own property only; raw gives the resolved one. Comparing the two is how
// own and inherited values are told apart.
std::optional<PropValue> own_value(const SessionState& state, std::uint64_t id, std::string_view key) {
  return state.props.get(Target::element(id), key);
}

Shown shown_as(Value value, bool own) { return own ? Shown::own(std::move(value)) : Shown::of_inherited(std::move(value)); }

// Null when the deck has no element with this id.
const tsr_model::deck::Element* element_of(const SessionState& state, std::uint64_t id) {
  const auto found = state.deck.element(id);
  return found ? found->second : nullptr;
}

bool is_kind(const SessionState& state, std::uint64_t id, tsr_model::deck::ElementKind::Tag tag) {
  // Groups are recognised by their id alone and don't count as any element kind, so they are ruled
  // out before the deck is searched.
  if (tsr_model::groups::is_group(id)) return false;
  const auto* element = element_of(state, id);
  return element != nullptr && element->kind.tag == tag;
}

// Four sides for a group with a layout, two for a table, else none.
std::optional<std::size_t> padding_sides(const SessionState& state, std::uint64_t id) {
  if (tsr_model::groups::is_group(id)) {
    if (tsr_model::groups::layout_of(state.props, id)) return 4;
    return std::nullopt;
  }
  if (is_kind(state, id, tsr_model::deck::ElementKind::Table)) return 2;
  return std::nullopt;
}

bool all_equal(const std::vector<double>& values) {
  // An empty list counts as equal: all_of then never calls the lambda, so front() isn't reached.
  return std::ranges::all_of(values, [&](double v) { return v == values.front(); });
}

const tables::FeaturePart* feature_part(std::string_view part) {
  for (const auto& f : tables::kFeatures) {
    if (f.part == part) return &f;
  }
  return nullptr;
}

// The trimmed feature text: "normal" and empty read as no features.
std::optional<std::vector<Feature>> effective_features(const SessionState& state, std::uint64_t id) {
  // A missing value reads like an empty text, which means no features. An empty result therefore
  // only comes from text that parse_features refuses.
  const std::string text = raw(state, id, "font-features").value_or("");
  return parse_features(text);
}

std::optional<Shown> padding_shown(const SessionState& state, std::uint64_t id, std::string_view part) {
  const auto sides = padding_sides(state, id);
  if (!sides) return std::nullopt;
  const bool own = own_value(state, id, "padding").has_value();
  std::vector<double> values;
  bool linked = false;
  if (own) {
    const auto parsed = parse_padding(raw(state, id, "padding").value_or(""), *sides);
    if (!parsed) {
      // The part is checked even though the text can't be read, so that an unknown part gives
      // nothing and only real fields show as mixed.
      if (part != "link" && !side_index(part, *sides)) return std::nullopt;
      return Shown::make_mixed();
    }
    values = parsed->first;
    linked = parsed->second;
  } else {
    values = padding_default(state, id, *sides);
    // Without an own value there is no text to tell whether the sides are linked, so equal
    // defaults count as linked: 0 0 0 0 does, 8 14 doesn't.
    linked = all_equal(values);
  }
  if (part == "link") return shown_as(Value::Bool(linked), own);
  const auto index = side_index(part, *sides);
  if (!index) return std::nullopt;
  return shown_as(Value::Num(values[*index]), own);
}

// Works on all sides at once and writes the whole text, so the first edit of one side also fixes
// the others at the values that applied before.
void padding_edit(SessionState& state, std::uint64_t id, std::string_view part, const PropValue& value) {
  const auto sides = padding_sides(state, id);
  if (!sides) return;
  std::vector<double> values;
  bool linked = false;
  if (own_value(state, id, "padding")) {
    if (const auto parsed = parse_padding(raw(state, id, "padding").value_or(""), *sides)) {
      values = parsed->first;
      linked = parsed->second;
    } else {
      // Own text that can't be read is given up: the edit starts from the defaults, with the sides
      // unlinked.
      values = padding_default(state, id, *sides);
    }
  } else {
    values = padding_default(state, id, *sides);
    linked = all_equal(values);
  }
  if (part == "link") {
    const auto on = value.as_bool();
    if (!on) return;
    // Linking changes no number here, but compose_padding then writes only the first: 8 14 becomes
    // "8".
    linked = *on;
  } else {
    const auto index = side_index(part, *sides);
    const auto n = value.as_f64();
    if (!index || !n) return;
    if (linked) {
      // While the sides are linked, an edit of any one of them sets them all.
      std::ranges::fill(values, *n);
    } else {
      values[*index] = *n;
    }
  }
  state.set_prop(Target::element(id), "padding", PropValue::text(compose_padding(values, linked)));
}

void list_edit(SessionState& state, std::uint64_t id, std::string_view base, std::string_view part,
               const PropValue& value) {
  const auto text = value.as_str();
  // Lists are edited on charts only; other elements and values that aren't text are ignored.
  if (!is_kind(state, id, tsr_model::deck::ElementKind::Chart) || !text) return;
  // Starts from the element's own list, so an edit doesn't pull in inherited items.
  const auto own = own_value(state, id, base);
  const std::string current = own ? own->display() : std::string();
  const auto next = edit_list(current, part, *text);
  // An emptied list removes the property instead of storing empty text, and an unchanged text
  // isn't written at all.
  if (!next) {
    state.set_prop(Target::element(id), base, std::nullopt);
  } else if (*next != current) {
    state.set_prop(Target::element(id), base, PropValue::text(*next));
  }
}

void dash_edit(SessionState& state, std::uint64_t id, const PropValue& value) {
  const auto text = value.as_str();
  if (!text) return;
  const Target target = Target::element(id);
  // Read before anything is written, because the "custom" case depends on the pattern that was in
  // force until now.
  const auto before = dash_preset(raw(state, id, "stroke-dasharray"));
  if (*text == "solid") {
    // The property is cleared first so that the next read shows what the element would inherit. An
    // explicit "none" is stored only when that isn't solid already.
    state.set_prop(target, "stroke-dasharray", std::nullopt);
    // An inherited pattern is overridden, so the element really is solid.
    if (dash_preset(raw(state, id, "stroke-dasharray")) != "solid") {
      state.set_prop(target, "stroke-dasharray", PropValue::text("none"));
    }
    return;
  }
  if (*text == "custom") {
    // A pattern that is already custom is kept, so choosing "custom" again doesn't replace it with
    // the starting pattern.
    if (before != "custom") state.set_prop(target, "stroke-dasharray", PropValue::text(std::string(tables::kCustomDash)));
    return;
  }
  // An id that isn't in the table, or a preset without a pattern, changes nothing.
  for (const auto& preset : tables::kDashes) {
    if (preset.id == *text && !preset.pattern.empty()) {
      state.set_prop(target, "stroke-dasharray", PropValue::text(std::string(preset.pattern)));
      return;
    }
  }
}

// Pieces of a dash pattern: white space and commas both separate.
std::vector<std::string_view> dash_pieces(std::string_view text) {
  // The pieces are views into `text`, so its storage has to outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      for (const auto piece : vt::split_space(text.substr(start, i - start))) out.push_back(piece);
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

// "padding.top" gives "padding" and "top", while "padding" alone gives nothing. The point after
// the base is required, so a longer name that merely begins with a base isn't taken for it. The
// second view points into `key` and lives only as long as that does.
std::optional<std::pair<std::string_view, std::string_view>> field(std::string_view key) {
  for (const auto base : kBases) {
    if (key.size() > base.size() && key.starts_with(base) && key[base.size()] == '.') {
      return std::pair{base, key.substr(base.size() + 1)};
    }
  }
  return std::nullopt;
}

// The value after style resolution, which can come from elsewhere than the element. An id that
// isn't in the deck is looked up with a null pointer in place of what the deck would supply.
std::optional<std::string> raw(const SessionState& state, std::uint64_t id, std::string_view key) {
  const auto found = state.deck.element(id);
  const auto value = tsr_deck::element_style_value(state.props, found ? found->first : nullptr, id, key);
  if (!value) return std::nullopt;
  return value->display();
}

std::optional<Shown> shown(const SessionState& state, std::uint64_t id, std::string_view key) {
  const auto split = field(key);
  if (!split) return std::nullopt;
  const auto [base, part] = *split;
  if (base == "padding") return padding_shown(state, id, part);
  if (base == "font-features") {
    const auto* f = feature_part(part);
    if (f == nullptr) return std::nullopt;
    const auto features = effective_features(state, id);
    if (!features) return Shown::make_mixed();
    bool on = false;
    // Searched from the back because the last entry for a tag wins: in "'liga' 0, 'liga' 1" the
    // feature is on.
    for (auto it = features->rbegin(); it != features->rend(); ++it) {
      if (it->tag == f->tag) {
        // Compares only whether both values are zero. A toggle with value 1 is on for an entry of
        // 2, and a toggle with value 0 is on for an entry of 0. Without an entry it stays off.
        on = (it->value == 0) == (f->value == 0);
        break;
      }
    }
    // A toggle that is off is marked as inherited even when the element has a feature text of its
    // own, since that text says nothing for this toggle.
    return shown_as(Value::Bool(on), on && own_value(state, id, "font-features").has_value());
  }
  if (base == "stroke-dasharray") {
    if (part != "preset") return std::nullopt;
    const auto text = raw(state, id, "stroke-dasharray");
    return shown_as(Value::Text(std::string(dash_preset(text))), own_value(state, id, "stroke-dasharray").has_value());
  }
  if (base == "scene-3d.panels") return panel_shown(state, id, part);
  return std::nullopt;  // item lists carry their chosen items in their rows
}

// The result tells whether the key is a structured one, not whether anything changed: an edit
// refused further down still returns true. A missing value asks for a reset.
bool edit(SessionState& state, std::uint64_t id, std::string_view key, std::optional<PropValue> value) {
  const auto split = field(key);
  if (!split) return false;
  const auto [base, part] = *split;
  if (!value) {
    // A single panel field has nothing to reset to, so the request counts as handled and the list
    // stays as it is.
    if (base == "scene-3d.panels") return true;
    if (base == "font-features") {
      // Features share one text, so a reset turns off just this one and keeps the others.
      features_edit(state, id, part, PropValue::boolean(false));
      return true;
    }
    // For the remaining bases the reset clears the whole property: resetting one side of the
    // padding resets them all.
    state.set_prop(Target::element(id), base, std::nullopt);
    return true;
  }
  if (base == "highlight" || base == "values") {
    list_edit(state, id, base, part, *value);
  } else if (base == "padding") {
    padding_edit(state, id, part, *value);
  } else if (base == "font-features") {
    features_edit(state, id, part, *value);
  } else if (base == "scene-3d.panels") {
    panels_edit(state, id, part, *value);
  } else {
    // "stroke-dasharray" is the only base left at this point, and its part isn't looked at.
    dash_edit(state, id, *value);
  }
  return true;
}

// Tells whether the form's controls can express a text. For dashes that means it matches a preset,
// for the others that it parses; keys without a parser count as expressible.
bool representable(std::string_view scope_prefix, std::string_view key, std::string_view text) {
  if (key == "padding") return parse_padding(text, scope_prefix == "gr" ? 4 : 2).has_value();
  if (key == "font-features") return parse_features(text).has_value();
  if (key == "scene-3d.panels") return tables::valid_panels(text);
  if (key == "stroke-dasharray") return dash_preset(text) != "custom";
  return true;
}

// ------------------------------------------------------------ padding

std::optional<std::size_t> side_index(std::string_view part, std::size_t sides) {
  // The returned index must match the order in which parse_padding and padding_default fill the
  // values: top, right, bottom, left for four sides, vertical before horizontal for two.
  if (sides == 4) {
    constexpr std::array<std::string_view, 4> names = {"top", "right", "bottom", "left"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (names[i] == part) return i;
    }
  } else if (sides == 2) {
    if (part == "vertical") return 0;
    if (part == "horizontal") return 1;
  }
  return std::nullopt;
}

// One number sets all sides and is the only form that reads as linked. For four sides "6 10"
// becomes 6 10 6 10, that is top, right, bottom, left. Four numbers need four sides; three
// numbers, or none, are refused.
std::optional<std::pair<std::vector<double>, bool>> parse_padding(std::string_view text, std::size_t sides) {
  std::vector<double> n;
  for (const auto piece : vt::split_space(text)) {
    float v = 0;
    const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // from_chars also accepts "inf" and "nan", so these have to be refused separately.
    if (r.ec != std::errc() || r.ptr != piece.data() + piece.size() || !std::isfinite(v)) return std::nullopt;
    n.push_back(static_cast<double>(v));
  }
  if (n.size() == 1) return std::pair{std::vector<double>(sides, n[0]), true};
  if (n.size() == 2) {
    if (sides == 2) return std::pair{n, false};
    return std::pair{std::vector<double>{n[0], n[1], n[0], n[1]}, false};
  }
  if (n.size() == 4 && sides == 4) return std::pair{n, false};
  return std::nullopt;
}

std::string compose_padding(const std::vector<double>& values, bool linked) {
  if (values.empty()) return {};
  // The link is stored only in the number of values: "6" is linked, "6 6 6 6" is not. Writing all
  // sides out here would lose it on the next read.
  if (linked) return spec::format_num(2, values.front());
  std::string out;
  for (const double v : values) {
    if (!out.empty()) out.push_back(' ');
    out += spec::format_num(2, v);
  }
  return out;
}

std::vector<double> padding_default(const SessionState& state, std::uint64_t id, std::size_t sides) {
  if (sides == 2) {
    // For two sides the resolved padding is tried first, and 8 by 14 applies when it is absent or
    // unreadable.
    if (const auto parsed = parse_padding(raw(state, id, "padding").value_or(""), 2)) return parsed->first;
    return {8, 14};
  }
  const auto box = tsr_deck::container::read(state.props, id, deck_model::Color::rgba(1, 1, 1, 1));
  // A group without a readable container counts as having no padding.
  if (!box) return {0, 0, 0, 0};
  const auto& p = box->padding;
  return {p.top, p.right, p.bottom, p.left};
}

// ------------------------------------------------------------ dashes

std::string_view dash_preset(std::optional<std::string_view> text) {
  const auto pieces = dash_pieces(text.value_or(""));
  // A missing value, empty text and the word "none" all mean a solid line.
  if (pieces.empty() || (pieces.size() == 1 && pieces[0] == "none")) return "solid";
  for (const auto& preset : tables::kDashes) {
    if (preset.pattern.empty()) continue;
    // Pieces are compared as text, not as numbers: "4,2" equals "4 2", but "4.0 2" doesn't and
    // would come out as custom.
    if (std::ranges::equal(pieces, dash_pieces(preset.pattern))) return preset.id;
  }
  return "custom";
}

// ------------------------------------------------------------ font features

std::optional<std::vector<Feature>> parse_features(std::string_view text) {
  // One bad item makes the whole text unreadable. features_edit then leaves the property alone, so
  // nothing it couldn't read gets lost in rewriting.
  const auto whole = vt::trim(text);
  std::vector<Feature> out;
  if (whole.empty() || whole == "normal") return out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= whole.size(); ++i) {
    if (i != whole.size() && whole[i] != ',') continue;
    const auto item = vt::trim(whole.substr(start, i - start));
    start = i + 1;
    // This also refuses the empty item that a trailing or doubled comma leaves.
    if (item.empty() || (item[0] != '\'' && item[0] != '"')) return std::nullopt;
    const auto close = item.find(item[0], 1);
    // Position 5 means exactly four characters between the quotes. A missing closing quote gives
    // npos and fails the same test.
    if (close != 5) return std::nullopt;
    const auto tag = item.substr(1, 4);
    if (!std::ranges::all_of(tag, [](char c) { return c >= 0x20 && c <= 0x7E; })) return std::nullopt;
    const auto rest = vt::trim(item.substr(6));
    std::uint32_t value = 1;
    if (rest.empty() || rest == "on") {
      value = 1;
    } else if (rest == "off") {
      value = 0;
    } else {
      // Only digits may reach from_chars here, so a sign or trailing text is refused and the end
      // pointer needs no check.
      if (!std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
      const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      if (r.ec != std::errc() || value > 65535) return std::nullopt;
    }
    // The item is kept as written next to its parsed value, so compose_features can write
    // untouched features back exactly as they were.
    out.push_back(Feature{std::string(tag), std::string(item), value});
  }
  return out;
}

// Drops every entry for the tag and, if it is to be on, adds one at the end. Turning 'tnum' on
// with value 1 in "'liga' 0" gives "'liga' 0, 'tnum' 1"; turning it off again gives "'liga' 0". No
// items left means no text.
std::optional<std::string> compose_features(const std::vector<Feature>& features, std::string_view tag,
                                            std::uint32_t value, bool on) {
  std::vector<std::string> items;
  for (const auto& f : features) {
    if (f.tag != tag) items.push_back(f.text);
  }
  if (on) items.push_back("'" + std::string(tag) + "' " + std::to_string(value));
  if (items.empty()) return std::nullopt;
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Starts from the resolved features, so the first edit copies the inherited ones into the
// element's own text. Unreadable text is left as it is.
void features_edit(SessionState& state, std::uint64_t id, std::string_view part, const PropValue& value) {
  const auto* f = feature_part(part);
  const auto on = value.as_bool();
  if (f == nullptr || !on) return;
  const auto features = effective_features(state, id);
  if (!features) return;
  const auto next = compose_features(*features, f->tag, f->value, *on);
  const Target target = Target::element(id);
  state.set_prop(target, "font-features", next ? std::optional(PropValue::text(*next)) : std::nullopt);
  if (!next) {
    // Features still inherited are overridden, so the toggle really goes off.
    const auto inherited = effective_features(state, id);
    // This read comes after the property was cleared and so shows what is inherited. "normal" is
    // stored when features remain or the text can't be read; otherwise the property stays unset.
    if (!inherited || !inherited->empty()) state.set_prop(target, "font-features", PropValue::text("normal"));
  }
}

// ------------------------------------------------------------ item lists

std::vector<std::string> parse_list(std::string_view text) {
  // Empty items are dropped, so " a,, b " gives "a" and "b".
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i != text.size() && text[i] != ',') continue;
    const auto item = vt::trim(text.substr(start, i - start));
    if (!item.empty()) out.emplace_back(item);
    start = i + 1;
  }
  return out;
}

// Items are compared without regard to case: adding "north" to "North, South" adds nothing, and
// removing it takes "North" out. The list is joined again with ", " in either case, so its spacing
// can change even when its items don't. Nothing is returned once no items are left.
std::optional<std::string> edit_list(std::string_view current, std::string_view part, std::string_view value) {
  auto items = parse_list(current);
  const auto v = vt::trim(value);
  const auto same = [&](const std::string& item) { return vt::iequals(item, v); };
  if (part == "remove") {
    std::erase_if(items, same);
  } else if (part == "add") {
    if (!v.empty() && std::ranges::none_of(items, same)) items.emplace_back(v);
  }
  if (items.empty()) return std::nullopt;
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Writes the first three channels as two digits each; the fourth isn't part of the text.
std::string hex(const std::array<float, 4>& channels) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (std::size_t i = 0; i < 3; ++i) {
    const float c = channels[i];
    // NaN fails the comparison with itself and becomes 0, since clamping wouldn't remove it and
    // the cast below needs a number in range. A channel of 0.5 gives 127.5, rounds to 128 and is
    // written as "80".
    double v = c == c ? std::round(static_cast<double>(std::clamp(c, 0.0F, 1.0F)) * 255.0) : 0.0;
    const auto b = static_cast<unsigned>(std::min(v, 255.0));
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace tsr_inspector_ui::structured
