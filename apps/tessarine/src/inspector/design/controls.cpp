// The design control catalogue: controls made from the inspector's rows,
// their descriptions, and the search the agent queries them with.
#include <openssl/sha.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

#include "tessarine/inspector/design.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_inspector_ui/bindings.hpp"

namespace tessarine::inspector::design::controls {

using nlohmann::json;
namespace spec = tsr_design::form::spec;

// The reference points into this input or its shared list, so it must not outlive them. A null
// shared pointer, and any input kind without a list, yields the static empty vector, so callers
// can test empty() instead of the variant.
const std::vector<Choice>& Input::choices() const {
  static const std::vector<Choice> kNone;
  if (const auto* own = std::get_if<std::vector<Choice>>(&v)) return *own;
  if (const auto* shared = std::get_if<Shared>(&v); shared && *shared) return **shared;
  return kNone;
}

// ---------------------------------------------------------------- texts

std::string slug(std::string_view text) {
  // Letters and digits gather in piece, and anything else ends it. "Fill / Colour 2" becomes
  // "fill-colour-2".
  std::string out, piece;
  // The hyphen goes in just before a second or later piece, so runs of separators collapse and the
  // result has no hyphen at either end.
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += '-';
    out += piece;
    piece.clear();
  };
  std::int32_t at = 0;
  const auto size = static_cast<std::int32_t>(text.size());
  while (at < size) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // U8_NEXT advances at past the character and sets c negative on ill-formed UTF-8, which the
    // test below then treats as a separator.
    U8_NEXT(text.data(), at, size, c);
    if (c >= 0 && u_isalnum(c)) {
      const UChar32 lower = u_tolower(c);
      char buffer[4];
      std::int32_t n = 0;
      UBool error = false;
      // Lowercasing can change the encoded length, so the character is encoded afresh. Four bytes
      // is the longest UTF-8 sequence. On an error the original bytes are kept.
      U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), n, 4, lower, error);
      if (error) piece.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
      else piece.append(buffer, static_cast<std::size_t>(n));
    } else {
      flush();
    }
  }
  flush();
  return out;
}

// Normalises text so that spelling, plurals and some synonyms compare equal. It has to run on both
// sides of a comparison: "Colours" becomes "color" and "radius" becomes "radiu", which match only
// if the other side went through the same steps.
std::vector<std::string> words(std::string_view text) {
  std::string s = slug(text);
  // The search resumes after the five letters of the replacement, so text already rewritten is not
  // scanned again.
  for (std::size_t at = s.find("colour"); at != std::string::npos; at = s.find("colour", at + 5))
    s.replace(at, 6, "color");
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    // With no further hyphen, find gives npos and min turns that into the end of the string. start
    // then becomes size + 1, which ends the loop.
    const std::size_t end = std::min(s.find('-', start), s.size());
    std::string piece = s.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // Pieces of up to three bytes stay whole, so "css" keeps its ending. The plural goes before
    // the synonym lookup, so "exits" becomes "exit" and then "out".
    if (piece.size() > 3) {
      if (!piece.ends_with("ss") && piece.ends_with('s')) piece.pop_back();
      static const std::pair<std::string_view, std::string_view> kMap[] = {
          {"exit", "out"},         {"shear", "skew"},    {"shearing", "skew"},         {"typeface", "font"},
          {"backdrop", "background"}, {"entrance", "in"}, {"transparency", "opacity"}};
      for (const auto& [from, to] : kMap)
        if (piece == from) {
          piece = to;
          break;
        }
    }
    out.push_back(std::move(piece));
  }
  return out;
}

// Counts the query words found in the text, where query must already come from words(). A word
// repeated in the query counts again, while repeats in the text add nothing. "Border colours"
// against border, color, width scores 2.
std::size_t score(std::string_view text, std::span<const std::string> query) {
  if (query.empty()) return 0;
  const auto own = words(text);
  std::size_t n = 0;
  for (const auto& word : query)
    if (std::ranges::find(own, word) != own.end()) ++n;
  return n;
}

