// Form controls: the factory that turns a row's `Control` into UI nodes,
// the builders it shares with panels outside forms (segmented bars,
// steppers, name chips, toggle chips, text and number fields, slider
// readouts, framed boxes, mixed marks), and the small value utilities.
// Builders never read values: every node starts neutral and the
// synchronisation systems show the field's value; clicks write messages
// (`FormEdit`, `FormStep`, `OpenMenu`, `OpenColor`, `OpenPicker`) and never
// change a value themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/field.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace tsr_design::form {

// The kind of text a field edits.
struct FieldKind {
  struct Text {};
  struct Combo {
    std::string_view prefix{};
  };
  struct Multiline {};
  struct Number {
    double min = 0, max = 0;
    std::uint8_t decimals = 0;
  };
  struct Slider {
    std::optional<double> last{};
    double min = 0, max = 0;
  };
  std::variant<Text, Combo, Multiline, Number, Slider> v{};
  template <class T>
  const T* if_() const {
    return std::get_if<T>(&v);
  }
  template <class T>
  T* if_() {
    return std::get_if<T>(&v);
  }
};

// On a text input: what it edits, the text and inherited flag it last
// showed, and the field box it was built in.
struct FieldCtl {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::FieldCtl";
  FieldKind kind{};
  std::string stored{};
  bool stored_inherited = false;
  field::FieldId key{};
  ecs::Entity host{};
  static FieldCtl new_(field::FieldId key, FieldKind kind, ecs::Entity host) {
    return FieldCtl{std::move(kind), {}, false, std::move(key), host};
  }
};

struct SwitchCtl {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SwitchCtl";
  field::FieldId key{};
};
struct SwitchKnob {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SwitchKnob";
  field::FieldId key{};
};
struct SliderTrack {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SliderTrack";
  field::FieldId key{};
  double min = 0, max = 0, step = 0;
};
struct SliderFill {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SliderFill";
  field::FieldId key{};
  double min = 0, max = 0;
};
struct SliderKnob {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SliderKnob";
  field::FieldId key{};
  double min = 0, max = 0;
};
struct ColorSwatch {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ColorSwatch";
  field::FieldId key{};
};
struct ColorNone {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ColorNone";
  field::FieldId key{};
};
struct ColorText {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ColorText";
  field::FieldId key{};
  spec::FormTypography typography = spec::FormTypography::Standard;
  // An inherited colour shows as bare hex digits (settings wells).
  bool theme_hex = false;
};
struct PickerLabel {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::PickerLabel";
  std::vector<spec::ChoiceGroup> groups{};
  std::string placeholder{};
  field::FieldId key{};
};
struct PickerTag {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::PickerTag";
  std::vector<spec::ChoiceGroup> groups{};
  field::FieldId key{};
};
struct ComboBoxTarget {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ComboBoxTarget";
  field::FieldId key{};
};
struct ComboBoxImage {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ComboBoxImage";
  field::FieldId key{};
};
struct InheritedPrefix {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::InheritedPrefix";
  field::FieldId key{};
};
// A framed box that shows a focus ring while selected.
struct RingWhenSelected {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::RingWhenSelected";
};
struct SegmentOpt {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SegmentOpt";
  std::string value{};
  field::FieldId key{};
};
struct SegmentLabel {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::SegmentLabel";
  ecs::Entity segment{};
};
struct ToggleChip {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ToggleChip";
  field::FieldId key{};
};
struct ToggleLabel {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ToggleLabel";
  ecs::Entity chip{};
};
struct MixedMark {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::MixedMark";
  field::FieldId key{};
};
// The "Multi" label of a text field; holds its input.
struct MixedPlaceholder {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::MixedPlaceholder";
  ecs::Entity input{};
};
struct Placeholder {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::Placeholder";
  ecs::Entity input{};
};
struct Readout {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::Readout";
  std::string unit{};
  field::FieldId key{};
  ecs::Entity entry{};
  std::optional<std::uint8_t> decimals{};
};

}  // namespace tsr_design::form

