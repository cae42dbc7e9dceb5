/*
 * Builds the controls, choice groups and rows from which inspector forms are put together. The
 * small builders nest: choices go into a group, groups into a picker, and a control with its field
 * into a row. They keep no state of their own and copy the text views they are given into strings,
 * so a caller's views need not outlive the call.
 */
#include "tsr_inspector_ui/definitions.hpp"

#include <array>

#include "tsr_model/catalog.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

// Kept in ascending order. The array is static, so spans over it stay valid after the functions
// below return.
constexpr std::array<double, 15> kSeconds = {0, 0.05, 0.1, 0.2, 0.25, 0.4, 0.5, 0.75,
                                             1, 1.5,  2,   3,   4,    5,   6};

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kBlendModes = {{
    {"normal", "Normal"},
    {"multiply", "Multiply"},
    {"screen", "Screen"},
    {"add", "Add"},
    {"overlay", "Overlay"},
    {"soft-light", "Soft Light"},
    {"hard-light", "Hard Light"},
    {"difference", "Difference"},
    {"exclusion", "Exclusion"},
    {"color-dodge", "Color Dodge"},
    {"color-burn", "Color Burn"},
    {"darken", "Darken"},
    {"lighten", "Lighten"},
    {"hue", "Hue"},
    {"saturation", "Saturation"},
    {"color", "Color"},
    {"luminosity", "Luminosity"},
}};

}  // namespace

// The step alone decides the decimals: 0.05 gives two, 1 gives none, and 0.001 still gives two.
spec::Control num(std::string_view unit, double min, double max, double step) {
  // A step that is not a number compares false and shows no decimals.
  const std::uint8_t decimals = step < 1.0 ? 2 : 0;
  return spec::Control::Number{std::string(unit), min, max, step, decimals};
}

spec::Control slider(std::string_view unit, double min, double max, double step) {
  return spec::Control::Slider{std::string(unit), min, max, step};
}

std::span<const double> second_snaps() { return kSeconds; }

// The limits are passed on beside the full preset list; the list is not cut down to them here.
spec::Control seconds(double min, double max, double step) {
  return spec::Control::Presets{step, " s", kSeconds, min, max, true};
}

spec::Control seg(Pairs pairs) { return spec::Control::Segmented{spec::Choice::from_pairs(pairs)}; }

// Puts an "Auto" choice with an empty value in front and keeps the given pairs in their order
// behind it.
spec::Control seg_auto(Pairs pairs) {
  std::vector<spec::Choice> choices{spec::Choice::new_("", "Auto")};
  for (auto& c : spec::Choice::from_pairs(pairs)) choices.push_back(std::move(c));
  return spec::Control::Segmented{std::move(choices)};
}

spec::Control picker(std::vector<spec::ChoiceGroup> groups, std::string_view empty_label) {
  return spec::Control::Picker{std::move(groups), std::string(empty_label)};
}

spec::ChoiceGroup group(std::string_view title, std::vector<spec::Choice> choices) {
  return spec::ChoiceGroup{std::string(title), std::move(choices)};
}

// Takes values and labels from the model catalogue, so a form using this follows the catalogue
// without a second list.
spec::ChoiceGroup enum_group(std::string_view title, std::string_view enumeration) {
  std::vector<spec::Choice> choices;
  for (auto& [value, label] : tsr_model::catalog::catalog().choices(enumeration))
    choices.push_back(spec::Choice::new_(std::move(value), std::move(label)));
  return group(title, std::move(choices));
}

// The empty label matches the "normal" entry's label, so an unset blend mode reads the same as
// that entry.
spec::Control blend_picker() {
  return picker({group("", spec::Choice::from_pairs(kBlendModes))}, "Normal");
}

spec::RowSpec row(std::string_view label, spec::FieldId field, spec::Control control) {
  return spec::RowSpec::new_(std::string(label), std::move(field), std::move(control));
}

}  // namespace tsr_inspector_ui::definitions