std::string short_text(std::string_view text) {
  if (text.size() <= 256) return std::string(text);
  // A UTF-8 character has at most three continuation bytes, so backing off from 250 to 247 is
  // enough to reach its start. With the three-byte ellipsis the result is at most 253 bytes, under
  // the 256 limit.
  std::size_t cut = 250;
  // Back off continuation bytes so the cut never splits a character.
  while (cut > 247 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

// Only a top-level string is shortened. Numbers, booleans, null and objects pass through,
// including strings nested inside an object.
json clip(const json& value) {
  if (value.is_string()) return short_text(value.get_ref<const std::string&>());
  return value;
}

// Gives a value an id of bounded length. Up to 96 bytes it stands for itself; beyond that it
// becomes "choice:" plus 64 hex digits, 71 bytes in all. A short value that itself starts with
// "choice:" is hashed too, so it can't be mistaken for a digest.
std::string choice_id(std::string_view value) {
  if (value.size() <= 96 && !value.starts_with("choice:")) return std::string(value);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(value.data()), value.size(), digest);
  std::string out = "choice:";
  // Two hex digits and the terminator that snprintf writes.
  char hex[3];
  for (const unsigned char byte : digest) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    out += hex;
  }
  return out;
}

// ---------------------------------------------------------------- fields

Field Field::create(std::string id, std::string label, std::string section, Input input, Operation operation) {
  Field f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.section = std::move(section);
  f.input = std::move(input);
  // JSON null stands for no known value. The catalogue's builders overwrite it when they have one
  // to show.
  f.current = nullptr;
  f.operation = std::move(operation);
  return f;
}

