// Form declarations as plain data: sections of rows, each row one labelled
// control bound to one field, plus the values a form shows and the one
// number format of forms. Records are immutable once built and compare by
// value, so a form is rebuilt only when its sections differ from the last
// ones built. Builders take the record by value and return it changed, so
// a declaration reads as one chain.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/form/accessory_record.hpp"
#include "tsr_design/form/context.hpp"
#include "tsr_design/form/field.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_model/props/value.hpp"
#include "ui/text.hpp"

namespace tsr_app_commands::command {
class Command;
}

namespace tsr_design::form::spec {

using action::Action;
using context::FormScope;
using field::FieldId;

// ---------------------------------------------------------------- values

// A form value: a boolean, a number or a text.
class Value {
 public:
  static Value Bool(bool b) { return Value(Kind{std::in_place_index<0>, b}); }
  static Value Num(double n) { return Value(Kind{std::in_place_index<1>, n}); }
  static Value Text(std::string t) { return Value(Kind{std::in_place_index<2>, std::move(t)}); }

  const bool* if_bool() const { return std::get_if<0>(&v_); }
  const double* if_num() const { return std::get_if<1>(&v_); }
  const std::string* if_text() const { return std::get_if<2>(&v_); }

  // "true"/"false", a number with two decimals at most, or the text.
  std::string text() const;
  // Booleans as 0 or 1, finite numbers, and trimmed texts that read as a
  // finite decimal number.
  std::optional<double> as_f64() const;
  // Booleans, numbers (only zero is false) and exactly "true" or "false".
  std::optional<bool> as_bool() const;

  friend bool operator==(const Value&, const Value&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Value& v);

 private:
  using Kind = std::variant<bool, double, std::string>;
  explicit Value(Kind v) : v_(std::move(v)) {}
  Kind v_{};
};

// Plain decimal notation with exactly `decimals` digits, correctly rounded
// (ties to even); with a point, trailing zeros and then the point go. NaN
// is "NaN", the infinities "inf" and "-inf".
std::string format_num(std::uint8_t decimals, double value);

// How a field shows its value: own, inherited from the theme, or mixed over
// several objects.
struct Shown {
  std::optional<Value> value{};
  bool inherited = false;
  bool mixed = false;
  bool plain_inherited = false;
  std::optional<accessory::Accessory> accessory{};

  static Shown own(Value v) { return Shown{std::move(v), false, false, false, {}}; }
  static Shown of_inherited(Value v) { return Shown{std::move(v), true, false, false, {}}; }
  static Shown make_mixed() { return Shown{std::nullopt, false, true, false, {}}; }
  Shown with_accessory(accessory::Accessory a) && {
    accessory = std::move(a);
    return std::move(*this);
  }
  // A mixed field counts as set on the objects.
  bool is_own() const { return mixed || (value && !inherited); }
  std::string text() const { return value ? value->text() : std::string(); }
  // The one `Shown` for several objects at once.
  static Shown shared(std::span<const Shown> items);

  friend bool operator==(const Shown&, const Shown&) = default;
};

// Values by field, looked up by the field's name.
class FormValues {
 public:
  Shown get(std::string_view name) const;
  bool is_mixed(std::string_view name) const;
  void set(FieldId key, Shown shown) { map_.insert_or_assign(std::move(key), std::move(shown)); }
  std::size_t size() const { return map_.size(); }
  friend bool operator==(const FormValues&, const FormValues&) = default;

 private:
  std::unordered_map<FieldId, Shown, field::FieldHash, field::FieldEq> map_{};
};

// The values of the object a form edits; filled by the form's owner.
struct InstanceValues {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::InstanceValues";
  FormValues values{};
};

// A form with this takes its values from another entity's `InstanceValues`.
struct FormValuesSource {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::FormValuesSource";
  ecs::Entity source{};
};

// The values that apply to a UI entity: those of the nearest entity (itself
// first) with `InstanceValues`, or of its `FormValuesSource`.
struct ValueLookup {
  const ecs::World& world;
  const FormValues& for_entity(ecs::Entity entity) const;
};

// ---------------------------------------------------------------- records

// The style of a form button; `Icon` is a square icon button of `size` px.
struct ButtonStyle {
  enum class Kind : std::uint8_t { Filled, FilledAlt, Outlined, Plain, Icon };
  Kind kind = Kind::Outlined;
  float size = 0;

