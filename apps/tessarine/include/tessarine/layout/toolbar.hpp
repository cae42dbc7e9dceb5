// The toolbar: the 52-px row at the top of the shell with the menu button,
// the panel toggles, Insert, the document title (which opens the File
// menu), Project Settings, the light table, the split play control and the
// inspector toggle. Pressing its empty space moves the window; pressing it
// twice maximises or restores it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/menu.hpp"
#include "tsr_design/menu.hpp"

namespace tessarine::layout::toolbar {

using tsr_app_commands::command::Command;

// What the toolbar asks of the window layer for the primary window.
struct WindowRequest {
  static constexpr const char* ecs_type_name = "tessarine::layout::toolbar::WindowRequest";
  enum class Kind : std::uint8_t { Move, Maximize, Restore };
  Kind kind = Kind::Move;
  ecs::Entity window{};
  friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
};

// Hands the frame's `WindowRequest`s to the window layer
// (`window::WindowRequest`) for the window each names; requests for an
// entity that is no window are dropped. Update, in the chrome phase.
void forward_window_requests(ecs::World& world, ecs::Local<ecs::MessageCursor<WindowRequest>> cursor);

// The label of `PlayCurrent`'s shortcut ("Ctrl+P"); empty without one.
std::string play_shortcut(bool is_mac);
// "{label}|{shortcut}" with the shortcut table's label of the command.
std::string tooltip_for(std::string_view label, const Command& command, bool is_mac);

// The popup menus the toolbar opens. Shortcut texts are the shortcut
// table's labels on this platform.
//
// The title's File menu: "Save As…" reads "Duplicate" with managed
// documents, which also drop "Show in Folder"; that entry is disabled for a
// document without a file. The first form asks the process whether
// documents are managed.
std::vector<tsr_design::popover::MenuItem> file_menu(bool has_file, bool is_mac);
std::vector<tsr_design::popover::MenuItem> file_menu(bool has_file, bool is_mac, bool managed);
// The play control's options: the ways to play and preview, the webcam
// overlay and presenter window checks, and the frame-rate limit last.
std::vector<tsr_design::popover::MenuItem> play_menu(const menu::MenuState& state);
// The Insert button's menu: Slide, the blocks, the Shape and Chart
// submenus and the live media, each medium noting where it plays.
std::vector<tsr_design::popover::MenuItem> insert_menu(bool is_mac);

// Builds the toolbar's tree under `parent`; returns the root.
ecs::Entity spawn_toolbar(ecs::World& world, ecs::Entity parent);
// The collaborate button, which sends `sync::overlay::OpenParticipants` and
// holds the avatar slot.
ecs::Entity spawn_collaborate(ecs::World& world, ecs::Entity parent);

// Keeps the document title out of the side groups' way: its label may be
// as wide as the toolbar leaves beside their buttons (at most 310) and
// elides with an ellipsis in that room. Update, in the chrome phase.
void fit_title(ecs::World& world);

}  // namespace tessarine::layout::toolbar