namespace {

// Choices ranked for the words, highest first, ties in their own order.
std::vector<const Choice*> ranked(const std::vector<Choice>& choices, std::span<const std::string> query,
                                  bool drop_unmatched) {
  // The result points into choices, so the caller's vector must stay alive and unchanged while it
  // is used. An empty query scores everything 0, which keeps the original order, or returns
  // nothing if drop_unmatched is set.
  std::vector<std::pair<std::size_t, const Choice*>> scored;
  for (const auto& choice : choices) {
    const std::size_t s = score(choice.value + " " + choice.label, query);
    if (drop_unmatched && s == 0) continue;
    scored.emplace_back(s, &choice);
  }
  std::ranges::stable_sort(scored, [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const Choice*> out;
  for (const auto& [s, choice] : scored) out.push_back(choice);
  return out;
}

}  // namespace

// Builds the JSON entry that search() returns for a control. The query words affect just the order
// of its choices, so the eight shown are those most relevant to the search. The id is left at full
// length because it is what a "choices" query looks up.
json Field::describe(std::span<const std::string> query) const {
  json out = json::object();
  out["id"] = id;
  out["label"] = short_text(label);
  out["section"] = short_text(section);
  out["current"] = clip(current);
  std::visit(
      [&](const auto& in) {
        using T = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<T, Input::Boolean>) out["accepts"] = "boolean";
        else if constexpr (std::is_same_v<T, NumberRange>)
          out["accepts"] = {{"max", in.max}, {"min", in.min}, {"unit", in.unit}};
        else if constexpr (std::is_same_v<T, Input::Text>) out["accepts"] = "text";
        else if constexpr (std::is_same_v<T, Input::Colour>)
          out["accepts"] = std::holds_alternative<op::Edit>(operation) ? "colour or none, e.g. #10243A"
                                                                         : "colour, e.g. #10243A";
        else if constexpr (std::is_same_v<T, Input::Button>) out["accepts"] = "null to invoke";
      },
      input.v);
  const auto& choices = input.choices();
  // Choice inputs get no "accepts" entry. Their list takes its place, and it is written even when
  // empty.
  if (std::holds_alternative<std::vector<Choice>>(input.v) || std::holds_alternative<Input::Shared>(input.v)) {
    json list = json::array();
    // Unmatched choices are kept behind the matching ones, so a query about something else still
    // shows what the control takes.
    for (const auto* choice : ranked(choices, query, false)) {
      if (list.size() == 8) break;
      list.push_back(choice_id(choice->value));
    }
    out["choices"] = std::move(list);
    // The total appears only when the list was cut, which tells the reader to page through the
    // rest with a "choices" query.
    if (choices.size() > 8) out["choice_count"] = choices.size();
  }
  if (inherited) out["inherited"] = true;
  if (clearable) out["clearable"] = true;
  if (note) out["note"] = clip(*note);
  return out;
}

// ---------------------------------------------------------------- building

void Catalog::insert(Field f) {
  // The id is copied first because it is both the map key and a member of the stored field.
  // Inserting an id that already exists replaces the earlier field.
  auto id = f.id;
  fields.insert_or_assign(std::move(id), std::move(f));
}

const Field* Catalog::find(std::string_view id) const {
  const auto it = fields.find(id);
  return it == fields.end() ? nullptr : &it->second;
}

namespace {

// Drops disabled choices and those marked as actions, leaving values that can be set, in their
// original order.
std::vector<Choice> filtered(std::span<const Choice> choices) {
  std::vector<Choice> out;
  for (const auto& c : choices)
    if (!c.action && !c.disabled) out.push_back(c);
  return out;
}
// Joins the groups in order and loses their boundaries, since a field holds one flat list.
std::vector<Choice> flattened(std::span<const spec::ChoiceGroup> groups) {
  std::vector<Choice> all;
  for (const auto& g : groups) all.insert(all.end(), g.choices.begin(), g.choices.end());
  return filtered(all);
}
// field() uses this to leave out keys that have no inspector binding.
bool bound(const tsr_design::form::field::FieldId& key) {
  return tsr_inspector_ui::bindings::Binding::from_field(key).has_value();
}

}  // namespace

void Catalog::field(std::string_view title, std::string label, const tsr_design::form::field::FieldId& key,
                    Input input, bool clearable, const spec::FormValues& values) {
  if (!bound(key)) return;
  // This has to be read before input is moved into the field below.
  const bool colour = std::holds_alternative<Input::Colour>(input.v);
  Field f = Field::create(std::string(key.as_str()), std::move(label), std::string(title), std::move(input),
                          op::Edit{key});
  const auto shown = values.get(key.as_str());
  // current stays null when there is no value, or when it is not a boolean, number or text.
  if (shown.value) {
    if (const auto* b = shown.value->if_bool()) f.current = *b;
    else if (const auto* n = shown.value->if_num()) f.current = *n;
    else if (const auto* t = shown.value->if_text()) f.current = *t;
  }
  f.inherited = shown.inherited;
  // Colours can be cleared whatever the caller passed, in line with the "colour or none" that
  // describe() reports for them.
  f.clearable = clearable || colour;
  insert(std::move(f));
}

// The add picker becomes an ordinary choice field under its own key, so adding is done by setting
// a value.
void Catalog::add(std::string_view title, const spec::AddPicker& picker, const spec::FormValues& values) {
  field(title, picker.label, picker.key, Input{flattened(picker.groups)}, false, values);
}

void Catalog::button(std::string_view title, std::string_view base, std::string_view label,
                     const spec::Action& action) {
  // A leading "icon:" token is dropped up to the first space, so "icon:trash Delete row" shows as
  // "Delete row" and its id ends in ".delete-row". Without a space the label is kept whole.
  std::string shown(label);
  if (shown.starts_with("icon:"))
    if (const auto space = shown.find(' '); space != std::string::npos) shown = shown.substr(space + 1);
  if (!operations::document_action(action)) return;
  // The id rests on the slug, so two labels under one base that differ only in case or punctuation
  // share an id and the later one replaces the earlier.
  Field f = Field::create(std::string(base) + "." + slug(shown), shown, std::string(title), Input{Input::Button{}},
                          op::Invoke{action});
  insert(std::move(f));
}

// Makes one move field per item, with the items and "end" as possible destinations. An id that
// names no reorder target adds nothing.
void Catalog::moves(std::string_view title, const tsr_design::form::field::FieldId& key, std::uint64_t reorder,
                    std::vector<Choice> items) {
  const auto target = tsr_app_commands::reorder::ReorderTarget::from_id(reorder);
  if (!target) return;
  // "end" goes into a copy, so the loop over items does not create a move field for it. The fields
  // share one list, which avoids a full copy per item.
  auto list = items;
  list.push_back(Choice::new_("end", "End"));
  const auto shared = std::make_shared<const std::vector<Choice>>(std::move(list));
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto& item = items[k];
    Field f = Field::create(std::string(key.as_str()) + ".move." + item.value,
                            "Reorder " + item.label + " in " + std::string(title) +
                                ": move before item ID or end",
                            std::string(title), Input{shared},
                            op::Move{reorder, k});
    // The position shown counts from 1, while op::Move above holds the index from 0. The first
    // item thus shows position 1 and moves index 0.
    f.current = {{"item", item.value}, {"position", k + 1}};
    insert(std::move(f));
  }
}

