// The popover layer's state and messages: one transient panel at a time
// (menu, picker, list, colour picker or small form), asked for by message
// from anywhere, with at most one form popover waiting underneath a
// popover opened from inside it. Panels outside the design system ask
// `blocks_input_except` with their own hold name before acting on input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/form/details.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/menu.hpp"
#include "ui/math.hpp"
#include "ui/paint.hpp"

namespace tsr_design::popover {

using form::context::FormScope;
using form::field::FieldId;
using form::spec::ChoiceGroup;

// One row of an information list; without an action it has no button.
struct ListRow {
  std::string title{};
  std::string detail{};
  std::string button{};
  std::optional<action::Action> action{};
  friend bool operator==(const ListRow&, const ListRow&) = default;
};

namespace kind {
struct Picker {
  std::optional<std::size_t> highlighted_row{};
  std::string query{};
  std::optional<std::string> hovered_key{};
  std::optional<std::string> highlighted_key{};
  std::shared_ptr<const std::vector<ChoiceGroup>> groups{};
  ecs::Entity rows{};
  std::optional<ecs::Entity> search_field{};
  ecs::Entity count_label{};
  bool rank = false;
};
struct Color {
  ecs::Entity hex_field{};
};
struct List {};
struct Form {
  std::optional<form::RowDetails> details{};
  ecs::Entity row{};
  ecs::Entity form{};
};
struct Menu {
  menu::Tree tree{};
};
}  // namespace kind

struct Kind {
  using Picker = kind::Picker;
  using Color = kind::Color;
  using List = kind::List;
  using Form = kind::Form;
  using Menu = kind::Menu;

  std::variant<Picker, Color, List, Form, Menu> v{};
};

// One open popover.
struct Open {
  std::optional<FormScope> scope{};
  Kind kind{};
  ecs::Entity panel{};
  ecs::Entity backdrop{};
  ecs::Entity anchor{};
  FieldId field{};
};

struct PopoverState {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::PopoverState";
  std::optional<Open> open{};
  std::optional<Open> parent{};
  std::optional<std::tuple<FieldId, std::string, std::optional<FormScope>>> announced{};
  std::vector<std::string_view> holds{};
  std::int32_t moves = 0;
  bool dismiss_pending = false;
  bool activate_pending = false;
  // One-shot: read and cleared by the next input pass.
  bool refresh = false;

