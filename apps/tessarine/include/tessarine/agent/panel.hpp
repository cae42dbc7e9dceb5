// The agent panel's side of the settings window: the two AI pages mounted
// into the window's tabs, and `tsr_agent::settings::SettingsView`, the copy
// of the agent preferences and the account that those pages read, kept in
// step with the settings and the agent session.
#pragma once

#include "ecs/ecs.hpp"
#include "tsr_agent/settings.hpp"

namespace tessarine::agent::session {
struct State;
}
namespace tessarine::settings {
struct Settings;
}

namespace tessarine::agent::panel {

// The view the pages would show for these settings and this state.
tsr_agent::settings::SettingsView settings_view(const tsr_agent::Preferences& preferences,
                                                const session::State& state);
// Each frame before the pages' systems: the view replaced only when a
// shown value differs.
void sync_settings_view(ecs::World& world);

// The settings window's "AI Models" page (with the MCP pane) and its
// "Account" page.
void mount_models(ecs::World& world, ecs::Entity parent);
void mount_account(ecs::World& world, ecs::Entity parent);

// `AgentSettingsPlugin` and `sync_settings_view`.
void install_settings(ecs::App& app);

}  // namespace tessarine::agent::panel
