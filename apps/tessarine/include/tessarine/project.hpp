// The Project Settings sheet: the deck-wide settings of a document in five
// tabs (Theme, Overrides, Presets, Scripts, Stats), slid down over the work
// area. Whether it is open, its tab and what Cancel returns to are the
// window chrome's (`layout::Chrome`); this module builds the sheet, follows
// that state on screen, lays a veil over the navigator and performs Cancel.
// The inspector fills the settings column's form (`layout::ProjectForm`);
// Apply is the `ProjectSettings` command, which the dispatcher handles.
//
// The Theme tab lists every theme as a card with two sample pictures; a
// click sends the deck's "theme.name" as a form edit, which the inspector
// applies. Beside the column the Theme and Overrides tabs show the current
// slide live, converted with the deck's present properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ecs/ecs.hpp"
#include "deck_model/deck.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/project_tab.hpp"
#include "ui/node.hpp"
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
// The theme search bar under the column, its text input and placeholder.
TSR_PROJECT_MARKER(ThemeSearchBar);
TSR_PROJECT_MARKER(ThemeSearch);
TSR_PROJECT_MARKER(ThemeSearchHint);
// The live picture of the current slide in the preview frame.
TSR_PROJECT_MARKER(PreviewSlide);
#undef TSR_PROJECT_MARKER

// A theme card: its theme id (empty for the Default card) and what the
// search looks through, the lower-cased title, one space and subtitle.
struct ThemeCard {
  static constexpr const char* ecs_type_name = "tessarine::project::ThemeCard";
  std::string id;
  std::string search;
};
// A card's picture box until its sample pictures are made.
struct Samples {
  static constexpr const char* ecs_type_name = "tessarine::project::Samples";
  std::string theme;
};
// One small sample picture of a card.
struct ThemeSample {
  static constexpr const char* ecs_type_name = "tessarine::project::ThemeSample";
  std::string theme;
  std::uint32_t index = 0;
  friend bool operator==(const ThemeSample&, const ThemeSample&) = default;
};
// The large hover picture over the live slide: the (theme, sample) it
// shows, none while it is hidden.
struct PreviewSample {
  static constexpr const char* ecs_type_name = "tessarine::project::PreviewSample";
  std::optional<std::pair<std::string, std::uint32_t>> shown;
};

// The live preview's memory between frames: the session the kept slides
// belong to, the converted slide shown last, and the slide shown before it
// while a transition plays.
struct PreviewContent {
  static constexpr const char* ecs_type_name = "tessarine::project::PreviewContent";
  std::optional<tsr_document_session::SessionId> session;
  std::optional<deck_model::Slide> current;
  std::optional<deck_model::Slide> previous;
};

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

// The sample numbers a card shows.
inline constexpr std::uint32_t kSamples[] = {0, 2};

// The sheet's nodes under its root: header, tab row and body.
void spawn_sheet(ecs::World& world, ecs::Entity root);
// One theme card under the gallery, choosing its theme on a click.
ecs::Entity spawn_theme(ecs::World& world, ecs::Entity parent, std::string_view id, std::string_view title,
                        std::string_view subtitle);
// The theme search bar under the settings column.
ecs::Entity spawn_theme_search(ecs::World& world, ecs::Entity parent);
// A picture of the preview frame's one grid cell, `width` x `height` px.
ui::Node preview_image_node(float width, float height);

// Every word of the lower-cased query (split at Unicode white space)
// occurs in the card's search text; a blank query matches every card.
bool matches(std::string_view search, std::string_view query);
// The hover picture's width over a preview slot of that logical size.
float sample_width(float slot_width, float slot_height);
// The live picture's size in logical px: on Overrides (`column` the laid
// out settings column's width) never wider than 70 % of what a Theme-tab
// column would leave it, never under 80 px.
struct PreviewSize {
  float width = 0, height = 0;
  friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};
PreviewSize preview_size(float slot_width, float slot_height, Tab tab, std::optional<float> column);
// The id every posed preview slide carries, outside the document ids.
deck_model::SlideId preview_slide_id();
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
// The search: Escape in the focused field empties it; a changed query
// shows the matching cards and scrolls the column to the top.
struct SearchState {
  ecs::MessageCursor<window::KeyboardInput> keys;
  std::string text;
  std::string query;
};
void filter_themes(ecs::World& world, ecs::Local<SearchState> state);
// The card of the deck's "theme.name" is the selected one, while the sheet
// is open on Theme.
void select_theme(ecs::World& world);

// Chrome phase.
// Each card's two sample pictures, the first time the Theme tab shows.
void gallery_images(ecs::World& world);
// The hovered sample's large picture over the live slide.
void preview_theme_sample(ecs::World& world);

// RenderPreview phase, after the engine's preview and before the 3D
// preview: the current slide, posed live, in the preview frame.
void preview(ecs::World& world);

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
