// The row pairs of the structured values: the part control, then the
// advanced text row over the same stored text.
#include <string>

#include "structured_tables.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "value_text.hpp"

namespace tsr_inspector_ui::structured {

namespace {

using bindings::Scope;
using spec::Choice;
using spec::RowSpec;
using tsr_model::props::Target;
namespace vt = value_text;

spec::FieldId el(std::string_view key) { return bindings::property(Scope::Element, key); }
spec::FieldId gr(std::string_view key) { return bindings::property(Scope::Group, key); }
spec::Control text_control() { return spec::Control::Text{true}; }

// Builds the key of one field of one panel. The index is 0-based, as in the stored list:
// panel_key(0, "azimuth") gives "scene-3d.panels.0.azimuth", the field shown under "Panel 1".
std::string panel_key(std::size_t index, std::string_view name) {
  return "scene-3d.panels." + std::to_string(index) + "." + std::string(name);
}

// The item as a column name: a 1-based column number names that column.
std::string resolve_column(const std::string& item, const std::vector<std::pair<std::string, bool>>& columns) {
  // A single leading plus sign is dropped first, so "+2" and "2" name the same column.
  std::string_view digits = item;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::size_t n = 0;
  // With columns Year and Sales, "2" gives "Sales". "0" and "3" fall outside 1 to 2 and come back
  // unchanged, as does any item that is not a number. An in-range number wins over a column whose
  // name happens to be that number.
  if (vt::parse_index(digits, n) && n >= 1 && n <= columns.size()) return columns[n - 1].first;
  return item;
}

}  // namespace

// Builds both rows over the scope's "padding" property. A group is edited on four sides, any other
// scope on two axes. The caller's help goes to the text row only, since the part control has its
// own wording.
RowPair padding_rows(Scope scope, std::string_view help) {
  const bool group = scope == Scope::Group;
  std::vector<std::pair<std::string, spec::FieldId>> sides;
  // Each side gets its own field below "padding", for example "padding.top", so the control can
  // edit one part while the text row edits the whole value.
  const auto side = [&](std::string label, std::string_view name) {
    sides.emplace_back(std::move(label), bindings::property(scope, "padding." + std::string(name)));
  };
  if (group) {
    side("T", "top");
    side("R", "right");
    side("B", "bottom");
    side("L", "left");
  } else {
    side("V", "vertical");
    side("H", "horizontal");
  }
  // The sides are moved into the control here, so the list must be complete by now. The link state
  // is a separate field, "padding.link".
  spec::Control::Sides control{std::move(sides), bindings::property(scope, "padding.link"), 0, 600, 1};
  auto first = definitions::row("Padding", bindings::property(scope, "padding"), std::move(control))
                   .with_help(group ? "Space between the box's edge and its children, per side."
                                    : "Space around each cell's text: vertical and horizontal.");
  auto second = definitions::row("Padding Text", bindings::property(scope, "padding"), text_control())
                    .with_help(std::string(help))
                    .with_explain()
                    .with_advanced();
  return {std::move(first), std::move(second)};
}

// Builds one stack item per light panel of the group, then the text row. The text row is returned
// even when the panels cannot be read, because it is then the only way to edit the stored value.
RowPair panel_rows(const SessionState& state, std::uint64_t group) {
  const auto read = group_panels(state, group);
  spec::StackSpec stack;
  if (read) {
    const auto& panels = read->first;
    // Runs parallel to tables::kPanelFields and is read with the same index, so a field that is
    // added or moved there needs the same change here. An empty entry means the row gets no help.
    static constexpr std::array<std::string_view, 7> helps = {
        "Where the panel is around the scene, in degrees.", "How high the panel is above the horizon, in degrees.",
        "The panel's angular size, in degrees.", "The panel's angular size, in degrees.", "", "",
        "How bright the panel is in reflections."};
    for (std::size_t i = 0; i < panels.size(); ++i) {
      // The id is the 0-based position and the title counts from 1: the first panel has id "0" and
      // title "Panel 1".
      auto item = spec::StackItem::new_(std::to_string(i), "Panel " + std::to_string(i + 1));
      // The summary is read through a field of its own, which is not among the seven in
      // kPanelFields.
      item.summary = gr(panel_key(i, "summary"));
      for (std::size_t f = 0; f < tables::kPanelFields.size(); ++f) {
        const auto& field = tables::kPanelFields[f];
        // Color is tested first, by its index, because its table range is 0 to 0 and would make a
        // useless slider. Intensity moves in steps of 0.1; the remaining fields are angles and
        // move by whole degrees.
        spec::Control c = f == tables::kColorField ? spec::Control(spec::Control::Color{})
                          : field.name == "intensity" ? definitions::slider("×", field.min, field.max, 0.1)
                                                      : definitions::slider("°", field.min, field.max, 1);
        auto row = definitions::row(field.label, gr(panel_key(i, field.name)), std::move(c)).fixed();
        if (!helps[f].empty()) row = std::move(row).with_help(std::string(helps[f]));
        item.rows.push_back(std::move(row));
      }
      // The edit names the panel by its position at the time the rows are built. Once a panel is
      // removed, those after it move down by one, so a row pair built earlier would point at the
      // wrong panel.
      const auto remove = spec::Action::message(spec::FormEdit{
          gr("scene-3d.panels.remove"), PropValue::number(static_cast<double>(i)), std::nullopt});
      item.menu.push_back(tsr_design::popover::MenuItem::new_(remove, "Remove Panel", ""));
      // The menu entry and the item's own remove control share one action, so both routes do the
      // same edit.
      item.remove = remove;
      item.remove_label = "Remove Panel";
      stack.items.push_back(std::move(item));
    }
    // True from six panels on, the number in tables::kMaxPanels: with five panels a sixth can
    // still be added. The two limits have to change together.
    const bool full = panels.size() > 5;
    std::vector<Choice> presets;
    for (const auto& p : tables::kPanelPresets) {
      // At the limit the presets stay listed but disabled. A choice carries the preset's id and
      // label, not its pattern, so the receiver of the add field has to find the pattern by id.
      presets.push_back(Choice::new_(std::string(p.id), std::string(p.label)).with_disabled(full));
    }
    stack.add = spec::AddPicker{"Add Panel", {definitions::group("", std::move(presets))}, gr("scene-3d.panels.add")};
    stack.empty = "No light panels: reflections show only the sky and ground.";
  } else {
    // No add picker is set in this branch, since a panel cannot be appended to text that was not
    // understood.
    stack.empty = "The panels' text cannot be shown as panels: edit it below.";
  }
  auto first = definitions::row("Light Panels", gr("scene-3d.panels"), spec::Control::Stack{std::move(stack)})
                   .with_wide()
                   .fixed()
                   .with_advanced();
  auto second = definitions::row("Panels Text", gr("scene-3d.panels"), text_control())
                    .with_help("Reflection panels: azimuth elevation width height roll #RRGGBB intensity. "
                               "Separate panels with |.")
                    .with_explain()
                    .with_advanced();
  // Only the text row joins this group; the stack row before it stays outside.
  second.group = spec::RowGroup{"Light Panels", 2};
  return {std::move(first), std::move(second)};
}

// Splits the table's five features over two rows, three for figures and two for letters. Both rows
// carry the "font-features" property, while each toggle writes its own part below it.
RowPair feature_rows() {
  const auto toggles = [](std::initializer_list<std::string_view> parts) {
    spec::Control::Toggles t;
    // Walks the table, not the argument, so the toggles appear in table order. A part that is
    // missing from the table is skipped without notice, and a new table entry shows up only once
    // it is named in one of the calls below.
    for (const auto& f : tables::kFeatures) {
      if (std::ranges::find(parts, f.part) == parts.end()) continue;
      t.toggles.push_back(spec::Toggle::new_(el("font-features." + std::string(f.part)), std::string(f.label), 6,
                                             std::string(f.tooltip)));
    }
    return t;
  };
  auto figures = definitions::row("Figures", el("font-features"), toggles({"tnum", "onum", "zero"}))
                     .with_help("OpenType figure styles, where the font has them.")
                     .with_advanced();
  auto letters = definitions::row("Letters", el("font-features"), toggles({"smcp", "liga"}))
                     .with_help("Small capitals and ligatures, where the font has them.")
                     .with_advanced();
  return {std::move(figures), std::move(letters)};
}

// Pairs a preset picker with a text row. Unlike the padding pair, the two rows have different
// fields: the picker works on "stroke-dasharray.preset", the text row on the stored
// "stroke-dasharray" itself.
RowPair dash_rows() {
  std::vector<Choice> choices;
  for (const auto& d : tables::kDashes) choices.push_back(Choice::new_(std::string(d.id), std::string(d.label)));
  // "custom" is no entry of kDashes and has no pattern there, so code that looks up a chosen id
  // must handle it separately.
  choices.push_back(Choice::new_("custom", "Custom…"));
  auto first = definitions::row("Dashes", el("stroke-dasharray.preset"),
                                definitions::picker({definitions::group("", std::move(choices))}, "Solid"))
                   .with_help("The outline's dash pattern. Custom… shows its lengths as text.")
                   .with_advanced();
  auto second = definitions::row("Dash Lengths", el("stroke-dasharray"), text_control())
                    .with_help("The dash pattern: lengths or percentages, for example 24px 12px.")
                    .with_explain()
                    .with_advanced();
  return {std::move(first), std::move(second)};
}

// Serves two properties through one control. With the key "highlight" it offers series and
// category names; any other key is treated as a list of data columns.
RowPair chart_list_rows(const SessionState& state, std::uint64_t id, std::string_view key) {
  const std::string k(key);
  const auto found = state.deck.element(id);
  if (!found) {
    // Without the element there is no chart data to offer, so both halves of the pair are the same
    // plain text row with no label.
    auto bare = definitions::row("", el(k), text_control()).with_help("").with_explain().with_advanced();
    return {bare, bare};
  }
  const auto& element = *found->second;
  // Reads the element's own value; when it is unset, the list is parsed from an empty string.
  const auto own = state.props.get(Target::element(id), k);
  const auto items = parse_list(own ? own->display() : std::string());
  // Names are compared without regard to case, so an item "sales" keeps the series "Sales" from
  // being offered again.
  const auto chosen = [&](std::string_view name) {
    return std::ranges::any_of(items, [&](const std::string& item) { return vt::iequals(item, name); });
  };
  std::vector<Choice> picked;
  std::vector<spec::ChoiceGroup> groups;
  const bool highlight = k == "highlight";
  if (highlight) {
    const auto data = tsr_deck::chart::element_data(state.props, element);
    for (const auto& item : items) picked.push_back(Choice::new_(item, item));
    std::vector<Choice> series, categories;
    for (const auto& s : data.series) {
      if (!chosen(s.name)) series.push_back(Choice::new_(s.name, s.name));
    }
    // Categories may repeat in the data, and each is offered once, at its first place: Q1, Q2, Q1
    // gives Q1, Q2. This check is case-sensitive, unlike the one against the items already chosen.
    std::vector<std::string> seen;
    for (const auto& c : data.categories) {
      if (std::ranges::find(seen, c) != seen.end()) continue;
      seen.push_back(c);
      if (!chosen(c)) categories.push_back(Choice::new_(c, c));
    }
    groups.push_back(definitions::group("Series", std::move(series)));
    groups.push_back(definitions::group("Categories", std::move(categories)));
  } else {
    const auto columns = tsr_deck::chart::column_names(state.props, element);
    std::vector<std::string> resolved;
    for (const auto& item : items) {
      resolved.push_back(resolve_column(item, columns));
      // The chip keeps the item as written for its id and shows the column name as its label. A
      // stored "2" reads "Sales" but is still identified as "2", the form found in the text.
      picked.push_back(Choice::new_(item, resolved.back()));
    }
    std::vector<Choice> offered;
    for (const auto& [name, numeric] : columns) {
      // Compares with the resolved names, not the raw items, so that a column chosen by number is
      // not offered a second time by name.
      const bool taken =
          std::ranges::any_of(resolved, [&](const std::string& r) { return vt::iequals(r, name); });
      // Only columns flagged numeric are offered. One without numbers that is already in the text
      // still appears as a chip and can be removed.
      if (numeric && !taken) offered.push_back(Choice::new_(name, name));
    }
    groups.push_back(definitions::group("Columns", std::move(offered)));
  }
  const std::string label = highlight ? "Highlight" : "Values";
  // The chips use two helper fields beside the property: for "highlight" these are "highlight.add"
  // and "highlight.remove".
  spec::Control::Chips chips{std::move(picked), spec::AddPicker{"Add", std::move(groups), el(k + ".add")},
                             el(k + ".remove")};
  auto first = definitions::row(label, el(k), std::move(chips))
                   .with_help(highlight ? "The series or categories to emphasise; the rest is muted."
                                        : "The columns drawn as series. Unset, every column with numbers.");
  auto second =
      definitions::row(label + " Text", el(k), text_control())
          .with_help(highlight ? "Names of series or categories, comma-separated; the rest is muted."
                               : "The series' columns by name or number, comma-separated. Unset, every column with "
                                 "numbers.")
          .with_explain()
          .with_advanced();
  return {std::move(first), std::move(second)};
}

}  // namespace tsr_inspector_ui::structured