// Turns one inspector row into zero or more fields according to its control kind. A kind with no
// branch here adds nothing. Stacks call this again for the rows nested in their items.
void Catalog::row(std::string_view title, const spec::RowSpec& row, const spec::FormValues& values) {
  const std::string label = row.label.empty() ? std::string(row.key.as_str()) : row.label;
  const bool clearable = row.themed;
  const auto& c = row.control;
  // An uncapped row keeps its minimum but has its maximum raised to the largest double, so the
  // displayed limit does not restrict what may be entered.
  const auto number = [&](std::string unit, double min, double max) {
    return Input{NumberRange{std::move(unit), min, row.uncapped ? std::numeric_limits<double>::max() : max}};
  };
  if (const auto* s = c.if_<spec::Control::Segmented>()) {
    field(title, label, row.key, Input{filtered(s->choices)}, clearable, values);
  } else if (c.if_<spec::Control::Switch>()) {
    field(title, label, row.key, Input{Input::Boolean{}}, clearable, values);
  } else if (const auto* n = c.if_<spec::Control::Number>()) {
    field(title, label, row.key, number(n->unit, n->min, n->max), clearable, values);
  } else if (const auto* p = c.if_<spec::Control::Presets>()) {
    field(title, label, row.key, number(p->unit, p->min, p->max), clearable, values);
  } else if (const auto* sl = c.if_<spec::Control::Slider>()) {
    field(title, label, row.key, number(sl->unit, sl->min, sl->max), clearable, values);
  } else if (const auto* pair = c.if_<spec::Control::NumberPair>()) {
    // Each half has its own key and becomes its own field, labelled with the row's label plus the
    // half's, with unit and range in common.
    for (const auto* item : {&pair->first, &pair->second})
      field(title, label + " " + item->first, item->second, number(pair->unit, pair->min, pair->max), clearable,
            values);
  } else if (const auto* sides = c.if_<spec::Control::Sides>()) {
    // Sides ignore the row's themed and uncapped flags: their fields start as not clearable and
    // keep the stated range.
    for (const auto& [side, key] : sides->sides)
      field(title, label + " " + side, key, Input{NumberRange{"", sides->min, sides->max}}, false, values);
    field(title, label + " same for every side", sides->same, Input{Input::Boolean{}}, false, values);
  } else if (const auto* chips = c.if_<spec::Control::Chips>()) {
    add(title, chips->add, values);
  } else if (c.if_<spec::Control::Text>() || c.if_<spec::Control::TextArea>() ||
             c.if_<spec::Control::ComboBox>()) {
    field(title, label, row.key, Input{Input::Text{}}, clearable, values);
  } else if (c.if_<spec::Control::Color>() || c.if_<spec::Control::ColorSetting>()) {
    field(title, label, row.key, Input{Input::Colour{}}, true, values);
  } else if (const auto* picker = c.if_<spec::Control::Picker>()) {
    field(title, label, row.key, Input{flattened(picker->groups)}, clearable, values);
  } else if (const auto* toggles = c.if_<spec::Control::Toggles>()) {
    // Toggles use their own labels and keys, so the row supplies just the clearable flag.
    for (const auto& t : toggles->toggles) field(title, t.label, t.key, Input{Input::Boolean{}}, clearable, values);
  } else if (const auto* buttons = c.if_<spec::Control::Buttons>()) {
    for (const auto& [action, text] : buttons->buttons) button(title, row.key.as_str(), text, action);
  } else if (const auto* one = c.if_<spec::Control::Button>()) {
    button(title, row.key.as_str(), one->label, one->action);
  } else if (const auto* icons = c.if_<spec::Control::IconButtons>()) {
    for (const auto& b : icons->buttons)
      if (b.enabled) button(title, row.key.as_str(), b.label, b.action);
  } else if (const auto* list = c.if_<spec::Control::List>()) {
    std::vector<Choice> items;
    for (const auto& item : list->items) {
      // Only items whose own action is their reorder command can be moved.
      std::optional<std::uint64_t> n;
      // The break at the end of the body means that just the first action is examined. An item
      // without actions leaves n empty.
      for (const auto& [action, text] : item.actions) {
        (void)text;
        if (const auto* command = action.get<tsr_app_commands::command::Command>()) {
          if (const auto* order = command->get<tsr_app_commands::command::payload::ReorderBuild>())
            n = order->element;
        }
        break;
      }
      // An item that can't be moved is skipped whole, so its remaining actions get no buttons
      // either.
      if (!n) continue;
      items.push_back(Choice::new_(std::to_string(*n), item.title));
      // Starts at 1 because action 0 is the reorder command, which moves() covers below. The
      // element number in the base keeps equal labels on different items apart.
      for (std::size_t i = 1; i < item.actions.size(); ++i)
        button(title, std::string(row.key.as_str()) + "." + std::to_string(*n), item.actions[i].second,
               item.actions[i].first);
    }
    moves(title, row.key, list->reorder, std::move(items));
  } else if (const auto* stack = c.if_<spec::Control::Stack>()) {
    const auto& s = stack->spec;
    if (s.reorder) {
      std::vector<Choice> items;
      for (const auto& item : s.items) items.push_back(Choice::new_(item.id, item.label));
      moves(title, row.key, *s.reorder, std::move(items));
    }
    if (s.add) add(title, *s.add, values);
    for (const auto& item : s.items) {
      // The item id is part of the title, so two items with the same label still form separate
      // sections.
      const std::string item_title = std::string(title) + " / " + item.label + " " + item.id;
      // An empty switch key means the item can't be switched on or off.
      if (!item.switch_.as_str().empty())
        field(item_title, "Enabled", item.switch_, Input{Input::Boolean{}}, false, values);
      for (const auto& entry : item.menu)
        if (!entry.disabled && entry.action)
          button(item_title, std::string(row.key.as_str()) + "." + item.id, entry.label, *entry.action);
      // Nested rows go through the same dispatch under the item's title, to whatever depth the
      // stacks nest.
      for (const auto& nested : item.rows) this->row(item_title, nested, values);
    }
  }
}

