// The small constructors every inspector form is written with, so that the
// same kind of row gets the same control in every section.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_design/form/spec.hpp"

namespace tsr_inspector_ui::definitions {

namespace spec = tsr_design::form::spec;
using Pairs = std::span<const std::pair<std::string_view, std::string_view>>;

// A number field; two decimals for a step below 1, else none.
spec::Control num(std::string_view unit, double min, double max, double step);
spec::Control slider(std::string_view unit, double min, double max, double step);
// A number field in seconds offering the fifteen usual durations.
spec::Control seconds(double min, double max, double step);
// The fifteen durations `seconds` offers, ascending.
std::span<const double> second_snaps();
spec::Control seg(Pairs pairs);
// "Auto" (the empty value) first, then the pairs.
spec::Control seg_auto(Pairs pairs);
spec::Control picker(std::vector<spec::ChoiceGroup> groups, std::string_view empty_label);
spec::ChoiceGroup group(std::string_view title, std::vector<spec::Choice> choices);
// The catalog enumeration's (value, label) pairs under the title; no
// choices for an enumeration the catalog does not know.
spec::ChoiceGroup enum_group(std::string_view title, std::string_view enumeration);
// The seventeen blend modes, "Normal" shown for no value.
spec::Control blend_picker();
spec::RowSpec row(std::string_view label, spec::FieldId field, spec::Control control);

}  // namespace tsr_inspector_ui::definitions
