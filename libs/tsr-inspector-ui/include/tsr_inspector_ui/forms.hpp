// The inspector's element and slide forms, the layout and arrangement
// sections they share with the group form, and the two adaptations of a
// built form to the selection: several elements' forms merged into one,
// and advanced rows that hold a value brought into view.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_design/form/spec.hpp"
#include "tsr_inspector_ui/bindings.hpp"

namespace tsr_model::deck {
struct ElementKind;
}

namespace tsr_inspector_ui {

class InspectorHost;

// A text row of a list-valued property that the form also shows as
// structured rows (another row edits the field or one of its parts).
bool structured_text_row(std::span<const tsr_design::form::spec::SectionSpec> sections,
                         const tsr_design::form::spec::RowSpec& row);

}  // namespace tsr_inspector_ui

namespace tsr_inspector_ui::definitions {

namespace spec = tsr_design::form::spec;
using bindings::Scope;

// ---------------------------------------------------------------- mixed selections

// The rows of the primary sections that every other element's form has
// too, each with a control that fits all of them; sections left empty go,
// their headings pass to the next survivor without one.
std::vector<spec::SectionSpec> shared_sections(std::vector<spec::SectionSpec> primary,
                                               std::span<const std::vector<spec::SectionSpec>> others);
// The control of one row that fits both elements; none when they differ.
std::optional<spec::Control> shared_control(const spec::Control& primary, const spec::Control& other);
// Clears the advanced flag of the rows whose fields hold an own value.
void promote_set(const InspectorHost& host, spec::Form& form);

// ---------------------------------------------------------------- layout and arrangement

// "el-arrange", "Order & Visibility", for the current selection.
spec::SectionSpec arrange_section(const InspectorHost& host);
// Two element-scope numbers side by side, step 1, no unit, no decimals.
spec::Control number_pair(std::pair<std::string_view, std::string_view> first,
                          std::pair<std::string_view, std::string_view> second, double min, double max);
// "box-limits", "Sizing Limits", closed.
spec::SectionSpec sizing_limits(Scope scope);
// "flat-transform", "Perspective & Tilt", closed.
spec::SectionSpec flat_transform_section(Scope scope);
// "grid-placement" for a node inside a grid container with named areas.
std::optional<spec::SectionSpec> grid_placement_section(const InspectorHost& host, std::uint64_t node, Scope scope);
// The "Depth" row for a slide that stands in a spatial deck.
std::optional<spec::RowSpec> space_depth_row(const InspectorHost& host, Scope scope);

// ---------------------------------------------------------------- element form

// The form of the session's sub-tab for the whole selection.
spec::Form element_form(const InspectorHost& host);
// Sub-tab 0 Style, 1 Arrange, any other Animate.
spec::Form element_form_on(const InspectorHost& host, std::uint8_t subtab);
// The current element's (or entered group's) form alone.
spec::Form primary_element_form(const InspectorHost& host);
spec::Form primary_element_form_on(const InspectorHost& host, std::uint8_t subtab);
std::vector<spec::SectionSpec> element_sections(const InspectorHost& host, std::uint64_t element,
                                                const tsr_model::deck::ElementKind& kind, std::uint8_t subtab);

// ---------------------------------------------------------------- slide form

// The form of the session's slide tab.
spec::Form slide_form(const InspectorHost& host);
// Tab 0 Style, 1 Layout, any other Animate.
spec::Form slide_form_on(const InspectorHost& host, std::uint8_t tab);
// The template choices with a theme's masters (id, label): a known id
// replaces its choice in place, a new one is appended.
std::vector<spec::Choice> merge_masters(std::vector<spec::Choice> choices,
                                        const std::map<std::string, std::string, std::less<>>& masters);

}  // namespace tsr_inspector_ui::definitions