  static ButtonStyle Filled() { return {Kind::Filled, 0}; }
  static ButtonStyle FilledAlt() { return {Kind::FilledAlt, 0}; }
  static ButtonStyle Outlined() { return {Kind::Outlined, 0}; }
  static ButtonStyle Plain() { return {Kind::Plain, 0}; }
  static ButtonStyle Icon(float px) { return {Kind::Icon, px}; }

  // The size matters only to icon buttons.
  friend bool operator==(const ButtonStyle& a, const ButtonStyle& b) {
    return a.kind == b.kind && (a.kind != Kind::Icon || a.size == b.size);
  }
};

struct Choice {
  std::string value{};
  std::string label{};
  std::string subtitle{};
  std::vector<std::string> swatches{};
  std::optional<std::string> color{};
  std::optional<std::string> sample_family{};
  // The picture's asset path.
  std::optional<std::string> image{};
  std::optional<Action> action{};
  bool keeps_open = false;
  std::optional<FormScope> preview{};
  bool disabled = false;

  static Choice new_(std::string value, std::string label);
  static std::vector<Choice> from_pairs(std::span<const std::pair<std::string_view, std::string_view>> pairs);
  Choice with_action(Action a) &&;
  Choice with_action(const tsr_app_commands::command::Command& c) &&;
  Choice with_subtitle(std::string s) &&;
  Choice with_sample_family(std::string family) &&;
  Choice with_image(std::string path) &&;
  Choice with_preview(FormScope scope) &&;
  Choice with_disabled(bool flag) &&;

  friend bool operator==(const Choice&, const Choice&) = default;
};

struct ChoiceGroup {
  std::string title{};
  std::vector<Choice> choices{};
  friend bool operator==(const ChoiceGroup&, const ChoiceGroup&) = default;
};

struct Toggle {
  std::string label{};
  std::string tooltip{};
  FieldId key{};
  // 0 lock, 1 bold, 2 italic, 3 underline, 4 strike, 5 link, 6 plain label.
  std::uint8_t look = 6;
  static Toggle new_(FieldId key, std::string label, std::uint8_t look, std::string tooltip) {
    return Toggle{std::move(label), std::move(tooltip), std::move(key), look};
  }
  friend bool operator==(const Toggle&, const Toggle&) = default;
};

struct AddPicker {
  std::string label{};
  std::vector<ChoiceGroup> groups{};
  FieldId key{};
  friend bool operator==(const AddPicker&, const AddPicker&) = default;
};

struct EmptyAction {
  std::string label{};
  Action action{};
  bool enabled = true;
  friend bool operator==(const EmptyAction&, const EmptyAction&) = default;
};

// 0 foldable and closed by default, 1 foldable and open, 2 not foldable.
struct RowGroup {
  std::string_view title{};
  std::uint8_t kind = 0;
  friend bool operator==(const RowGroup& a, const RowGroup& b) { return a.title == b.title && a.kind == b.kind; }
};

struct ListItem {
  std::string badge{}, title{}, subtitle{};
  std::vector<std::pair<Action, std::string>> actions{};
  bool selected = false, nested = false;
  friend bool operator==(const ListItem&, const ListItem&) = default;
};

struct RowSpec;
struct StackItem;

// A stack's items hold rows, whose controls may be stacks again. The special
// members are defined where `StackItem` is complete (spec.cpp), and `items`
// has no initializer here: clang instantiates a vector's constexpr
// destructor where it is first needed, which here is before `StackItem` is
// complete.
struct StackSpec {
  std::optional<std::uint64_t> reorder{};
  std::vector<StackItem> items;
  std::string empty{};
  std::string grip_tip{};
  std::optional<std::string> fold_prefix{};
  std::optional<AddPicker> add{};

