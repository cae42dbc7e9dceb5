// The inspector dock: the column's tree (header, pages, panes with their
// headers, scroll areas and forms), the systems that keep it in step with
// the dock mode, the chrome and the dock's width, the forms' building and
// the per-window memory of scroll offsets and folds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/project_tab.hpp"

namespace tessarine::inspector::panel {

using tsr_document_session::Pane;

// What the dock shows: the inspector panes or the agent page.
struct DockMode {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::DockMode";
  enum Value : std::uint8_t { Inspector, Agent };
  Value value = Inspector;
  // "inspector" or "agent", also the mode switch's choice ids.
  std::string_view id() const { return value == Agent ? "agent" : "inspector"; }
  friend bool operator==(const DockMode&, const DockMode&) = default;
};

// Flips the dock's collapsed state while the dock is shown.
struct ToggleDock {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::ToggleDock";
  friend bool operator==(const ToggleDock&, const ToggleDock&) { return true; }
  friend std::ostream& operator<<(std::ostream& os, const ToggleDock&) { return os << "ToggleDock"; }
};

// Components of the dock's nodes.
struct ModeSwitcher {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::ModeSwitcher";
};
// 0 the mode switch, 1 the page switch.
struct SwitcherTrack {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::SwitcherTrack";
  std::uint8_t track = 0;
};
struct DockToggle {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::DockToggle";
};
struct DockToggleGlyph {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::DockToggleGlyph";
  std::uint8_t glyph = 0;
};
// 0 the inspector page, 1 the agent page.
struct DockPage {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::DockPage";
  std::uint8_t page = 0;
};
struct AgentPanel {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::AgentPanel";
};
struct InspectorPane {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::InspectorPane";
  Pane pane = Pane::Element;
};
// A pane's tab control: the text form, or the icon form with `icons`.
struct PaneTabs {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::PaneTabs";
  Pane pane = Pane::Element;
  bool icons = false;
};
struct ImagePreview {
  static constexpr const char* ecs_type_name = "tessarine::inspector::panel::ImagePreview";
  // The picture whose texture the preview shows, and its pixel size.
  std::string shows;
  std::uint32_t width = 0, height = 0;
};

// True when 0 < width < 559.5: the dock shows one pane at a time.
bool one_pane_at_a_time(float width);
// The logical width of the first dock node wider than 0.
std::optional<float> dock_width(ecs::World& world);
// Whether the point (logical pixels) lies inside an agent page.
bool over_agent_panel(ecs::World& world, float x, float y);

// A pane's tab field and its three tabs (id, label, icon).
struct PaneTab {
  std::string_view id, label, icon;
};
struct TabRow {
  std::string_view field;
  std::array<PaneTab, 3> tabs;
};
TabRow pane_tabs(Pane pane);
// The items of a pane's actions menu.
std::vector<tsr_design::popover::MenuItem> pane_menu(const state::Studio& studio, Pane pane,
                                                  bool has_style, bool is_mac);

// Spawns a pane below the inspector page.
ecs::Entity spawn_pane(ecs::World& world, ecs::Entity page, Pane pane);

// Systems of the UI phase Inspector.
void mount(ecs::World& world);
struct HeaderMemory {
  ecs::MessageCursor<ToggleDock> toggles;
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits;
};
void handle_header(ecs::World& world, ecs::Local<HeaderMemory> memory);
struct SyncMemory {
  std::optional<DockMode> mode;
};
void sync_dock(ecs::World& world, ecs::Local<SyncMemory> memory);
void fit_dock(ecs::World& world);
void fit_pane_tabs(ecs::World& world);
void image_preview(ecs::World& world);

}  // namespace tessarine::inspector::panel

namespace tessarine::inspector::scroll {

// One form node's memory: view key, per-tab offsets, folds and offset.
struct FormMemory {
  ecs::Entity form{};
  std::optional<std::pair<tsr_document_session::SessionId, std::string_view>> view;
  std::vector<std::pair<std::string_view, float>> offsets;
  tsr_design::form::spec::FoldState folds;
  float offset = 0;
};
struct InspectorMemory {
  static constexpr const char* ecs_type_name = "tessarine::inspector::scroll::InspectorMemory";
  std::vector<FormMemory> forms;
};
// Registers `InspectorMemory` as window state.
void install(ecs::App& app);

}  // namespace tessarine::inspector::scroll

namespace tessarine::inspector {

// Forwarders to the inspector definitions with the studio as host.
namespace definitions {
tsr_design::form::spec::Form deck_form(const state::Studio& studio, tsr_inspector_ui::project_tab::Tab tab);
tsr_design::form::spec::Form slide_form(const state::Studio& studio);
tsr_design::form::spec::Form element_form(const state::Studio& studio);
tsr_design::form::spec::Form primary_element_form(const state::Studio& studio);
tsr_design::form::spec::Form slide_form_on(const state::Studio& studio, std::uint8_t tab);
tsr_design::form::spec::Form element_form_on(const state::Studio& studio, std::uint8_t subtab);
void promote_set(const state::Studio& studio, tsr_design::form::spec::Form& form);
}  // namespace definitions

// The cache of `build_form`.
struct BuildMemory {
  std::optional<InspectorInputs> inputs;
  std::optional<tsr_inspector_ui::project_tab::Tab> project_tab;
  // What the stage edited and the current model's clips at the last look.
  std::optional<framing::Editing> framing;
};
void build_form(ecs::World& world, ecs::Local<BuildMemory> memory);

}  // namespace tessarine::inspector
