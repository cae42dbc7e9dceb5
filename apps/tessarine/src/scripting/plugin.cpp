// The scripting plugin: its resources and the places of its systems in the
// frame.
#include "tessarine/scripting/plugin.hpp"

#include "deck_runtime/present_systems.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/scripting/host.hpp"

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
}

}  // namespace tessarine::scripting