  StackSpec();
  StackSpec(const StackSpec&);
  StackSpec(StackSpec&&) noexcept;
  StackSpec& operator=(const StackSpec&);
  StackSpec& operator=(StackSpec&&) noexcept;
  ~StackSpec();
  friend bool operator==(const StackSpec& a, const StackSpec& b);
};

namespace control {
struct Segmented {
  std::vector<Choice> choices{};
  friend bool operator==(const Segmented&, const Segmented&) = default;
};
struct Switch {
  friend bool operator==(const Switch&, const Switch&) = default;
};
struct Number {
  std::string unit{};
  double min = 0, max = 0, step = 0;
  std::uint8_t decimals = 0;
  friend bool operator==(const Number&, const Number&) = default;
};
struct Presets {
  std::optional<double> step{};
  std::string unit{};
  std::span<const double> presets{};
  double min = 0, max = 0;
  bool stepper = false;
  friend bool operator==(const Presets& a, const Presets& b) {
    return a.step == b.step && a.unit == b.unit && std::ranges::equal(a.presets, b.presets) && a.min == b.min &&
           a.max == b.max && a.stepper == b.stepper;
  }
};
struct NumberPair {
  std::pair<std::string, FieldId> first{}, second{};
  std::string unit{};
  double min = 0, max = 0, step = 0;
  std::uint8_t decimals = 0;
  friend bool operator==(const NumberPair&, const NumberPair&) = default;
};
struct Sides {
  std::vector<std::pair<std::string, FieldId>> sides{};
  FieldId same{};
  double min = 0, max = 0, step = 0;
  friend bool operator==(const Sides&, const Sides&) = default;
};
struct Chips {
  std::vector<Choice> choices{};
  AddPicker add{};
  FieldId key{};
  friend bool operator==(const Chips&, const Chips&) = default;
};
struct Slider {
  std::string unit{};
  double min = 0, max = 0, step = 0;
  friend bool operator==(const Slider&, const Slider&) = default;
};
struct Text {
  bool mono = false;
  friend bool operator==(const Text&, const Text&) = default;
};
struct TextArea {
  std::string placeholder{};
  bool mono = false;
  std::uint8_t lines = 3;
  friend bool operator==(const TextArea&, const TextArea&) = default;
};
struct Color {
  friend bool operator==(const Color&, const Color&) = default;
};
struct ColorSetting {
  friend bool operator==(const ColorSetting&, const ColorSetting&) = default;
};
struct Picker {
  std::vector<ChoiceGroup> groups{};
  std::string placeholder{};
  // Shown above the choices in the popover; empty shows none.
  std::string title{};
  friend bool operator==(const Picker&, const Picker&) = default;
};
struct ComboBox {
  std::vector<ChoiceGroup> groups{};
  std::string_view prefix{};
  friend bool operator==(const ComboBox& a, const ComboBox& b) { return a.groups == b.groups && a.prefix == b.prefix; }
};
struct Toggles {
  std::vector<Toggle> toggles{};
  friend bool operator==(const Toggles&, const Toggles&) = default;
};
struct Curve {
  std::vector<float> points{};
  friend bool operator==(const Curve&, const Curve&) = default;
};
struct Label {
  friend bool operator==(const Label&, const Label&) = default;
};
struct Buttons {
  std::vector<std::pair<Action, std::string>> buttons{};
  friend bool operator==(const Buttons&, const Buttons&) = default;
};
struct Button {
  std::string label{};
  ButtonStyle kind{};
  Action action{};
  friend bool operator==(const Button&, const Button&) = default;
};
struct IconButton {
  Action action{};
  std::string label{};
  bool enabled = true;
  friend bool operator==(const IconButton&, const IconButton&) = default;
};
struct IconButtons {
  std::vector<IconButton> buttons{};
  friend bool operator==(const IconButtons&, const IconButtons&) = default;
};
struct List {
  std::vector<ListItem> items{};
  std::uint64_t reorder = 0;
  friend bool operator==(const List&, const List&) = default;
};
struct Stack {
  StackSpec spec{};
  friend bool operator==(const Stack& a, const Stack& b) { return a.spec == b.spec; }
};
}  // namespace control

// What a row edits and how; 22 variants, in this order.
struct Control {
  using Segmented = control::Segmented;
  using Switch = control::Switch;
  using Number = control::Number;
  using Presets = control::Presets;
  using NumberPair = control::NumberPair;
  using Sides = control::Sides;
  using Chips = control::Chips;
  using Slider = control::Slider;
  using Text = control::Text;
  using TextArea = control::TextArea;
  using Color = control::Color;
  using ColorSetting = control::ColorSetting;
  using Picker = control::Picker;
  using ComboBox = control::ComboBox;
  using Toggles = control::Toggles;
  using Curve = control::Curve;
  using Label = control::Label;
  using Buttons = control::Buttons;
  using Button = control::Button;
  using IconButton = control::IconButton;
  using IconButtons = control::IconButtons;
  using List = control::List;
  using Stack = control::Stack;