namespace tsr_design::form::controls {

struct NameChip {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::controls::NameChip";
  std::string value{};
};

// ------------------------------------------------------------ the factory

void spawn_control_in(ecs::World& world, ecs::Entity parent, const spec::RowSpec& row, const spec::FoldState& folds,
                      spec::FormTypography typography);
// One control outside a form: fresh fold state, `Standard` typography.
void spawn_control(ecs::World& world, ecs::Entity parent, const spec::RowSpec& row);

// ------------------------------------------------------------ builders

// The framed 24 px input box as a child of `parent`; with `fill` it grows
// and `width` is ignored.
ecs::Entity field_box(ecs::World& world, ecs::Entity parent, bool fill, float width, float right_padding);

void spawn_segments(ecs::World& world, ecs::Entity parent, const field::FieldId& key,
                    std::span<const spec::Choice> choices, ui::Val basis, ui::TextFont font, float height);
void spawn_segmented(ecs::World& world, ecs::Entity parent, const field::FieldId& key,
                     std::span<const spec::Choice> choices, float height);
void spawn_segmented_with_font(ecs::World& world, ecs::Entity parent, const field::FieldId& key,
                               std::span<const spec::Choice> choices, ui::TextFont font, float height);
// Outer and segment radius of a bar of that height.
std::pair<float, float> segment_radii(float height);

void spawn_stepper(ecs::World& world, ecs::Entity parent, const field::FieldId& key, double min, double max,
                   double step);
// What one stepper click sets: `delta` is multiplier x step x direction.
// Nothing for a reversed or NaN range.
std::optional<double> stepped(const spec::Shown& shown, double min, double max, double step, double delta);

void spawn_name_chip(ecs::World& world, ecs::Entity parent, const spec::Choice& choice, const field::FieldId& key,
                     spec::FormTypography typography);

ecs::Entity spawn_toggle_track(ecs::World& world, ecs::Entity parent);
void spawn_toggle_chip(ecs::World& world, ecs::Entity parent, const spec::Toggle& toggle,
                       spec::FormTypography typography);

// A text field in the box `parent`; returns its text input.
ecs::Entity spawn_field(ecs::World& world, ecs::Entity parent, const field::FieldId& key, FieldKind kind, bool mono,
                        std::string_view placeholder, spec::FormTypography typography);
void spawn_number_with(ecs::World& world, ecs::Entity parent, const field::FieldId& key, double min, double max,
                       double step, std::uint8_t decimals, std::string_view unit, std::optional<std::string> label,
                       spec::FormTypography typography, bool stepper, float width);
// Fills the readout box `box` of a slider.
void spawn_slider_readout(ecs::World& world, ecs::Entity box, const SliderTrack& track,
                          spec::FormTypography typography, std::string_view unit);
// The readout's decimals under `Spacious`: the fewest of 2..5 that hold
// the step, else 6.
std::uint8_t readout_decimals(double step);
void spawn_mixed_mark(ecs::World& world, ecs::Entity parent, const field::FieldId& key, float bottom);

// The click observer of picker buttons.
void open_picker(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world);

// The first choice, over the groups in order, whose value is `value`.
const spec::Choice* find_choice(std::span<const spec::ChoiceGroup> groups, std::string_view value);
ui::EditableText editable(std::string text);
ui::EditableText editable_for(const FieldKind& kind, std::string text);
// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (hash optional, spaces trimmed).
std::optional<ui::Color> color_of(std::string_view text);
// Snapped to a multiple of `step` (halves away from zero) and cut to six
// decimals; a step not above 0 leaves the value.
double round_to(double value, double step);
// The items of a presets menu: presets within [min, max], checked when the
// shown number equals one.
std::vector<popover::MenuItem> preset_items(const spec::control::Presets& presets, const field::FieldId& key,
                                            const spec::Shown& shown, std::optional<context::FormScope> scope);

}  // namespace tsr_design::form::controls
