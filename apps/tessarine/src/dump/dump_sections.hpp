// The section writers of the report, each appending its lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace tsr_design::popover {
struct MenuItem;
}
namespace tsr_script::overlay {
struct SlideOverlay;
}

namespace tessarine::dump {

// The slide the dump's media lines are about: the presented slide while
// presenting, else the editor preview's slide; none without either.
std::optional<deck_model::SlideId> current_slide(const ecs::World& world);
// "video {once|loop}: {state}" per video source of that slide.
void dump_videos(const ecs::World& world, std::optional<deck_model::SlideId> current, std::string& out);
namespace dump_presented {
// Layers of the list, a group counting itself and its children.
std::uint32_t count(std::span<const deck_model::Layer> layers);
// The layers the scripts' added elements draw on the slide (counted as
// above); 0 without an overlay.
std::uint32_t added(const deck_model::Slide& drawn, const tsr_script::overlay::SlideOverlay* overlay);
// "presented slide …" and a line per presented element, while presenting.
void write(const ecs::World& world, std::string& out);
}  // namespace dump_presented
// The 3D space of a spatial deck: dressing, flat slides, the presentation's
// cue and transitions, and the slide fades from the camera in use.
void dump_space(const ecs::World& world, const state::Studio& studio, std::string& out);
// A camera flight as the dump reports it.
struct FlightRecord {
  deck_model::Quat from_rotation, to_rotation;
  deck_model::Vec3 from, to;
  float arc = 0, lift = 0;
  float progress = 0, eased = 0;
  bool interrupted = false;
};
// "camera flight {label}… · progress … · off the path …" for the camera at
// that position.
std::string flight_line(std::string_view label, const FlightRecord& flight, deck_model::Vec3 camera);
// "slide textures {} · {} MB", with the presentation's densities.
void slide_textures(const ecs::World& world, std::string& out);
// "working textures …" and "text rasters …" from the compositor statistics.
void dump_memory(const ecs::World& world, std::string& out);

// "windows {}: …", the native tab groups, the keeps and background lines of
// each background document window, and the attention asked.
void describe_windows(const ecs::World& world, std::string& out);
// "depth planes {} · … · {} surfaces composited without them": the layers
// lifted off slide surfaces, and where each stands; nothing without one.
void describe_depth_planes(const ecs::World& world, std::string& out);
// The current slide and the titles, the current element, the stack with
// the groups and the selection handles.
void describe_slides(const ecs::World& world, const state::Studio& studio,
                     const tsr_blocks::Editor* editor, std::string& out);
// "groups {} (…):" and a line per group of the current slide; nothing
// without a group.
void describe_groups(const ecs::World& world, const state::Studio& studio, std::string& out);
// "navigator search …", "appearance …" and "panes …".
void describe_chrome(ecs::World& world, std::string& out);
// "project settings {} · pane {} · subtab {}".
void project_settings_line(const ecs::World& world, const state::Studio* studio, std::string& out);
// "rulers {} · guides {} · vertical [{}] · horizontal [{}] · snap {}".
void describe_rulers(const ecs::World& world, const state::Studio* studio, std::string& out);
void describe_status(const state::Studio& studio, std::string& out);
// The selected code block's walkthrough: "code steps …" and the lines after
// it; nothing without a selected code block.
void describe_code_steps(const ecs::World& world, const state::Studio& studio, std::string& out);
void describe_issues(const ecs::World& world, const state::Studio* studio, std::string& out);
void describe_form_values(const ecs::World& world, std::string& out);
// "## menus (…)": every menu item by its path, shortcut, tick and state.
void describe_menus(const ecs::World& world, std::string& out);
void describe_open_menu(const ecs::World& world, std::string& out);
void describe_blocks(const tsr_blocks::Editor& editor, std::string& out);

namespace open_menu {
// The rows of an open popover menu, submenus indented below their item.
void rows(const std::vector<tsr_design::popover::MenuItem>& items, std::size_t depth,
          std::string& out);
}  // namespace open_menu

}  // namespace tessarine::dump
