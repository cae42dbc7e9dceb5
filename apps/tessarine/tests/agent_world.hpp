// A world for the agent session's tests: the agent plugin over the given
// settings, the demo deck in front and a primary window, one frame run.
#pragma once

#include <utility>

#include "ecs/ecs.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace agent_world {

// The agent plugin and what it needs of the window and the shell.
inline void add_plugins(ecs::App& app) {
  app.add_plugins(window::InputPlugin{});
  tsr_app_commands::command::add_messages(app);
  app.add_message<window::WindowRequest>();
  app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  app.add_plugins(tessarine::windows::WindowsPlugin{});
  app.add_plugins(tessarine::agent::AgentPlugin(false));
}

// The demo deck's document entity.
inline ecs::Entity start(ecs::App& app, tessarine::settings::Settings settings) {
  namespace doc = tsr_document_session::document;
  app.insert_resource(std::move(settings));
  add_plugins(app);
  const ecs::Entity document = app.world().spawn(
      doc::EditorDocument{tsr_blocks::Editor::demo(1)},
      std::move(*tessarine::state::Studio::create(tsr_model::props::Props{})));
  (void)doc::activate_document(app.world(), document);
  (void)app.world().spawn(window::Window{}, window::PrimaryWindow{});
  app.update();
  return document;
}

}  // namespace agent_world