void Catalog::section(const spec::SectionSpec& section, const spec::FormValues& values) {
  // Records the ids present beforehand, so that the fields this section adds can be recognised at
  // the end without passing the section key through each builder.
  std::set<std::string, std::less<>> before;
  for (const auto& [id, f] : fields) before.insert(id);
  if (section.add) add(section.title, *section.add, values);
  for (const auto& r : section.rows) row(section.title, r, values);
  for (const auto& [action, label] : section.actions) button(section.title, section.key, label, action);
  // Ids that were already in the map are passed over, so fields from earlier sections keep their
  // own section_id.
  for (auto& [id, f] : fields)
    if (!before.contains(id)) f.section_id = section.key;
}

// ---------------------------------------------------------------- CSS

namespace {

// Links a CSS declaration to the element properties that cover the same styling. Both members are
// views, so entries should be built from string literals.
struct CssEntry {
  std::string_view name;
  std::string_view keys;  // separated by spaces
};

// The pieces are views into keys, so its storage must outlive them. Keys are parted by exactly one
// space, as a double space would yield an empty key. "bold weight" gives "bold" and "weight".
std::vector<std::string_view> split_keys(std::string_view keys) {
  std::vector<std::string_view> out;
  while (!keys.empty()) {
    const auto space = keys.find(' ');
    out.push_back(keys.substr(0, space));
    if (space == std::string_view::npos) break;
    keys.remove_prefix(space + 1);
  }
  return out;
}
// A key may occur under several names: fill.kind belongs to background, background-image and
// background-color. Names should stay unique, because css_keys() stops at the first match.
const CssEntry kCss[] = {
    {"font-family", "font"},
    {"font-weight", "bold weight"},
    {"font-feature-settings", "font-features"},
    {"font-variation-settings", "font-variations"},
    {"word-spacing", "word-spacing"},
    {"text-wrap", "text-wrap"},
    {"hyphens", "hyphens"},
    {"writing-mode", "writing-mode"},
    {"-tessa-language", "text-language"},
    {"column-count", "column-count"},
    {"column-gap", "column-gap"},
    {"widows", "widows"},
    {"orphans", "orphans"},
    {"initial-letter", "initial-letter"},
    {"transform", "rotate-x rotate-y translate-z transform-perspective"},
    {"perspective", "perspective"},
    {"transform-style", "transform-style"},
    {"backface-visibility", "backface-visibility"},
    {"-tessa-text-fit", "auto-fit"},
    {"-tessa-fill-shader", "fill.shader"},
    {"-tessa-shader-speed", "fill.shader-speed"},
    {"font-style", "italic"},
    {"font-size", "size"},
    {"color", "color"},
    {"text-decoration", "underline strikethrough"},
    {"text-transform", "case"},
    {"text-align", "block_alignment"},
    {"letter-spacing", "spacing"},
    {"line-height", "line-height"},
    {"opacity", "opacity"},
    {"background", "fill.kind fill.color fill.gradient fill.image fill.image-size fill.image-repeat"},
    {"background-image", "fill.kind fill.gradient fill.image"},
    {"background-size", "fill.image-size"},
    {"background-repeat", "fill.image-repeat"},
    {"mask-image", "mask mask.gradient"},
    {"d", "path"},
    {"fill-rule", "fill-rule"},
    {"stroke-linecap", "stroke-linecap"},
    {"stroke-linejoin", "stroke-linejoin"},
    {"stroke-dasharray", "stroke-dasharray"},
    {"stroke-dashoffset", "stroke-dashoffset"},
    {"offset-path", "motion-path"},
    {"offset-distance", "motion-progress"},
    {"offset-rotate", "motion-orient"},
    {"mix-blend-mode", "blend"},
    {"text-shadow", "text-shadow"},
    {"box-shadow", "box-shadow"},
    {"width", "width"},
    {"height", "height"},
    {"min-width", "min-width"},
    {"max-width", "max-width"},
    {"min-height", "min-height"},
    {"max-height", "max-height"},
    {"aspect-ratio", "aspect-ratio"},
    {"backdrop-filter", "backdrop-blur"},
    {"background-color", "fill.kind fill.color"},
    {"border-radius", "rounded corner-radius corner-radii"},
    {"border-color", "border-color"},
    {"border-width", "border-width"},
    {"border-style", "border-style"},
    {"outline-color", "outline-color"},
    {"outline-width", "outline-width"},
    {"outline-style", "outline-style"},
    {"outline-offset", "outline-offset"},
    {"-tessa-text-background", "highlight"},
    {"-tessa-text-background-padding", "highlight-padding"},
    {"-tessa-text-background-radius", "highlight-radius"},
    {"-tessa-text-background-skew", "highlight-skew"},
    {"-tessa-text-slant", "slant"},
    {"-tessa-text-slant-anchor", "slant-anchor"},
    {"-tessa-skew", "skew"},
};
// Adding or removing an entry stops the build until this count is updated too.
static_assert(std::size(kCss) == 71);

// A number that can't be read as a double falls back to its display text. A value that is neither
// boolean, number nor string becomes an empty string.
json to_json(const tsr_model::props::PropValue& value) {
  if (value.is_bool()) return *value.as_bool();
  if (value.is_number()) return value.as_f64() ? json(*value.as_f64()) : json(value.display());
  return std::string(value.as_str().value_or(""));
}

}  // namespace

