#include "ecs/log.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/run_status.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/windows/tabs.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "tsr_app_commands/command.hpp"

namespace tessarine::windows {

namespace {

using tsr_app_commands::command::Command;

struct CloseCursors {
  static constexpr const char* ecs_type_name = "tessarine::windows::CloseCursors";
  ecs::MessageCursor<window::WindowCloseRequested> requested;
  ecs::MessageCursor<Command> commands;
};

// The system's close button: a document window may ask about unsaved
// changes first; any other window (the settings) is marked closing at once,
// so the next frame despawns it.
void close_buttons(ecs::World& world) {
  auto* cursors = world.get_resource<CloseCursors>();
  auto* q = world.messages<window::WindowCloseRequested>();
  if (!cursors || !q) return;
  std::vector<ecs::Entity> asked;
  cursors->requested.read(*q, [&](const window::WindowCloseRequested& m) { asked.push_back(m.window); });
  for (ecs::Entity w : asked) {
    if (is_document_window(world, w)) {
      close_requested(world, w);
    } else if (world.is_alive(w) && world.has<window::Window>(w) && !world.has<window::WindowClosing>(w)) {
      world.insert(w, window::WindowClosing{});
    }
  }
}

// Closing the front window where no file commands run; with them, the
// close asks about unsaved changes first and writes the close itself.
void close_commands(ecs::World& world) {
  auto* cursors = world.get_resource<CloseCursors>();
  auto* q = world.messages<Command>();
  if (!cursors || !q) return;
  bool close = false;
  cursors->commands.read(*q, [&](const Command& c) { close = close || c.kind() == Command::Kind::CloseWindow; });
  if (!close || world.get_resource<document::Files>()) return;
  if (const auto primary = primary_window(world); primary && is_document_window(world, *primary))
    world.write_message(CloseDocumentWindow{*primary});
}

}  // namespace

void WindowsPlugin::build(ecs::App& app) {
  app.init_resource<Activation>();
  app.init_resource<CloseCursors>();
  (void)state::registry(app);
  // The chrome and the stage were built before windows kept values of their
  // own; they are registered here, in their places before the playback.
  state::window_resource_carrying<layout::Chrome>(app, [] { return layout::Chrome{}; }, &layout::carry_app_fields);
  state::describe_kept<layout::Chrome>(app, &layout::describe_kept);
  state::window_resource<stage::Stage>(app, [] { return stage::Stage{}; });
  state::describe_kept<stage::Stage>(app, &stage::describe_kept);
  app.register_required_components<DocumentWindow, state::WindowState>();
  app.add_message<CloseDocumentWindow>();
  app.configure_sets(ecs::First, ecs::SetConfigs({WindowSystems::move(), WindowSystems::inject(),
                                                  WindowSystems::begin(), WindowSystems::filter()})
                                     .chain());
  app.add_systems(ecs::Startup, ecs::system("tessarine::windows::adopt_startup_window", &adopt_startup_window));
  app.add_systems(ecs::First, ecs::system("tessarine::windows::move_marker", &move_marker).in_set(WindowSystems::move()));
  app.add_systems(ecs::First,
                  ecs::system("tessarine::windows::begin_activation", &begin_activation).in_set(WindowSystems::begin()));
  app.add_systems(ecs::First, ecs::system("tessarine::windows::filter_input", &filter_input).in_set(WindowSystems::filter()));
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::windows::close_buttons", &close_buttons),
                                          ecs::system("tessarine::windows::close_commands", &close_commands),
                                          ecs::system("tessarine::windows::take_closes", &take_closes),
                                          ecs::system("tessarine::windows::place_new_windows", &place_new_windows)));
  // Window commands after the dispatcher; run statuses before the titles
  // that show them.
  app.init_resource<tabs::NativeTabs>();
  app.init_resource<run_status::RunStatuses>();
  app.init_resource<run_status::Attention>();
  app.add_systems(ecs::Update, ecs::system("tessarine::windows::tabs::commands", &tabs::commands)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands))
                                   .after("tessarine::actions::handle_actions"));
  app.add_systems(ecs::Update, ecs::system("tessarine::windows::run_status::update", &run_status::update)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell))
                                   .before("tessarine::document::sync_window"));
  app.add_systems(ecs::Last, ecs::chain(ecs::system("tessarine::windows::keep_awake", &keep_awake),
                                        ecs::system("tessarine::windows::end_without_windows", &end_without_windows),
                                        ecs::system("tessarine::windows::measure_switch", &measure_switch)));
}

}  // namespace tessarine::windows