  bool has_popover() const { return open.has_value(); }
  // A popover is open, or input is still held around one that just closed.
  bool is_open() const { return open.has_value() || !holds.empty(); }
  const std::vector<MenuItem>* menu() const;
  void dismiss() { dismiss_pending = open.has_value(); }
  void move_highlight(std::int32_t delta);
  std::optional<std::string> highlighted_choice() const;
  void hold(std::string_view name, bool on);
  bool held(std::string_view name) const;
  void release_frame_holds(std::span<const std::string_view> names);
  bool blocks_input_except(std::string_view name) const;
  bool navigates_vertically() const;
};

// Shared choice lists by field, used instead of a picker message's groups.
class PickerChoices {
 public:
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::PickerChoices";
  void set(FieldId field, std::shared_ptr<const std::vector<ChoiceGroup>> groups) {
    map_.insert_or_assign(std::move(field), std::move(groups));
  }
  // One shared list under every key given.
  void set(const std::vector<FieldId>& keys, std::vector<ChoiceGroup> groups) {
    const auto shared = std::make_shared<const std::vector<ChoiceGroup>>(std::move(groups));
    for (const FieldId& k : keys) set(k, shared);
  }
  std::shared_ptr<const std::vector<ChoiceGroup>> get(std::string_view key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<FieldId, std::shared_ptr<const std::vector<ChoiceGroup>>, form::field::FieldHash,
                     form::field::FieldEq>
      map_;
};

// The field ids whose pickers show a live preview pane above their
// choices; the application fills it.
struct PickerPreviewKeys {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::PickerPreviewKeys";
  std::set<std::string, std::less<>> keys{};
  bool contains(std::string_view field) const { return keys.find(field) != keys.end(); }
};

// ---------------------------------------------------------------- messages

struct OpenMenu {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::OpenMenu";
  std::vector<MenuItem> items{};
  ecs::Entity anchor{};
  bool align_left = true;
};
struct OpenMenuAt {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::OpenMenuAt";
  std::vector<MenuItem> items{};
  std::array<float, 2> position{};
  std::optional<ecs::Entity> anchor{};
};
struct OpenList {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::OpenList";
  std::string title{};
  std::vector<ListRow> rows{};
  std::string empty_text{};
  ecs::Entity anchor{};
};
struct OpenColor {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::OpenColor";
  ecs::Entity anchor{};
  FieldId field{};
};
struct OpenForm {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::OpenForm";
  std::string title{};
  form::spec::Form form{};
  ecs::Entity anchor{};
  ecs::Entity row{};
};
struct OpenPicker {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::OpenPicker";
  std::vector<ChoiceGroup> groups{};
  ecs::Entity anchor{};
  FieldId field{};
  bool rank = false;
  // A heading above the search field and the choices; empty shows none.
  std::string title{};
};
struct ChoicePicked {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::ChoicePicked";
  std::string choice{};
  FieldId field{};
};
struct ChoiceHighlighted {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::ChoiceHighlighted";
  std::optional<FormScope> preview{};
  std::optional<FormScope> scope{};
  std::optional<std::string> choice{};
  FieldId field{};
};

// ---------------------------------------------------------------- nodes

// Pop-in progress of a new panel, 0 to 1.
struct PopIn {
  static constexpr const char* ecs_type_name = "tsr_design::popover::PopIn";
  float progress = 0;
};
// A node whose content the wheel scrolls (brings hover and a scroll position).
struct Scrollable {
  static constexpr const char* ecs_type_name = "tsr_design::popover::Scrollable";
};
// On each enabled picker row: the choice's value and its index among the
// enabled rows in display order.
struct PopRow {
  static constexpr const char* ecs_type_name = "tsr_design::popover::PopRow";
  std::string key{};
  std::uint32_t index = 0;
};
// On the sample box of a row whose choice has a sample family: the family
// and the scrolling list holding the row. The box's first child is an
// empty text that the font-sample system fills in `family`.
struct PickerFontSample {
  static constexpr const char* ecs_type_name = "tsr_design::popover::PickerFontSample";
  std::string family{};
  ecs::Entity list{};
  float size = 13;
};
// The preview pane of an open picker (16:9, above its choices): the field
// and the field's current value as text, none without one single value.
// Whatever shows the preview gives the pane's image node its picture.
struct PickerPreview {
  static constexpr const char* ecs_type_name = "tsr_design::popover::PickerPreview";
  FieldId field{};
  std::optional<std::string> value{};
};

// ---------------------------------------------------------------- colours

// The palette of the colour picker: (name, hex) pairs, 15 by default.
struct Palette {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::Palette";
  std::vector<std::pair<std::string, std::string>> entries = default_entries();
  static std::vector<std::pair<std::string, std::string>> default_entries();
};

// Recently picked colours, most recent first: at most 8, lower case, no
// two equal.
struct RecentColors {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::RecentColors";
  std::vector<std::string> list{};
  void push(std::string_view hex);
};

// The colour picker's hex text field.
struct HexField {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::HexField";
};

// The five lightness rows of the palette grid: 0.55, 0.25, 0, -0.3, -0.6.
inline constexpr std::array<float, 5> kShadeFactors{0.55f, 0.25f, 0.0f, -0.3f, -0.6f};
// One palette colour lightened (f >= 0) or darkened (f < 0).
ui::Color shade(ui::Color base, float f);
// "#rrggbb", or "#rrggbbaa" when alpha is not 1; lower case.
std::string hex_of(ui::Color c);
// One swatch of the colour picker; a click picks it.
ecs::Entity swatch_cell(ecs::World& world, ecs::Entity parent, const FieldId& field, ui::Color color,
                        const std::optional<std::string>& current);

// ---------------------------------------------------------------- opening

// Where a node is, logical px; (195, 195)-(205, 205) without a layout.
ui::Rect anchor_rect(const ecs::World& world, ecs::Entity anchor);
// The full-window backdrop (closing on click) and the panel (stopping
// clicks) at (x, y), width w, padding p: (panel, backdrop).
std::pair<ecs::Entity, ecs::Entity> place_at(ecs::World& world, float x, float y, float w, float p);
// Before a form popover closes from its backdrop: the pending edit of a
// focused field inside its panel.
void commit_form_field(ecs::World& world);
// Whether the popover for `anchor` stacks on the form popover it lives in;
// otherwise closes every popover.
bool prepare_child(ecs::World& world, ecs::Entity anchor);
// Fills a picker's rows container; returns the number of rows shown.
std::size_t fill_list(ecs::World& world, ecs::Entity rows, const std::vector<ChoiceGroup>& groups,
                      std::string_view query, bool rank, const std::optional<std::string>& current,
                      const FieldId& field);
// A small bordered tag at a row's end; returns `parent`.
ecs::Entity pill(ecs::World& world, ecs::Entity parent, std::string_view text);

// Update: turns this frame's open messages into panels.
void open_popovers(ecs::World& world);
// Closes the popover on top; the form popover under it comes back.
void close(ecs::World& world);
void close_all(ecs::World& world);
// Update: the panels' opening animation.
void animate_pop(ecs::World& world);

// ---------------------------------------------------------------- input

// Update: keys, hover and picks of the open popover.
void popover_input(ecs::World& world);
// Ends the announced highlight with a `ChoiceHighlighted` without a choice.
void announce_closed(PopoverState& state, ecs::World& world);
// Update: mouse-wheel scrolling of hovered `Scrollable` nodes.
void scroll_wheel(ecs::World& world);

// The popover state and the end-of-frame hold release.
class PopoverInputPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_design::popover::PopoverInputPlugin"; }
};

}  // namespace tsr_design::popover

namespace tsr_design::context {
// Last: releases the frame holds "context-press", "popover-key" and
// "popover-close" at the end of the frame that set them.
void release_hold(ecs::World& world);
}  // namespace tsr_design::context