// An unknown name gives nullopt rather than an empty list. The views point into the static table
// and so stay valid.
std::optional<std::vector<std::string_view>> css_keys(std::string_view name) {
  for (const auto& entry : kCss)
    if (entry.name == name) return split_keys(entry.keys);
  return std::nullopt;
}

// Adds a field per CSS declaration and also updates existing "el." fields whose value comes from
// the style text. It must run after those fields are in the map, since absent ones are skipped.
void Catalog::css(const tsr_model::props::Props& props, std::uint64_t element) {
  const auto target = tsr_model::props::Target::element(element);
  const auto stored = props.get(target, "style");
  // A missing or non-text style counts as empty, which leaves the declarations without a current
  // value.
  const std::string style = stored && stored->as_str() ? std::string(*stored->as_str()) : std::string();
  for (const auto& entry : kCss) {
    const std::string name(entry.name);
    Input input{Input::Text{}};
    if (name == "color" || name == "background-color" || name == "-tessa-text-background") input = Input{Input::Colour{}};
    else if (name == "opacity") input = Input{NumberRange{"", 0, 1}};
    Field f = Field::create("css." + name, name == "-tessa-skew" ? "Element shear / skew angle" : name,
                            "CSS declarations", std::move(input), op::Css{name});
    if (const auto value = tsr_deck::css::declaration(style, name)) f.current = std::string(*value);
    if (const auto example = operations::css_example(name)) f.note = "Example: " + std::string(*example);
    std::vector<std::string> own;
    for (const auto key : split_keys(entry.keys)) {
      // A property set on the element wins over its CSS. It is collected for the note, and the
      // matching control keeps the value it already has.
      if (const auto value = props.get(target, key)) {
        own.push_back(std::string(key) + "=" + value->display());
        continue;
      }
      // Depends on the style and key alone, so a key listed under several declarations gives the
      // same result on each visit.
      const auto from_css = style.empty() ? std::nullopt : tsr_deck::css::option(style, key);
      if (!from_css) continue;
      const auto it = fields.find("el." + std::string(key));
      if (it == fields.end()) continue;
      auto& control = it->second;
      // The CSS value is applied only if its type fits the control, so current agrees with what
      // the field says it accepts. Other input kinds take whatever to_json() gives.
      if (std::holds_alternative<Input::Boolean>(control.input.v)) {
        if (!from_css->is_bool()) continue;
        control.current = *from_css->as_bool();
      } else if (std::holds_alternative<NumberRange>(control.input.v)) {
        if (!from_css->is_number()) continue;
        control.current = to_json(*from_css);
      } else {
        control.current = to_json(*from_css);
      }
      control.note = "Effective value comes from element CSS.";
    }
    if (!own.empty()) {
      std::string joined;
      for (const auto& text : own) joined += (joined.empty() ? "" : ", ") + text;
      // Replaces the example note, since knowing that the declaration is overridden matters more.
      // With opacity set to 0.5 on the element, the note would list "opacity=" and the displayed
      // value.
      f.note = "Explicit element settings take precedence: " + joined;
    }
    insert(std::move(f));
  }
}

