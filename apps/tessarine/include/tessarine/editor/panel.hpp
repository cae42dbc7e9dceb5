#pragma once
// The editor panel: the fixed frame around the block editor in the window's
// editor column. Its toolbar header carries the slide badge, the block
// style button and the find and connection toggles; the inline format
// controls sit in the header when it is wide enough and in a second
// toolbar row of their own otherwise. Below come the link bar, the find
// bar, the editor area the editor view is placed in, and the speaker-notes
// bar. The panel is built once per editor column and keeps no state beyond
// where the inline toolbar currently sits.

#include <cstddef>
#include <span>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"

namespace tessarine::editor::panel {

// The header row whose width decides where the inline toolbar goes.
struct ToolbarHeader {
  static constexpr const char* ecs_type_name = "tessarine::editor::panel::ToolbarHeader";
};

// The header's left and right groups, whose widths the fit rule adds up.
struct ToolbarGroup {
  static constexpr const char* ecs_type_name = "tessarine::editor::panel::ToolbarGroup";
};

// On the inline toolbar: the two places it can sit and the separator that
// shows while it sits in the header.
struct InlineToolbar {
  static constexpr const char* ecs_type_name = "tessarine::editor::panel::InlineToolbar";
  ecs::Entity header_slot{};
  ecs::Entity row{};
  ecs::Entity separator{};
  friend bool operator==(const InlineToolbar&, const InlineToolbar&) = default;
};

// What the header spends besides its groups and the toolbar: its paddings
// (16 and 8), the separator with its margins (11) and 8 px of slack.
inline constexpr float kFixedNeed = 16 + 8 + 11 + 8;
// The toolbar's own spacing between two items: counting less would let a
// toolbar that needs two lines stay in the 40 px header, where it spills.
inline constexpr float kItemGap = 5;

// The logical width the header needs to hold the inline toolbar: the
// laid-out groups' and items' widths, 2 px between each two of the
// toolbar's `items` (laid out or not) and the fixed part.
float needed_width(std::span<const float> group_widths, std::span<const float> item_widths,
                   std::size_t items);
// Equal widths fit; a width that is not a number never does.
bool fits(float available, float needed);

// The speaker-notes form: one section "notes", "Speaker Notes", with one
// text field on the current slide's "notes" property.
tsr_design::form::spec::Form notes_form();

// Spawns the panel under the editor column at `column`; returns the editor
// area.
ecs::Entity spawn_panel(ecs::World& world, ecs::Entity column);

// EditorInput phase, first of the editor's input chain: builds the panel
// under every editor column that appeared since it last ran. A column is
// never rebuilt.
void mount(ecs::World& world);

// After each layout pass: moves the inline toolbar into the header slot
// when it fits there and back into its own row when it does not, showing
// the separator or the row to match, and asks for a redraw. A window whose
// toolbar stays where it is changes nothing.
void fit_inline_toolbar(ecs::World& world);

}  // namespace tessarine::editor::panel
