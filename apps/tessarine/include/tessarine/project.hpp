// The Project Settings sheet: the deck-wide settings of a document in five
// tabs (Theme, Overrides, Presets, Scripts, Stats), slid down over the work
// area. Whether it is open, its tab and what Cancel returns to are the
// window chrome's (`layout::Chrome`); this module builds the sheet, follows
// that state on screen, lays a veil over the navigator and performs Cancel.
// The inspector fills the settings column's form (`layout::ProjectForm`);
// Apply is the `ProjectSettings` command, which the dispatcher handles.
#pragma once

#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_inspector_ui/project_tab.hpp"
#include "window/input.hpp"

namespace tessarine::project {

using tsr_inspector_ui::project_tab::Tab;

// On the sheet root: how far it is shown (0 hidden above the work area, 1
// in place) and the state it moves towards.
struct Sheet {
  static constexpr const char* ecs_type_name = "tessarine::project::Sheet";
  float progress = 0;
  bool open = false;
};

// Each tab button, with its tab.
struct TabButton {
  static constexpr const char* ecs_type_name = "tessarine::project::TabButton";
  Tab tab = Tab::Theme;
};

#define TSR_PROJECT_MARKER(Name)                                               \
  struct Name {                                                                \
    static constexpr const char* ecs_type_name = "tessarine::project::" #Name; \
  }
// The veil over the navigator column while the sheet is open.
TSR_PROJECT_MARKER(NavShade);
// The settings column, its scrolling area, the "Clear All Overrides" row,
// the theme cards' container, the preview area and its framed picture.
TSR_PROJECT_MARKER(SettingsColumn);
TSR_PROJECT_MARKER(ColumnScroll);
TSR_PROJECT_MARKER(ClearOverrides);
TSR_PROJECT_MARKER(Gallery);
TSR_PROJECT_MARKER(PreviewSlot);
TSR_PROJECT_MARKER(PreviewFrame);
#undef TSR_PROJECT_MARKER

// The seconds an opening or closing takes.
inline constexpr float kSheetSeconds = 0.2F;
// Logical pixels a wheel line scrolls the navigator by.
inline constexpr float kWheelLine = 28;

// The settings column's size on a tab.
struct ColumnSize {
  float percent = 100;
  float min = 0;
  float max = 560;
  bool border = false;
  friend bool operator==(const ColumnSize&, const ColumnSize&) = default;
};
ColumnSize column_size(Tab tab);

// The sheet's nodes under its root: header, tab row and body.
void spawn_sheet(ecs::World& world, ecs::Entity root);
// One tab button under `parent`, selecting its tab on a click.
ecs::Entity spawn_tab(ecs::World& world, ecs::Entity parent, Tab tab);

// Shell phase, chained in this order.
// A veil under every new navigator column, a sheet under every new work
// area.
void mount(ecs::World& world);
// Cancel: the Cancel button always, Escape when nothing covers the sheet
// now or in the previous frame and no presentation runs.
struct EscapeState {
  ecs::MessageCursor<window::KeyboardInput> keys;
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  bool covered = false;
};
void escape(ecs::World& world, ecs::Local<EscapeState> state);
// The open and close motion after the chrome's flag, the veil and the
// popover hold.
void animate(ecs::World& world);
// The preview's own animated-background flag follows the chrome.
void sync_background(ecs::World& world);
// The wheel over a blocking veil scrolls the navigator list within its
// range.
void scroll_navigator(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> wheel);
// The selected tab, the panes the tab shows, the column's size, and the
// column back at the top after a tab change.
struct TabsState {
  std::optional<Tab> applied;
};
void sync_tabs(ecs::World& world, ecs::Local<TabsState> state);

// Window-state hook: every sheet jumps to the chrome's flag.
void snap_sheet(ecs::World& world);
// Some sheet is still on its way open or closed.
bool animating(ecs::World& world);

class ProjectPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::project::ProjectPlugin"; }
};

}  // namespace tessarine::project