// ---------------------------------------------------------------- search

namespace {

// offset is an index into the results, while next is a page number to pass back to search(). It is
// empty on the last page.
struct Page {
  std::size_t offset = 0;
  std::optional<std::size_t> next;
};
// Pages count from 0 and hold eight entries. With 20 results, page 1 starts at 8 and names page 2
// as next; page 2 starts at 16 and has no next.
Page page_of(std::uint64_t page, std::size_t count) {
  Page p;
  // Below 2^61 the product with 8 fits in 64 bits. Larger numbers keep offset 0 instead of
  // wrapping round to an arbitrary place.
  if (page < (std::uint64_t{1} << 61)) p.offset = static_cast<std::size_t>(page) * 8;
  // A page past the end shows the first page again rather than an empty one.
  if (p.offset >= count) p.offset = 0;
  if (p.offset + 8 < count) p.next = p.offset / 8 + 1;
  return p;
}

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The casts matter because std::tolower is undefined for negative char values, which bytes above
// 127 can be.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool contains(std::span<const std::string> list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

// Weighs a match: 3 per query word found anywhere in the names, 2 more if it is in the label, then
// bonuses. "css opacity" against css.opacity, labelled "opacity", gets 6 for both words, 2 for the
// label and 6 for covering the whole id, so 14.
std::size_t control_score(const Field& f, std::span<const std::string> w, std::string_view query) {
  std::size_t s = 3 * score(f.id + " " + f.label + " " + f.section + " " + f.section_id, w) + 2 * score(f.label, w);
  if (std::holds_alternative<op::Move>(f.operation) &&
      std::ranges::any_of(std::initializer_list<std::string_view>{"move", "stack", "order", "effect", "reorder"},
                          [&](std::string_view word) { return contains(w, word); }))
    s += 5;
  if (std::ranges::all_of(words(f.id), [&](const std::string& word) { return contains(w, word); })) s += 6;
  // words() maps "shear" and "shearing" to "skew", so those queries earn this bonus as well.
  if (f.id == "css.-tessa-skew" && contains(w, "skew")) s += 8;
  // The best single choice counts, not the sum, so a long list gains nothing by its length. Shared
  // move lists are left out, as they would give the same points to each item's move field.
  if (const auto* own = std::get_if<std::vector<Choice>>(&f.input.v)) {
    std::size_t best = 0;
    for (const auto& c : *own) best = std::max(best, score(c.value + " " + c.label, w));
    s += best;
  }
  // An exact id outranks any word match: 1024 bytes hold at most 512 words, worth 6 points each,
  // and the other bonuses add at most 19.
  if (iequals(query, f.id)) s += 10000;
  return s;
}

}  // namespace