  using Variant = std::variant<Segmented, Switch, Number, Presets, NumberPair, Sides, Chips, Slider, Text, TextArea,
                               Color, ColorSetting, Picker, ComboBox, Toggles, Curve, Label, Buttons, Button,
                               IconButtons, List, Stack>;
  Variant v{};

  // An empty segmented bar, the first variant.
  Control() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T>
  Control(T t) : v(std::move(t)) {}  // NOLINT: any variant converts
  template <class T>
  const T* if_() const {
    return std::get_if<T>(&v);
  }
  // Title-cases the labels of a segmented bar; other controls unchanged.
  Control map_labels() const;

  friend bool operator==(const Control&, const Control&) = default;
};

struct RowSpec {
  std::string label{};
  FieldId key{};
  Control control{};
  std::optional<std::string> caption{};
  std::optional<std::string> help{};
  std::optional<EmptyAction> empty_action{};
  std::optional<float> label_width{};
  std::optional<RowGroup> group{};
  std::optional<std::pair<FieldId, std::string_view>> popup{};
  std::optional<Action> label_action{};
  std::optional<double> number_step{};
  bool themed = true;
  bool wide = false;
  bool half = false;
  bool trailing = false;
  bool uncapped = false;
  bool explain = false;
  bool advanced = false;

  static RowSpec new_(std::string label, FieldId key, Control control);
  RowSpec with_help(std::string text) &&;
  RowSpec with_caption(std::string text) &&;
  RowSpec with_empty_action(Action action, std::string label, bool enabled) &&;
  RowSpec with_label_width(float px) &&;
  RowSpec half_width() &&;
  RowSpec with_wide() &&;
  RowSpec with_explain() &&;
  RowSpec with_advanced() &&;
  RowSpec fixed() &&;
  RowSpec popup_for(FieldId owner, std::string_view title) &&;

  // The fields the row edits, in control order.
  std::vector<FieldId> keys() const;
  // The fields its "Use theme value" button clears.
  std::vector<FieldId> clear_keys() const;

  friend bool operator==(const RowSpec&, const RowSpec&) = default;
};

struct StackItem {
  std::optional<Action> action{};
  std::optional<Action> remove{};
  std::string id{};
  std::string label{};
  std::string tag{};
  std::vector<RowSpec> rows{};
  std::vector<popover::MenuItem> menu{};
  std::string remove_label{};
  FieldId switch_{};
  FieldId summary{};
  static StackItem new_(std::string id, std::string label);
  friend bool operator==(const StackItem&, const StackItem&) = default;
};

struct SectionSpec {
  std::string key{};
  std::string title{};
  std::vector<RowSpec> rows{};
  std::vector<std::pair<Action, std::string>> actions{};
  std::optional<AddPicker> add{};
  std::optional<std::string> group{};
  std::optional<FieldId> remove_key{};
  bool open = true;
  bool details = false;

