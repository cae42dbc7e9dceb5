// The AI settings pages in the settings window and the view they read.
#include "tessarine/agent/mcp/server.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/settings.hpp"
#include "tsr_agent/registry_ui.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::agent::panel {

namespace view = tsr_agent::settings;

// Builds the view as a plain value from its two inputs and touches no world state, so that
// sync_settings_view can compare the result with the current view before writing.
view::SettingsView settings_view(const tsr_agent::Preferences& preferences, const session::State& state) {
  view::SettingsView v;
  v.preferences = preferences;
  v.openrouter_status = state.key_status;
  v.account_text = view::account_details(state.account, state.account_status);
  // The id and name need the inner account, while signed_in depends on the outer one alone. A view
  // can thus be signed in without an account pair.
  if (state.account && state.account->account) v.account = std::pair{state.account->account->user_id, state.account->name()};
  v.signed_in = state.account.has_value();
  v.cloud_ready = state.cloud_ready;
  v.busy = state.account_busy;
  return v;
}

void sync_settings_view(ecs::World& world) {
  auto settings = world.resource_mut<settings::Settings>();
  auto state = world.resource_mut<session::State>();
  auto current = world.resource_mut<view::SettingsView>();
  // State and view are required, but settings are not: without them the view is built from default
  // preferences.
  if (!state || !current) return;
  // The view's own flag is checked too, so a view that was just inserted or written elsewhere is
  // computed again. The write below can cause one more pass, which ends at the equality test.
  const bool changed = (settings && settings->is_changed()) || state->is_changed() || current->is_changed();
  if (!changed) return;
  const tsr_agent::Preferences preferences = settings ? settings->read().ai() : tsr_agent::Preferences{};
  view::SettingsView next = settings_view(preferences, state->read());
  // Left untouched when nothing shown differs, so the pages stay quiet.
  if (current->read() == next) return;
  current->get() = std::move(next);
}

void mount_models(ecs::World& world, ecs::Entity parent) {
  const view::Content acp_fields = &tsr_agent::registry_ui::mount;
  // The lambda drops the result of mount_settings, as the pane callback passes nothing back.
  const view::McpPane mcp_pane = [](ecs::World& w, ecs::Entity p, std::string_view field) {
    (void)mcp::mount_settings(w, p, field);
  };
  view::mount_models(world, parent, acp_fields, mcp_pane);
}

void mount_account(ecs::World& world, ecs::Entity parent) { view::mount_account(world, parent); }

void install_settings(ecs::App& app) {
  app.add_plugins(view::AgentSettingsPlugin{});
  // Running before the settings widgets lets them read the view of the current frame and not that
  // of the frame before.
  app.add_systems(ecs::Update, ecs::system("tessarine::agent::panel::sync_settings_view", &sync_settings_view)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell))
                                   .before(view::SettingsWidgets::set()));
}

}  // namespace tessarine::agent::panel
