// Value synchronisation: systems that make built controls show the current
// values of their fields (read through `ValueLookup`), writing a component
// only when its new value differs. They never spawn, despawn or send edits.
// The pure helpers below are what the systems compute, one control at a
// time.
#pragma once

#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace tsr_design::form {

// The text of a slider number: empty for none, the exponent form below
// 0.000001 and from 1000000000 on (zero aside), else the shortest decimal.
std::string slider_field_text(std::optional<double> x);

}  // namespace tsr_design::form

namespace tsr_design::form::sync {

// Run condition: a `Bound` was added or some `InstanceValues` was added or
// changed since the condition last ran.
bool values_dirty(ecs::Query<ecs::Entity, ecs::Added<Bound>> bound,
                  ecs::Query<ecs::Entity, ecs::Changed<spec::InstanceValues>> values);

// The systems (exclusive), in the order of the design chain.
void sync_values(ecs::World& world);
void sync_mixed(ecs::World& world);
void sync_segments(ecs::World& world);
void sync_switches(ecs::World& world);
void sync_fields(ecs::World& world);
void sync_focus(ecs::World& world, ecs::Local<std::optional<ecs::Entity>> last);
// Combo-box images stay hidden: choices carry an asset path that nothing
// loads into a texture yet.
void sync_combo_images(ecs::World& world);
void selection_rings(ecs::World& world);

// ------------------------------------------------------------ helpers

// The text a text field shows for a shown value.
std::string stored_text(const FieldCtl& field, const spec::Shown& shown);

// The switch knob's left offset: 8 mixed, 14 on, 2 off.
float knob_left(const spec::Shown& shown);
// A slider fill's left edge and width in percent of the track; none
// without a finite number.
std::optional<std::pair<float, float>> fill_span(double min, double max, const spec::Shown& shown);
// A slider knob's left edge in percent; none without a number.
std::optional<float> knob_percent(double min, double max, const spec::Shown& shown);

struct ColorLook {
  std::string text{};
  tokens::Tok fg{};
  bool mono = false;
  friend bool operator==(const ColorLook&, const ColorLook&) = default;
};
// The text beside a colour swatch.
ColorLook color_look(const spec::Shown& shown, bool theme_hex);
// The swatch's colour: the parsed value, else token 5 (mixed, inherited
// without a value) or token 4.
ui::Color swatch_color(const spec::Shown& shown, const tokens::Theme& theme);
// Whether the "no colour" slash shows.
bool shows_no_color(const spec::Shown& shown);

// A picker button's text and colour.
std::pair<std::string, tokens::Tok> picker_look(const PickerLabel& label, const spec::Shown& shown);
// A slider readout's text and colour.
std::pair<std::string, tokens::Tok> readout_look(const Readout& readout, const spec::Shown& shown);

// Assigns `color` unless the slot already holds an equal one.
void set(ui::Color& slot, ui::Color color);

}  // namespace tsr_design::form::sync
