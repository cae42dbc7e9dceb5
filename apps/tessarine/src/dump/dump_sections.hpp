// The section writers of the report, each appending its lines.
#pragma once

#include <string>

#include "ecs/ecs.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace tsr_design::popover {
struct MenuItem;
}

namespace tessarine::dump {

// "windows {}: …" and a keeps line per background document window.
void describe_windows(const ecs::World& world, std::string& out);
// The current slide and the titles, the current element, the stack with
// the groups and the selection handles.
void describe_slides(const ecs::World& world, const state::Studio& studio,
                     const tsr_blocks::Editor* editor, std::string& out);
// "groups {} (…):" and a line per group of the current slide; nothing
// without a group.
void describe_groups(const ecs::World& world, const state::Studio& studio, std::string& out);
// "navigator search …", "appearance …" and "panes …".
void describe_chrome(ecs::World& world, std::string& out);
// "rulers {} · guides {} · vertical [{}] · horizontal [{}] · snap {}".
void describe_rulers(const ecs::World& world, const state::Studio* studio, std::string& out);
void describe_status(const state::Studio& studio, std::string& out);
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
