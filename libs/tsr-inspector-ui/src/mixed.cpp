// Mixed selections: several elements' forms merged into the rows they
// share, and advanced rows that hold a value brought into view.
#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/structured.hpp"

namespace tsr_inspector_ui {

namespace {

namespace spec = tsr_design::form::spec;
using bindings::Binding;

// Property names without a scope in front. They have to be compared with the part of a field id
// after its first dot, or with a binding's property, not with a whole id.
constexpr std::array<std::string_view, 6> kStructuredKeys = {"padding",          "highlight",     "values",
                                                             "stroke-dasharray", "font-features", "scene-3d.panels"};
// Whole field ids, unlike the list above. Rows with these keys are let through before the property
// test in eligible.
constexpr std::array<std::string_view, 3> kAlwaysShared = {"ui.el-align", "ui.el-distribute", "ui.el-order"};

bool structured_key(std::string_view key) {
  return std::ranges::find(kStructuredKeys, key) != kStructuredKeys.end();
}

// A value the object stores itself: neither inherited nor differing.
bool own_value(const spec::Shown& shown) { return shown.value && !shown.inherited && !shown.mixed; }

}  // namespace

// Tells whether a plain text row repeats a property that other rows of the form edit piece by
// piece. promote_set uses it to keep the raw text tucked away while those rows can show the value.
bool structured_text_row(std::span<const spec::SectionSpec> sections, const spec::RowSpec& row) {
  if (!row.control.if_<spec::Control::Text>()) return false;
  // A key that does not parse, or that is not bound to a property, ends the search with false.
  const auto binding = Binding::from_field(row.key);
  const auto* property = binding ? binding->if_<Binding::Property>() : nullptr;
  if (!property || !structured_key(property->property)) return false;
  const std::string_view id = row.key.as_str();
  for (const spec::SectionSpec& section : sections)
    for (const spec::RowSpec& other : section.rows) {
      // Skipping text rows also skips the row being asked about, which would otherwise match
      // itself.
      if (other.control.if_<spec::Control::Text>()) continue;
      for (const auto& key : other.keys()) {
        const std::string_view k = key.as_str();
        // The next character must be a dot, so that only parts of the property count. For the id
        // "a.values", "a.values.2" matches but "a.values-x" does not. The length test comes first
        // because the index would otherwise run past the end.
        if (k == id || (k.size() > id.size() && k.starts_with(id) && k[id.size()] == '.')) return true;
      }
    }
  return false;
}

}  // namespace tsr_inspector_ui

