// The scripting plugin: its resources and the places of its systems in the
// frame.
#include "tessarine/scripting/plugin.hpp"

#include "deck_runtime/present_systems.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/scripting/host.hpp"
#include "tessarine/scripting/inspector.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/scripting/preview.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::scripting {

void ScriptingPlugin::build(ecs::App& app) {
  if (!app.world().contains_resource<host::ScriptHost>()) app.insert_main_thread_resource(host::ScriptHost{});
  if (!app.world().contains_resource<bridge::ScriptScene>()) app.insert_resource(bridge::ScriptScene{});
  // The session starts, and reads the scene the runtime has just placed,
  // before the driver ticks it; held writes land after the driver and the
  // theme's own camera drift and object animation, as the frame's last.
  app.add_systems(ecs::Update, ecs::system("tessarine::scripting::bridge::snapshot", &bridge::snapshot)
                                   .after(deck_runtime::present::PresentSystems::set())
                                   .before("tessarine::engine::present_drive"));
  app.add_systems(ecs::Update, ecs::system("tessarine::scripting::bridge::apply", &bridge::apply)
                                   .after("tessarine::engine::present_drive")
                                   .after("tsr_scene::animate")
                                   .after("tsr_scene::drift"));

  // The editor's script preview: the run is (re)built once the live
  // preview has posed the slide and before the 3D preview places its
  // camera and planes; then, after those and the scene's own animation and
  // before the 3D overlays read the mapping, held writes are re-asserted,
  // the scene read, the scripts run and their scene writes applied.
  if (!app.world().contains_resource<preview::PreviewScripts>())
    app.insert_main_thread_resource(preview::PreviewScripts{});
  if (!app.world().contains_resource<bridge::PreviewScene>()) app.insert_resource(bridge::PreviewScene{});
  const auto render_preview = tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::RenderPreview);
  app.add_systems(ecs::Update, ecs::system("tessarine::scripting::preview::prepare", &preview::prepare)
                                   .in_set(render_preview)
                                   .after("tessarine::engine::update_preview")
                                   .before("tessarine::preview3d::update"));
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::scripting::bridge::hold_preview", &bridge::hold_preview),
                             ecs::system("tessarine::scripting::bridge::snapshot_preview", &bridge::snapshot_preview),
                             ecs::system("tessarine::scripting::preview::run", &preview::run),
                             ecs::system("tessarine::scripting::bridge::apply_preview", &bridge::apply_preview))
                      .in_set(render_preview)
                      .after("tessarine::preview3d::update")
                      .after("tsr_scene::animate")
                      .before("tessarine::preview3d::overlays"));

  // One script editor per document window, kept with the window.
  windows::state::window_resource<modal::ScriptModal>(app, +[] { return modal::ScriptModal{}; });
  windows::state::describe_kept<modal::ScriptModal>(app, +[](const modal::ScriptModal& m) { return m.describe_kept(); });
  windows::state::on_leave(app, &modal::leave);
  if (!app.world().contains_resource<modal::ScriptModal>()) app.insert_resource(modal::ScriptModal{});
  tsr_design::wake::wake_on<modal::ModalAction>(app);
  // Form edits reach the draft before the sheet's actions read it, the
  // inspector's commands may open another script, then the check, and the
  // sheet is built and filled last.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::scripting::modal::edits", &modal::edits),
                             ecs::system("tessarine::scripting::modal::actions", &modal::actions),
                             ecs::system("tessarine::scripting::inspector::run_commands", &inspector::run_commands),
                             ecs::system("tessarine::scripting::modal::check", &modal::check),
                             ecs::system("tessarine::scripting::modal::show", &modal::show),
                             ecs::system("tessarine::scripting::modal::fill", &modal::fill))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
}

}  // namespace tessarine::scripting