// Answers three kinds of query: "choices ID words" pages through one control's list, a blank query
// lists the section titles, and anything else ranks the controls. Failures come back as the error
// text, while a search that finds nothing is still a success.
std::expected<std::string, std::string> Catalog::search(std::string_view target, std::string_view revision,
                                                        std::string_view query, std::uint64_t page) const {
  if (query.size() > 1024) return std::unexpected("Use a shorter design query");
  json out = {{"target", target}, {"revision", revision}};
  if (query.starts_with("choices ")) {
    const auto rest = trim(query.substr(8));
    // The id ends at the first space and the rest is the filter. "choices font serif" looks up
    // "font" and keeps the choices matching "serif".
    const auto space = rest.find(' ');
    const auto id = rest.substr(0, space);
    const auto filter = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    const auto* f = find(id);
    if (!f) return std::unexpected("Unknown control");
    const auto& choices = f->input.choices();
    if (choices.empty()) return std::unexpected("This control has no picker");
    const auto w = words(filter);
    // Without filter words the whole list is returned in its own order. With them, choices that
    // match no word are dropped.
    const auto list = ranked(choices, w, !w.empty());
    const auto p = page_of(page, list.size());
    json items = json::array();
    for (std::size_t i = p.offset; i < list.size() && i < p.offset + 8; ++i)
      items.push_back({{"label", short_text(list[i]->label)}, {"value", choice_id(list[i]->value)}});
    out["choices"] = std::move(items);
    if (p.next) out["next_page"] = *p.next;
    return out.dump();
  }
  const auto trimmed = trim(query);
  if (trimmed.empty()) {
    // The set removes repeated titles and sorts them, so page numbers refer to a fixed order for a
    // given catalogue.
    std::set<std::string> titles;
    for (const auto& [id, f] : fields) titles.insert(f.section);
    const std::vector<std::string> list(titles.begin(), titles.end());
    const auto p = page_of(page, list.size());
    json items = json::array();
    for (std::size_t i = p.offset; i < list.size() && i < p.offset + 8; ++i) items.push_back(short_text(list[i]));
    out["sections"] = std::move(items);
    if (p.next) out["next_page"] = *p.next;
    return out.dump();
  }
  const auto w = words(trimmed);
  // A single "css." token with no such control is reported as unsupported, because a word search
  // would return loosely related controls through the shared word "css".
  if (trimmed.starts_with("css.") && std::ranges::none_of(trimmed, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }) &&
      !find(trimmed)) {
    out["unsupported"] = trimmed;
    out["hint"] =
        "This CSS declaration is unavailable on this target. Search CSS on an element to see rendered declarations.";
    return out.dump();
  }
  std::vector<std::pair<std::size_t, const Field*>> scored;
  // Controls that score 0 are left out, so paging covers just the matches. The pointers stay good
  // because this const method does not alter the map.
  for (const auto& [id, f] : fields)
    if (const auto s = control_score(f, w, query); s > 0) scored.emplace_back(s, &f);
  // The map is in id order, so a stable sort keeps ties in id order.
  std::ranges::stable_sort(scored, [](const auto& a, const auto& b) { return a.first > b.first; });
  if (scored.empty())
    out["hint"] = "Try another term or query an empty string for sections. CSS declarations belong to an element.";
  const auto p = page_of(page, scored.size());
  json items = json::array();
  for (std::size_t i = p.offset; i < scored.size() && i < p.offset + 8; ++i)
    items.push_back(scored[i].second->describe(w));
  out["controls"] = std::move(items);
  if (p.next) out["next_page"] = *p.next;
  return out.dump();
}

}  // namespace tessarine::inspector::design::controls