  static SectionSpec new_(std::string key, std::string title);
  SectionSpec with_rows(std::vector<RowSpec> more) &&;
  SectionSpec row(RowSpec row) &&;
  SectionSpec row(std::optional<RowSpec> row) &&;
  SectionSpec action(Action action, std::string label) &&;
  SectionSpec action(const tsr_app_commands::command::Command& command, std::string label) &&;
  SectionSpec with_add(AddPicker picker) &&;
  SectionSpec closed() &&;
  SectionSpec group_from(const FieldId& key, std::string_view title, std::uint8_t kind) &&;
  std::string summary_key() const { return "summary:" + key; }

  friend bool operator==(const SectionSpec&, const SectionSpec&) = default;
};

// The typography of a whole form.
enum class FormTypography : std::uint8_t { Standard, Compact, Spacious, Cards };
// Body text at 12.5 px in every typography but `Standard`.
ui::TextFont body(FormTypography t);
ui::TextFont resize_body(FormTypography t, ui::TextFont font);

// Every fold the user toggled, by key: sections, "/more" areas, groups and
// stack items.
struct FoldState {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::FoldState";
  std::unordered_map<std::string, bool> open{};
  bool is_open(const SectionSpec& section) const {
    const auto it = open.find(section.key);
    return it == open.end() ? section.open : it->second;
  }
};

// The declaration of one form; its entity also gets a UI node, a
// `FoldState` and `InstanceValues` when they are missing.
struct Form {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::Form";
  std::vector<SectionSpec> sections{};
  std::optional<std::string> empty{};
  FormScope scope{};
  FormTypography typography = FormTypography::Standard;
  friend bool operator==(const Form&, const Form&) = default;
};

// ---------------------------------------------------------------- messages

// Set or clear one field of the form's object; no value means the object's
// own value goes and the inherited one applies again.
struct FormEdit {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::FormEdit";
  FieldId key{};
  std::optional<tsr_model::props::PropValue> value{};
  std::optional<FormScope> scope{};
  friend bool operator==(const FormEdit& a, const FormEdit& b);
  friend std::ostream& operator<<(std::ostream& os, const FormEdit& e);
};

// Add a delta to a number over objects whose values differ.
struct FormStep {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::FormStep";
  FieldId key{};
  std::optional<FormScope> scope{};
  double delta = 0, min = 0, max = 0;
  friend bool operator==(const FormStep&, const FormStep&) = default;
};

// The owner's undo (or redo) instead of the field's own text undo.
struct FormUndo {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::FormUndo";
  bool redo = false;
  friend bool operator==(const FormUndo&, const FormUndo&) = default;
};

// Asks the picker control of a field to open its picker.
struct OpenPickerFor {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::OpenPickerFor";
  FieldId field{};
  friend bool operator==(const OpenPickerFor&, const OpenPickerFor&) = default;
  friend std::ostream& operator<<(std::ostream& os, const OpenPickerFor& m);
};

// Opens the picker of each requested field once its control exists,
// trying for up to eleven frames.
struct PendingPicker {
  FieldId field{};
  std::uint8_t tries = 0;
};
void open_picker_for(ecs::World& world, ecs::Local<std::vector<PendingPicker>> pending,
                     ecs::Local<ecs::MessageCursor<OpenPickerFor>> cursor);

}  // namespace tsr_design::form::spec

namespace tsr_design::form {

// A picker control: the field it picks for, its choices and the title of
// its popover.
struct PickerCtl {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::PickerCtl";
  field::FieldId field{};
  std::vector<spec::ChoiceGroup> groups{};
  std::string title{};
};

}  // namespace tsr_design::form