namespace tsr_inspector_ui::definitions {

namespace {

using Index = std::map<std::pair<std::string, std::string>, const spec::RowSpec*, std::less<>>;

// Files each row twice, by key with label and by key alone. try_emplace keeps the first entry, so
// if rows "A" and "B" share a key, the key alone leads to "A". The index holds pointers into the
// sections, which must outlive it and stay unchanged.
Index index_rows(const std::vector<spec::SectionSpec>& sections) {
  Index index;
  for (const spec::SectionSpec& section : sections)
    for (const spec::RowSpec& row : section.rows) {
      const std::string id(row.key.as_str());
      index.try_emplace({id, row.label}, &row);
      index.try_emplace({id, std::string()}, &row);
    }
  return index;
}

// Tries the exact label first, which tells rows with one key apart, then the key alone. That lets
// a star's "Points" pair with another shape's "Corners", as both edit the corners property.
const spec::RowSpec* find_row(const Index& index, const spec::RowSpec& row) {
  const std::string id(row.key.as_str());
  if (const auto it = index.find(std::pair(id, row.label)); it != index.end()) return it->second;
  if (const auto it = index.find(std::pair(id, std::string())); it != index.end()) return it->second;
  return nullptr;
}

// The fixed list comes first, since its rows may fail the later tests. The empty check is needed
// because all_of over no keys would be true.
bool eligible(const spec::RowSpec& row) {
  if (std::ranges::find(kAlwaysShared, row.key.as_str()) != kAlwaysShared.end()) return true;
  if (row.control.if_<spec::Control::Stack>()) return false;
  const auto keys = row.keys();
  if (keys.empty()) return false;
  return std::ranges::all_of(keys, [](const auto& key) { return shared_property(key).has_value(); });
}

bool has_value(const std::vector<spec::ChoiceGroup>& groups, std::string_view value) {
  for (const auto& g : groups)
    for (const auto& c : g.choices)
      if (c.value == value) return true;
  return false;
}

}  // namespace

// Finds the control that suits both rows, or nothing. Choices common to both are kept in the
// primary's order and with its labels, so the result depends on which control comes first.
std::optional<spec::Control> shared_control(const spec::Control& primary, const spec::Control& other) {
  // Past this line both controls are of the same kind, which is why b can be used below without a
  // null check.
  if (primary.v.index() != other.v.index()) return std::nullopt;
  if (const auto* a = primary.if_<spec::Control::Segmented>()) {
    const auto* b = other.if_<spec::Control::Segmented>();
    if (a->choices == b->choices) return primary;
    spec::Control::Segmented kept;
    for (const auto& c : a->choices)
      if (std::ranges::any_of(b->choices, [&](const spec::Choice& o) { return o.value == c.value; }))
        kept.choices.push_back(c);
    // One choice left is nothing to switch between, so the row is dropped. {butt, round} against
    // {round, square} leaves just round and gives no control. A picker, by contrast, survives with
    // a single choice.
    if (kept.choices.size() < 2) return std::nullopt;
    return spec::Control(std::move(kept));
  }
  if (const auto* a = primary.if_<spec::Control::Picker>()) {
    const auto* b = other.if_<spec::Control::Picker>();
    if (a->placeholder != b->placeholder) return std::nullopt;
    if (a->groups == b->groups) return primary;
    spec::Control::Picker kept{{}, a->placeholder};
    for (const auto& g : a->groups) {
      spec::ChoiceGroup group{g.title, {}};
      // The value may sit in any group of the other picker; group titles need not agree.
      for (const auto& c : g.choices)
        if (has_value(b->groups, c.value)) group.choices.push_back(c);
      if (!group.choices.empty()) kept.groups.push_back(std::move(group));
    }
    if (kept.groups.empty()) return std::nullopt;
    return spec::Control(std::move(kept));
  }
  // Other kinds must be equal. A shape's Radius up to 1000 and a chart's up to 200 do not merge,
  // so that row is dropped.
  if (primary == other) return primary;
  return std::nullopt;
}

// Takes the primary's sections by value and moves the surviving rows out of them; the others are
// only read, through indexes that point into them.
std::vector<spec::SectionSpec> shared_sections(std::vector<spec::SectionSpec> primary,
                                               std::span<const std::vector<spec::SectionSpec>> others) {
  std::vector<Index> indexes;
  indexes.reserve(others.size());
  for (const auto& sections : others) indexes.push_back(index_rows(sections));

  std::vector<spec::SectionSpec> out;
  std::optional<std::string> waiting;
  for (spec::SectionSpec& section : primary) {
    std::vector<spec::RowSpec> rows;
    for (spec::RowSpec& row : section.rows) {
      if (!eligible(row)) continue;
      // Starts from the row's own control and narrows it by one element after another. Buttons {a,
      // b, c} against {a, b} and then {b, c} shrink to {a, b}, then to {b}, and the row goes.
      std::optional<spec::Control> control = row.control;
      for (const Index& index : indexes) {
        const spec::RowSpec* match = find_row(index, row);
        if (!match) {
          control.reset();
          break;
        }
        control = shared_control(*control, match->control);
        if (!control) break;
      }
      if (!control) continue;
      row.control = std::move(*control);
      rows.push_back(std::move(row));
    }
    // The section's own actions are removed, so that a merged section does not carry commands made
    // for the primary element alone.
    section.actions.clear();
    section.add.reset();
    section.remove_key.reset();
    // Taken before the row check, so a dropped section's heading can still be passed on. Of
    // several dropped headings in a row, the last one wins.
    std::optional<std::string> heading = std::exchange(section.group, std::nullopt);
    if (rows.empty()) {
      // A dropped section's heading shows above the next survivor.
      if (heading) waiting = std::move(heading);
      continue;
    }
    section.rows = std::move(rows);
    section.group = heading ? std::move(heading) : std::move(waiting);
    // A moved-from optional still counts as filled, so it is reset here; otherwise the next
    // section without a heading would get an empty one.
    waiting.reset();
    out.push_back(std::move(section));
  }
  return out;
}

// Clears the advanced mark of rows that hold a value, so set properties are seen without opening
// the advanced part. It works in two passes: gather the values, then change the marks.
void promote_set(const InspectorHost& host, spec::Form& form) {
  const auto candidate = [](const spec::RowSpec& row) { return row.advanced && !row.popup; };
  // A smaller form with just the candidate rows, so the host is not asked for values that will not
  // be used.
  spec::Form reduced;
  reduced.scope = form.scope;
  for (const spec::SectionSpec& section : form.sections) {
    spec::SectionSpec copy = spec::SectionSpec::new_(section.key, section.title);
    for (const spec::RowSpec& row : section.rows)
      if (candidate(row)) copy.rows.push_back(row);
    if (!copy.rows.empty()) reduced.sections.push_back(std::move(copy));
  }
  if (reduced.sections.empty()) return;
  const spec::FormValues values = host.form_values(reduced);

  // Tested against the whole form, because the piecewise rows need not be advanced and may be
  // absent from the reduced one.
  std::vector<std::string> structured_text;
  for (const spec::SectionSpec& section : reduced.sections)
    for (const spec::RowSpec& row : section.rows)
      if (structured_text_row(form.sections, row)) structured_text.emplace_back(row.key.as_str());

  for (spec::SectionSpec& section : form.sections)
    for (spec::RowSpec& row : section.rows) {
      if (!candidate(row)) continue;
      const std::string_view id = row.key.as_str();
      if (const auto* stack = row.control.if_<spec::Control::Stack>()) {
        // Cutting at the first dot leaves a dotted name whole: "a.scene-3d.panels" gives
        // "scene-3d.panels", which is in the list.
        const auto dot = id.find('.');
        if (dot != std::string_view::npos && structured_key(id.substr(dot + 1))) {
          if (own_value(values.get(id))) row.advanced = false;
        } else if (!stack->spec.items.empty()) {
          row.advanced = false;
        }
        continue;
      }
      if (!row.themed) continue;
      // A raw text row stays advanced if the piecewise rows can represent its value. Otherwise it
      // goes on to the general test, as the text may be the only place that shows it.
      if (row.control.if_<spec::Control::Text>() && std::ranges::find(structured_text, id) != structured_text.end()) {
        const spec::Shown shown = values.get(id);
        if (shown.value && !shown.mixed) {
          const auto dot = id.find('.');
          const std::string text = shown.value->text();
          // The structured rows already show a value they can represent.
          if (dot != std::string_view::npos && structured::representable(id.substr(0, dot), id.substr(dot + 1), text))
            continue;
        }
      }
      // For a row with several keys, one value of its own is enough. Inherited and mixed values do
      // not count.
      const auto keys = row.keys();
      if (std::ranges::any_of(keys, [&](const auto& key) { return own_value(values.get(key.as_str())); }))
        row.advanced = false;
    }
}

}  // namespace tsr_inspector_ui::definitions
